// The document libraries as the page loads them: on first use, from the embedded assets, and
// without anything the content-security policy forbids (no eval, no WebAssembly compile).
import './streamIteratorPolyfill';
import { extractRichFile, type ExtractorLibraries } from './richFileExtractor';
import type { OpenPdf, PdfDocumentLike } from './pdfText';
import { startComparisonWorker } from '../../diff_engine/workerClient';
import { WORD_TEXT_WORKER_KIND, type WordTextPayload } from './wordTextJob';

export const WORD_RESULT_NOT_TEXT_MESSAGE = 'Word 読み取り結果が文字列ではありません';

type PdfJs = typeof import('pdfjs-dist');

let pdfjs: Promise<PdfJs> | null = null;

/** pdf.js wants absolute addresses for what its worker loads itself. */
export function pdfAssetUrl(path: string): string {
  return new URL(`pdfjs/${path}`, document.baseURI).href;
}

export function loadPdfJs(): Promise<PdfJs> {
  pdfjs ??= import('pdfjs-dist');
  return pdfjs;
}

/**
 * Each document gets its own parsing worker, so that the two sides of a pair are parsed at the
 * same time instead of queueing on one thread; the worker ends with its document.
 */
export async function openPdfInPage(): Promise<OpenPdf> {
  const library = await loadPdfJs();
  return (bytes) => {
    const port = new Worker(new URL('./pdfWorker.ts', import.meta.url), { type: 'module' });
    // The typings leave out the port the constructor takes.
    const worker = new library.PDFWorker({ port: port as never });
    let released = false;
    const release = () => {
      if (released) return;
      released = true;
      worker.destroy();
      port.terminate();
    };
    const task = library.getDocument({
      data: bytes,
      worker,
      useSystemFonts: true,
      isEvalSupported: false,
      // The image decoders' JavaScript versions: the policy refuses to compile WebAssembly.
      useWasm: false,
      wasmUrl: pdfAssetUrl('wasm/'),
      standardFontDataUrl: pdfAssetUrl('standard_fonts/'),
    });
    const destroyTask = async () => {
      try {
        await task.destroy();
      } finally {
        release();
      }
    };
    return {
      promise: task.promise.then(
        (document): PdfDocumentLike => ({
          numPages: document.numPages,
          getPage: (n) => document.getPage(n),
          destroy: destroyTask,
        }),
        (error: unknown) => {
          release();
          throw error;
        },
      ),
      destroy: destroyTask,
    };
  };
}

/** A worker per file: both sides of a pair are read at once, and a cancelled read stops at once. */
export async function extractWordTextInPage(bytes: ArrayBuffer, signal?: AbortSignal): Promise<string> {
  const job = startComparisonWorker<WordTextPayload, string>({
    workerKind: WORD_TEXT_WORKER_KIND,
    createWorker: () => new Worker(new URL('./wordTextWorker.ts', import.meta.url), { type: 'module' }),
    parseResult: (result) => {
      if (typeof result !== 'string') throw new Error(WORD_RESULT_NOT_TEXT_MESSAGE);
      return result;
    },
    payload: { buffer: bytes },
    transfer: [bytes],
    signal,
  });
  return job.promise;
}

/** The page's libraries; the workbook reader and the text decoding are handed in by their owners. */
export function pageExtractorLibraries(readWorkbookText: ExtractorLibraries['readWorkbookText'], decodeText: ExtractorLibraries['decodeText']): ExtractorLibraries {
  return { openPdf: openPdfInPage, extractWordText: extractWordTextInPage, readWorkbookText, decodeText };
}

/**
 * The file input's reader for PDF and Word files: the extracted text, progress as the loading
 * text, and a cancellation answered with the caller's own reason rather than a PDF error.
 */
export async function extractDocumentInPage(
  file: File,
  options: { signal: AbortSignal; onProgress: (message: string) => void },
  libraries: ExtractorLibraries,
): Promise<string> {
  try {
    return await extractRichFile(file, libraries, (_fraction, message) => options.onProgress(message), options.signal);
  } catch (error) {
    if (options.signal.aborted) throw options.signal.reason;
    throw error;
  }
}
