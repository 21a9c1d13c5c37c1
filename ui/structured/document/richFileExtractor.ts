// Rich files compared as their text: PDF pages, Word paragraphs, workbook records and CSV/TSV
// decoded like any text file. The file input and the folder reader both come through here.
import { extractPdfText, ExtractionCancelled, type OpenPdf } from './pdfText';
import { RichFileParseError, type ExtractProgress } from './richFileErrors';

export type RichFileKind = 'pdf' | 'docx' | 'spreadsheet' | 'csv';

export const UNSUPPORTED_FORMAT_MESSAGE = '対応していないファイル形式です';

export function richFileKindOf(name: string): RichFileKind | null {
  const dot = name.lastIndexOf('.');
  if (dot < 0) return null;
  switch (name.slice(dot + 1).toLowerCase()) {
    case 'pdf':
      return 'pdf';
    case 'docx':
      return 'docx';
    case 'xlsx':
    case 'xls':
      return 'spreadsheet';
    case 'csv':
    case 'tsv':
      return 'csv';
    default:
      return null;
  }
}

export function isRichFile(name: string): boolean {
  return richFileKindOf(name) !== null;
}

/** The libraries, loaded on first use by the page and handed in directly by tests. */
export interface ExtractorLibraries {
  openPdf(): Promise<OpenPdf>;
  /** May take the bytes over (they are moved to a worker); stops early when the signal aborts. */
  extractWordText(bytes: ArrayBuffer, signal?: AbortSignal): Promise<string>;
  /** A workbook's record text; refuses files above the reader's size limit with its message. */
  readWorkbookText(bytes: Uint8Array, name: string, signal?: AbortSignal): Promise<string>;
  /** Text files' decoding with the encoding detection of the file inputs. */
  decodeText(bytes: Uint8Array): string;
}

export interface RichFileInput {
  name: string;
  arrayBuffer(): Promise<ArrayBuffer>;
}

function messageOf(error: unknown): string {
  return error instanceof Error && error.message ? error.message : String(error);
}

export async function extractRichFile(file: RichFileInput, libraries: ExtractorLibraries, onProgress: ExtractProgress = () => undefined, signal?: AbortSignal): Promise<string> {
  const kind = richFileKindOf(file.name);
  if (kind === null) throw new RichFileParseError('UNSUPPORTED', UNSUPPORTED_FORMAT_MESSAGE);
  if (signal?.aborted) throw new ExtractionCancelled();
  const buffer = await file.arrayBuffer();
  if (signal?.aborted) throw new ExtractionCancelled();
  switch (kind) {
    case 'pdf':
      return extractPdfText(new Uint8Array(buffer), await libraries.openPdf(), onProgress, signal);
    case 'docx':
      try {
        return await libraries.extractWordText(buffer, signal);
      } catch (error) {
        if (signal?.aborted) throw new ExtractionCancelled();
        throw new RichFileParseError('WORD_DECODE_FAILED', messageOf(error));
      }
    case 'spreadsheet':
      try {
        return await libraries.readWorkbookText(new Uint8Array(buffer), file.name, signal);
      } catch (error) {
        if (signal?.aborted) throw new ExtractionCancelled();
        throw error instanceof RichFileParseError ? error : new RichFileParseError('SPREADSHEET_FAILED', messageOf(error));
      }
    case 'csv':
      return libraries.decodeText(new Uint8Array(buffer));
  }
}
