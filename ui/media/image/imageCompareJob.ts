// The image comparison as a worker job: both sides decoded off the page (after their headers
// passed the size check) straight into bitmaps, compared a band of rows at a time, and handed
// back as bitmaps for the views with smaller copies for zoomed-out drawing, plus the mask.
// The page never holds more than the three full-size bitmaps (left, right, difference) and the
// mask: the highlight is drawn from the mask for what is on screen.
import type { WorkerLoopConfig } from '../../diff_engine';
import { bandsOf, compareBand, geometryOf, maskLevels, regionsOf, type ChangedRegion, type DifferenceSink, type ImageDiffOptions, type MaskLevel } from './imageDiff';
import { firstGifFrame, readImageHeader, refusalOf, UNREADABLE_IMAGE_MESSAGE } from './imageHeader';

export const IMAGE_COMPARE_WORKER_KIND = 'image-compare';
export const IMAGE_PAYLOAD_INVALID_MESSAGE = '画像比較の要求の形式が正しくありません';
/** Enough of a file for every header this program reads (a JPEG's frame may follow large metadata). */
export const HEADER_BYTES = 1024 * 1024;
/** Each smaller copy of a view is this many times smaller on each axis. */
export const VIEW_LEVEL_FACTOR = 4;
/** No smaller copies below this side: drawing such a bitmap whole is already cheap. */
const SMALLEST_VIEW_LEVEL_SIDE = 512;

/** A side as an image file (a Blob, its bytes or a data URL), or as pixels the page drew itself (SVG). */
export type ImageSideInput = { blob: Blob } | { bytes: ArrayBuffer } | { dataUrl: string } | { rgba: ArrayBuffer; width: number; height: number };

export interface ImageComparePayload {
  left: ImageSideInput;
  right: ImageSideInput;
  options: ImageDiffOptions;
}

/** A view's bitmap at full size first, then smaller copies (each VIEW_LEVEL_FACTOR smaller). */
export type ViewLevels = ImageBitmap[];

export interface ImageCompareResult {
  width: number;
  height: number;
  leftSize: { width: number; height: number };
  rightSize: { width: number; height: number };
  changedPixels: number;
  totalPixels: number;
  regions: ChangedRegion[];
  left: ViewLevels;
  right: ViewLevels;
  difference: ViewLevels;
  mask: MaskLevel[];
}

export class ImageSideError extends Error {
  constructor(
    readonly side: 'left' | 'right',
    message: string,
  ) {
    super(`${side === 'left' ? '左' : '右'}の画像: ${message}`);
  }
}

function isSide(value: unknown): value is ImageSideInput {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  if (v.bytes instanceof ArrayBuffer || v.blob instanceof Blob) return true;
  if (typeof v.dataUrl === 'string') return v.dataUrl.startsWith('data:');
  return v.rgba instanceof ArrayBuffer && Number.isInteger(v.width) && Number.isInteger(v.height) && (v.rgba as ArrayBuffer).byteLength === (v.width as number) * (v.height as number) * 4;
}

export function parseImageComparePayload(value: unknown): ImageComparePayload {
  const v = (value ?? {}) as Record<string, unknown>;
  const options = (v.options ?? {}) as Record<string, unknown>;
  if (!isSide(v.left) || !isSide(v.right) || typeof options.tolerance !== 'number' || typeof options.includeAntiAliasing !== 'boolean') {
    throw new Error(IMAGE_PAYLOAD_INVALID_MESSAGE);
  }
  return { left: v.left, right: v.right, options: { tolerance: options.tolerance, includeAntiAliasing: options.includeAntiAliasing } };
}

/** The bytes of a base64 data URL, decoded here rather than on the page. */
export function bytesOfDataUrl(url: string): ArrayBuffer | null {
  const comma = url.indexOf(',');
  if (comma < 0 || !/;base64$/i.test(url.slice(0, comma))) return null;
  try {
    const binary = atob(url.slice(comma + 1));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes.buffer;
  } catch {
    return null;
  }
}

async function decode(side: 'left' | 'right', given: ImageSideInput): Promise<ImageBitmap> {
  if ('rgba' in given) return createImageBitmap(new ImageData(new Uint8ClampedArray(given.rgba), given.width, given.height));
  let blob: Blob;
  if ('blob' in given) blob = given.blob;
  else {
    const bytes = 'bytes' in given ? given.bytes : bytesOfDataUrl(given.dataUrl);
    if (bytes === null) throw new ImageSideError(side, UNREADABLE_IMAGE_MESSAGE);
    blob = new Blob([bytes]);
  }
  const header = new Uint8Array(await blob.slice(0, HEADER_BYTES).arrayBuffer());
  const read = readImageHeader(header);
  const refusal = refusalOf(read);
  if (refusal) throw new ImageSideError(side, refusal);
  if (read?.format === 'gif') {
    const first = firstGifFrame(new Uint8Array(await blob.arrayBuffer()));
    if (first) blob = new Blob([first as Uint8Array<ArrayBuffer>], { type: 'image/gif' });
  }
  try {
    // The pixels as the file stores them, as every other engine and tool reads them: a PNG's gamma
    // and chromaticity chunks would otherwise shift its colours in some engines and not others.
    return await createImageBitmap(blob, { colorSpaceConversion: 'none' });
  } catch {
    throw new ImageSideError(side, UNREADABLE_IMAGE_MESSAGE);
  }
}

/** Every canvas here is drawn on the CPU: moving 64-Mpx images to a GPU and back costs more than it saves. */
function context2d(canvas: OffscreenCanvas): OffscreenCanvasRenderingContext2D {
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (!context) throw new Error(UNREADABLE_IMAGE_MESSAGE);
  return context;
}

