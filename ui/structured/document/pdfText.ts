// A PDF's text, page by page under "━━━ Page n ━━━" headers. The library is handed in, so the
// algorithm runs the same against the page's pdf.js and the one tests load in Node.
import { RichFileParseError, type ExtractProgress } from './richFileErrors';

/** What is asked of the PDF library: per-page text items, and resources released when done. */
export interface PdfTextItem {
  str?: string;
  /** The item ends a line of the page. */
  hasEOL?: boolean;
}
export interface PdfPageLike {
  getTextContent(): Promise<{ items: readonly unknown[] }>;
  cleanup(): unknown;
}
export interface PdfDocumentLike {
  numPages: number;
  getPage(n: number): Promise<PdfPageLike>;
  destroy(): Promise<unknown>;
}
export interface PdfLoadingTaskLike {
  promise: Promise<PdfDocumentLike>;
  destroy(): Promise<unknown>;
}
export type OpenPdf = (bytes: Uint8Array) => PdfLoadingTaskLike;

export class ExtractionCancelled extends Error {
  override name = 'AbortError';
  constructor() {
    super('cancelled');
  }
}

export function pageHeader(n: number): string {
  return `━━━ Page ${n} ━━━`;
}

/**
 * Items joined by spaces; a whitespace run that ends in a line break becomes that break. The
 * library marks line ends on the items rather than in their strings, so a marked item ends with
 * a break: a page then compares line by line instead of as one long line.
 */
export function pageTextOf(items: readonly unknown[]): string {
  let joined = '';
  let lineEnded = true;
  for (const item of items) {
    const { str, hasEOL } = (item ?? {}) as PdfTextItem;
    if (!lineEnded) joined += ' ';
    joined += typeof str === 'string' ? str : '';
    lineEnded = hasEOL === true;
    if (lineEnded) joined += '\n';
  }
  return joined.replace(/\s*\n/g, '\n').trim();
}

function isPasswordError(error: unknown): boolean {
  return (error as { name?: unknown } | null)?.name === 'PasswordException';
}

function textLayerMissing(emptyPages: number[]): RichFileParseError {
  const message =
    emptyPages.length === 0
      ? '抽出可能なテキスト層がありません。OCRが必要なため文書全体は未検査です。'
      : `PDFの${emptyPages.join(', ')}ページ目に抽出可能なテキスト層がありません。OCRが必要なため文書全体は未検査です。`;
  return new RichFileParseError('PDF_TEXT_LAYER_MISSING', message);
}

/** Pages asked of the library ahead of the one being read. */
export const PAGES_IN_FLIGHT = 16;

type PageRead = { ok: true; text: string } | { ok: false };

/** One page's text, its caches released; settles either way so that pages read ahead never reject unheard. */
async function readPageText(document: PdfDocumentLike, n: number): Promise<PageRead> {
  let page: PdfPageLike | null = null;
  try {
    page = await document.getPage(n);
    return { ok: true, text: pageTextOf((await page.getTextContent()).items) };
  } catch {
    return { ok: false };
  } finally {
    try {
      page?.cleanup();
    } catch {
      // Releasing a page's caches cannot change its text.
    }
  }
}

export async function extractPdfText(bytes: Uint8Array, openPdf: OpenPdf, onProgress: ExtractProgress, signal?: AbortSignal): Promise<string> {
  if (signal?.aborted) throw new ExtractionCancelled();
  onProgress(0, 'PDF を開いています…');
  const task = openPdf(bytes);
  const onAbort = () => void task.destroy().catch(() => undefined);
  signal?.addEventListener('abort', onAbort, { once: true });
  const cancelledOr = (error: RichFileParseError | unknown) => (signal?.aborted ? new ExtractionCancelled() : error);
  try {
    let document: PdfDocumentLike;
    try {
      document = await task.promise;
    } catch (error) {
      if (signal?.aborted) throw new ExtractionCancelled();
      if (isPasswordError(error)) throw new RichFileParseError('PDF_PASSWORD_REQUIRED', '暗号化PDFはパスワード入力に未対応のため未検査です。');
      throw new RichFileParseError('PDF_DECODE_FAILED', 'PDFをデコードできなかったため未検査です。ファイルが破損している可能性があります。');
    }
    let failure: unknown = null;
    const pages: string[] = [];
    const emptyPages: number[] = [];
    let characters = 0;
    try {
      const count = document.numPages;
      const reads = new Map<number, Promise<PageRead>>();
      let requested = 0;
      for (let n = 1; n <= count; n++) {
        if (signal?.aborted) throw new ExtractionCancelled();
        // Later pages are asked for while this one is awaited: the worker never waits on the page.
        while (requested < Math.min(count, n - 1 + PAGES_IN_FLIGHT)) {
          requested++;
          reads.set(requested, readPageText(document, requested));
        }
        const read = await reads.get(n)!;
        reads.delete(n);
        if (!read.ok) {
          throw cancelledOr(new RichFileParseError('PDF_PAGE_DECODE_FAILED', `PDFの${n}ページ目を解析できなかったため文書全体は未検査です。`));
        }
        const visible = read.text.replace(/\s/g, '').length;
        characters += visible;
        if (visible === 0) emptyPages.push(n);
        pages.push(`${pageHeader(n)}\n${read.text}`);
        onProgress(n / count, `${n} / ${count} ページ`);
      }
      if (characters === 0 || emptyPages.length > 0) throw textLayerMissing(emptyPages);
    } catch (error) {
      failure = error;
    }
    try {
      await document.destroy();
    } catch (error) {
      if (failure === null) failure = new RichFileParseError('PDF_DECODE_FAILED', 'PDFをデコードできなかったため未検査です。ファイルが破損している可能性があります。');
      void error;
    }
    if (failure !== null) throw failure;
    return pages.join('\n\n');
  } finally {
    signal?.removeEventListener('abort', onAbort);
  }
}
