// The document libraries as the page loads them: on first use, from the embedded assets, and
// without anything the content-security policy forbids (no eval, no WebAssembly compile).
import './streamIteratorPolyfill';
import { extractRichFile, type ExtractorLibraries } from './richFileExtractor';
import type { OpenPdf } from './pdfText';

type PdfJs = typeof import('pdfjs-dist');

let pdfjs: Promise<PdfJs> | null = null;

/** pdf.js wants absolute addresses for what its worker loads itself. */
export function pdfAssetUrl(path: string): string {
  return new URL(`pdfjs/${path}`, document.baseURI).href;
}

export function loadPdfJs(): Promise<PdfJs> {
  pdfjs ??= import('pdfjs-dist').then((library) => {
    library.GlobalWorkerOptions.workerPort = new Worker(new URL('./pdfWorker.ts', import.meta.url), { type: 'module' });
    return library;
  });
  return pdfjs;
}

export async function openPdfInPage(): Promise<OpenPdf> {
  const library = await loadPdfJs();
  return (bytes) =>
    library.getDocument({
      data: bytes,
      useSystemFonts: true,
      isEvalSupported: false,
      // The image decoders' JavaScript versions: the policy refuses to compile WebAssembly.
      useWasm: false,
      wasmUrl: pdfAssetUrl('wasm/'),
      standardFontDataUrl: pdfAssetUrl('standard_fonts/'),
    });
}

export async function extractWordTextInPage(bytes: ArrayBuffer): Promise<string> {
  const mammoth = await import('mammoth');
  const result = await mammoth.extractRawText({ arrayBuffer: bytes });
  return result.value;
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