/** Rows [top, top + rows) of a bitmap on a canvas as wide as the compared one, transparent beyond the bitmap. */
function rowsOf(reader: OffscreenCanvasRenderingContext2D, bitmap: ImageBitmap, width: number, top: number, rows: number): Uint8ClampedArray {
  reader.clearRect(0, 0, width, rows);
  const inside = Math.min(rows, bitmap.height - top);
  if (inside > 0) reader.drawImage(bitmap, 0, top, bitmap.width, inside, 0, 0, bitmap.width, inside);
  return reader.getImageData(0, 0, width, rows).data;
}

/** Half the size: bilinear sampling at exactly half is the average of each 2 × 2 block, and cheap. */
function halved(bitmap: ImageBitmap): ImageBitmap {
  const canvas = new OffscreenCanvas(Math.ceil(bitmap.width / 2), Math.ceil(bitmap.height / 2));
  const context = context2d(canvas);
  context.imageSmoothingQuality = 'low';
  context.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
  return canvas.transferToImageBitmap();
}

/** The bitmap and its smaller copies, each made from the one before. */
function viewLevels(bitmap: ImageBitmap): ViewLevels {
  const levels = [bitmap];
  for (let last = bitmap; Math.max(last.width, last.height) / VIEW_LEVEL_FACTOR >= SMALLEST_VIEW_LEVEL_SIDE; ) {
    let next = last;
    for (let f = 1; f < VIEW_LEVEL_FACTOR; f *= 2) {
      const smaller = halved(next);
      if (next !== last) next.close();
      next = smaller;
    }
    levels.push(next);
    last = next;
  }
  return levels;
}

export const imageCompareWorkerConfig: WorkerLoopConfig<ImageComparePayload, ImageCompareResult> = {
  parsePayload: parseImageComparePayload,
  async run(payload, context) {
    const progress = (percent: number, stage: string, message: string) =>
      context.reportProgress({ percent, pipelineStage: 'compare', stage, completedUnits: percent, totalUnits: 100, message });
    progress(0, 'decoding', '画像を読み込んでいます');
    const T: Record<string, number> = {}; const t0 = performance.now(); const lap = (k: string, from: number) => (T[k] = (T[k] ?? 0) + performance.now() - from);
    const decoded = await Promise.allSettled([decode('left', payload.left).then((b) => (lap('decL', t0), b)), decode('right', payload.right).then((b) => (lap('decR', t0), b))]);
    const failed = decoded.find((d) => d.status === 'rejected');
    if (failed) {
      for (const d of decoded) if (d.status === 'fulfilled') d.value.close();
      throw failed.reason;
    }
    const [left, right] = decoded.map((d) => (d as PromiseFulfilledResult<ImageBitmap>).value);
    progress(40, 'comparing', 'ピクセルを比較しています');
    const geometry = geometryOf({ width: left.width, height: left.height }, { width: right.width, height: right.height });
    const { width, height } = geometry;
    const bands = bandsOf(height);
    const reader = context2d(new OffscreenCanvas(width, Math.max(1, ...bands.map((b) => b.rows))));
    const differenceCanvas = new OffscreenCanvas(width, height);
    const difference = context2d(differenceCanvas);
    // Black where nothing differs; only the parts with a difference are written on it.
    difference.fillStyle = '#000';
    difference.fillRect(0, 0, width, height);
    const toDifference: DifferenceSink = (x, y, w, h, rgba) => difference.putImageData(new ImageData(rgba, w, h), x, y);
    const mask = new Uint8Array(width * height);
    let changedPixels = 0;
    for (const [i, band] of bands.entries()) {
      let t = performance.now();
      const leftRows = rowsOf(reader, left, width, band.top, band.rows);
      const rightRows = rowsOf(reader, right, width, band.top, band.rows);
      lap('read', t); t = performance.now();
      changedPixels += compareBand({ ...band, left: leftRows, right: rightRows }, geometry, payload.options, mask, toDifference);
      lap('kernel', t);
      if (i % 8 === 7) progress(40 + Math.round((40 * i) / bands.length), 'comparing', 'ピクセルを比較しています');
    }
    reader.canvas.width = reader.canvas.height = 1;
    progress(80, 'drawing', '表示を準備しています');
    let t = performance.now();
    const regions = regionsOf(mask, width, height);
    const masks = maskLevels(mask, width, height);
    lap('regions', t); t = performance.now();
    const lv = viewLevels(left); lap('levL', t); t = performance.now();
    const rv = viewLevels(right); lap('levR', t); t = performance.now();
    const dbm = differenceCanvas.transferToImageBitmap(); differenceCanvas.width = differenceCanvas.height = 1; lap('dxfer', t); t = performance.now();
    const dv = viewLevels(dbm); lap('levD', t);
    T.end = performance.now() - t0;
    return {
      width,
      height,
      leftSize: geometry.left,
      rightSize: geometry.right,
      changedPixels,
      totalPixels: width * height,
      regions,
      left: lv,
      right: rv,
      difference: dv,
      mask: masks,
      timings: T,
    } as ImageCompareResult;
  },
  resultTransfer: (result) => [...result.left, ...result.right, ...result.difference, ...result.mask.map((m) => m.data.buffer as ArrayBuffer)],
  errorDefaults: { code: 'IMAGE_COMPARE_FAILED', category: 'engine', pipelineStage: 'compare', retryable: false, details: { operation: 'imageCompare' } },
};
