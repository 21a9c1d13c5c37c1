// Pages of a PDF drawn as PNG images for the page view, one side at a time, kept while the
// view is open.
import { openPdfInPage } from './documentLibraries';
import type { PdfDocumentLike } from './pdfText';

export const RENDER_MAX_SCALE = 2;
/** Pages are drawn about this wide, so that a page fills a side of the view at full size. */
export const RENDER_TARGET_WIDTH = 1400;
export const CANVAS_FAILED_MESSAGE = 'canvas を初期化できませんでした';
export const PDF_OPEN_FAILED_MESSAGE = 'PDF を開けませんでした';
export const PAGE_RENDER_FAILED_MESSAGE = 'ページを描画できませんでした';

export function renderScale(pageWidth: number): number {
  return Math.min(RENDER_MAX_SCALE, RENDER_TARGET_WIDTH / pageWidth);
}

export function canvasSize(width: number, height: number): { width: number; height: number } {
  return { width: Math.max(1, Math.floor(width)), height: Math.max(1, Math.floor(height)) };
}

export function missingPageMessage(side: 'left' | 'right', page: number, count: number): string {
  return `${side === 'left' ? '左' : '右'}の PDF に ${page} ページ目はありません（全 ${count} ページ）。`;
}

export function pageCountBanner(left: number, right: number): string | null {
  return left === right ? null : `ページ数が異なります（左 ${left} / 右 ${right}）。 片側にしか無いページは「このページはありません」と表示されます。`;
}

interface RenderablePage {
  getViewport(options: { scale: number }): { width: number; height: number };
  render(options: { canvasContext: CanvasRenderingContext2D; viewport: unknown; canvas?: HTMLCanvasElement }): { promise: Promise<unknown> };
  cleanup(): unknown;
}

export interface OpenedPdf {
  pageCount: number;
  renderPage(n: number): Promise<Blob>;
  close(): void;
}

/** Opens a copy of the source's bytes, so that the source stays usable for another opening. */
export async function openPdfForPages(source: Blob): Promise<OpenedPdf> {
  const bytes = new Uint8Array(await source.arrayBuffer());
  const open = await openPdfInPage();
  let document: PdfDocumentLike;
  try {
    document = await open(bytes.slice()).promise;
  } catch (error) {
    throw new Error(error instanceof Error && error.message ? error.message : PDF_OPEN_FAILED_MESSAGE);
  }
  return {
    pageCount: document.numPages,
    async renderPage(n) {
      const page = (await document.getPage(n)) as unknown as RenderablePage;
      try {
        const base = page.getViewport({ scale: 1 });
        const viewport = page.getViewport({ scale: renderScale(base.width) });
        const size = canvasSize(viewport.width, viewport.height);
        const canvas = window.document.createElement('canvas');
        canvas.width = size.width;
        canvas.height = size.height;
        const context = canvas.getContext('2d');
        if (!context) throw new Error(CANVAS_FAILED_MESSAGE);
        context.fillStyle = '#ffffff';
        context.fillRect(0, 0, size.width, size.height);
        await page.render({ canvasContext: context, viewport, canvas }).promise;
        return await new Promise<Blob>((done, fail) => canvas.toBlob((blob) => (blob ? done(blob) : fail(new Error(PAGE_RENDER_FAILED_MESSAGE))), 'image/png'));
      } finally {
        page.cleanup();
      }
    },
    close() {
      void document.destroy().catch(() => undefined);
    },
  };
}
