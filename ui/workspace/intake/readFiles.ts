// Reading dropped or picked files into input records.
import { sourceMetadataOfFile, type ReadResult } from './workspaceActions';
import { decodeWithDetection } from './encoding';
import { isMediaKind, kindOfName, richDocumentKindOf, type RichDocumentKind } from './kinds';
import { checkFileSize } from './sizeCheck';

export const NOT_TEXT_MESSAGE = 'テキストとして読み込めない形式です。対応するファイルを選んでください。';
export const IMAGE_READ_FAILED_MESSAGE = '画像を読み込めませんでした';
export const TOO_MANY_FILES_PAIR = 'ファイルは2つまで選んでください';
export const TOO_MANY_FILES_SINGLE = 'ファイルは1つずつ選んでください';
export const NOT_TEXT_FILE_HINT = 'テキストファイルでない可能性があります';

export class ReadCancelledError extends Error {
  override name = 'ReadCancelledError';
  constructor(readonly reason: 'superseded' | 'replaced' | 'cleared' | 'inactive' | 'shutdown' | 'user') {
    super(reason);
  }
}

export class FileReadError extends Error {
  override name = 'FileReadError';
}

export type DocumentExtractor = (file: File, options: { signal: AbortSignal; onProgress: (message: string) => void }) => Promise<string>;

const DOCUMENT_LABELS: Record<Exclude<RichDocumentKind, 'csv'>, string> = { pdf: 'PDF', word: 'Word', excel: 'Excel' };
const extractors = new Map<Exclude<RichDocumentKind, 'csv'>, DocumentExtractor>();

/** The document and spreadsheet readers plug their text extraction in here. */
export function registerDocumentExtractor(kind: Exclude<RichDocumentKind, 'csv'>, extractor: DocumentExtractor): void {
  extractors.set(kind, extractor);
}

/**
 * The text of a PDF, Word or spreadsheet file from its registered extractor; the folder
 * comparison reads its rich files through here. Without one, fails with the not-yet message.
 */
export async function extractDocumentText(file: File, options: { signal: AbortSignal; onProgress: (message: string) => void }): Promise<string> {
  const rich = richDocumentKindOf(file.name);
  if (!rich || rich === 'csv') throw new FileReadError('対応していないファイル形式です');
  const extractor = extractors.get(rich);
  if (!extractor) throw new FileReadError(`${DOCUMENT_LABELS[rich]}のテキスト抽出はこのバージョンではまだ使用できません`);
  return extractor(file, options);
}

export type IntakeCheck = { ok: true } | { ok: false; message: string };

export function checkFileCount(count: number, acceptsPair: boolean): IntakeCheck {
  if (count > 2 || (count === 2 && !acceptsPair)) {
    return { ok: false, message: acceptsPair ? TOO_MANY_FILES_PAIR : TOO_MANY_FILES_SINGLE };
  }
  return { ok: true };
}

export type SizeGate =
  | { ok: true }
  | { ok: false; refusal?: { title: string; description: string } };

/** Every file must pass; the first refusal or declined confirmation stops the whole drop. */
export function checkSizes(files: readonly File[], confirm: (question: string) => boolean): SizeGate {
  for (const file of files) {
    const check = checkFileSize(file.name, file.size);
    if (check.outcome === 'refuse') return { ok: false, refusal: { title: check.title, description: check.description } };
    if (check.outcome === 'confirm' && !confirm(check.question)) return { ok: false };
  }
  return { ok: true };
}

export function containsNul(text: string): boolean {
  return text.includes('\u0000');
}

function throwIfAborted(signal: AbortSignal) {
  if (signal.aborted) throw signal.reason instanceof ReadCancelledError ? signal.reason : new ReadCancelledError('superseded');
}

function readDataUrl(file: File, signal: AbortSignal): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    const onAbort = () => reader.abort();
    signal.addEventListener('abort', onAbort, { once: true });
    reader.onload = () => {
      signal.removeEventListener('abort', onAbort);
      resolve(String(reader.result));
    };
    reader.onerror = () => {
      signal.removeEventListener('abort', onAbort);
      reject(new FileReadError(IMAGE_READ_FAILED_MESSAGE));
    };
    reader.onabort = () => {
      signal.removeEventListener('abort', onAbort);
      reject(signal.reason instanceof ReadCancelledError ? signal.reason : new ReadCancelledError('superseded'));
    };
    reader.readAsDataURL(file);
  });
}

/** Decodes a text file; a NUL character means the bytes were not text after all. */
export async function readTextFile(file: File): Promise<Pick<ReadResult, 'content' | 'encoding'>> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const { text, encoding } = decodeWithDetection(bytes);
  if (containsNul(text)) throw new FileReadError(NOT_TEXT_MESSAGE);
  return { content: text, encoding };
}

export interface ReadOptions {
  signal: AbortSignal;
  onProgress: (message: string) => void;
  createObjectURL?: (file: File) => string;
}

export async function readIntakeFile(file: File, options: ReadOptions): Promise<ReadResult> {
  const { signal } = options;
  throwIfAborted(signal);
  const meta = { filename: file.name, sourceMetadata: sourceMetadataOfFile(file) };
  const kind = kindOfName(file.name);
  if (isMediaKind(kind)) {
    const url = (options.createObjectURL ?? ((f: File) => URL.createObjectURL(f)))(file);
    return { ...meta, content: url };
  }
  // The data URL is what a session keeps; the comparison reads the file itself.
  if (kind === 'image') return { ...meta, content: await readDataUrl(file, signal), sourceFile: file };
  const rich = richDocumentKindOf(file.name);
  if (rich && rich !== 'csv') {
    const extractor = extractors.get(rich);
    if (!extractor) throw new FileReadError(`${DOCUMENT_LABELS[rich]}のテキスト抽出はこのバージョンではまだ使用できません`);
    const content = await extractor(file, { signal, onProgress: options.onProgress });
    throwIfAborted(signal);
    return rich === 'pdf' ? { ...meta, content, sourceFile: file } : { ...meta, content };
  }
  const text = await readTextFile(file);
  throwIfAborted(signal);
  return { ...meta, ...text, sourceFile: file };
}

export function readFailureDescription(error: unknown): string {
  return error instanceof Error && error.message ? error.message : String(error);
}
