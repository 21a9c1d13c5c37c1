// The image comparison as a worker job: both sides decoded off the page (after their headers
// passed the size check), compared, and handed back as bitmaps for the views.
import type { WorkerLoopConfig } from '../../diff_engine';
import { compareImages, differenceLayer, highlightLayer, type ChangedRegion, type ImageDiffOptions, type RgbaImage } from './imageDiff';
import { readImageHeader, refusalOf, UNREADABLE_IMAGE_MESSAGE } from './imageHeader';

export const IMAGE_COMPARE_WORKER_KIND = 'image-compare';
export const IMAGE_PAYLOAD_INVALID_MESSAGE = '画像比較の要求の形式が正しくありません';

/** A side as an image file (its bytes or the data URL the file input holds), or as pixels the page drew itself (SVG). */
export type ImageSideInput = { bytes: ArrayBuffer } | { dataUrl: string } | { rgba: ArrayBuffer; width: number; height: number };

export interface ImageComparePayload {
  left: ImageSideInput;
  right: ImageSideInput;
  options: ImageDiffOptions;
}

export interface ImageCompareResult {
  width: number;
  height: number;
  leftSize: { width: number; height: number };
  rightSize: { width: number; height: number };
  changedPixels: number;
  totalPixels: number;
  regions: ChangedRegion[];
  left: ImageBitmap;
  right: ImageBitmap;
  difference: ImageBitmap;
  highlight: ImageBitmap;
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
  if (v.bytes instanceof ArrayBuffer) return true;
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

async function decode(side: 'left' | 'right', given: ImageSideInput): Promise<RgbaImage> {
  if ('rgba' in given) return { width: given.width, height: given.height, data: new Uint8ClampedArray(given.rgba) };
  const bytes = 'bytes' in given ? given.bytes : bytesOfDataUrl(given.dataUrl);
  if (bytes === null) throw new ImageSideError(side, UNREADABLE_IMAGE_MESSAGE);
  const input = { bytes };
  const refusal = refusalOf(readImageHeader(new Uint8Array(input.bytes)));
  if (refusal) throw new ImageSideError(side, refusal);
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(new Blob([input.bytes]));
  } catch {
    throw new ImageSideError(side, UNREADABLE_IMAGE_MESSAGE);
  }
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (!context) throw new ImageSideError(side, UNREADABLE_IMAGE_MESSAGE);
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
  return { width: canvas.width, height: canvas.height, data };
}

function bitmapOf(data: Uint8ClampedArray, width: number, height: number): Promise<ImageBitmap> {
  return createImageBitmap(new ImageData(data as Uint8ClampedArray<ArrayBuffer>, width, height));
}

export const imageCompareWorkerConfig: WorkerLoopConfig<ImageComparePayload, ImageCompareResult> = {
  parsePayload: parseImageComparePayload,
  async run(payload, context) {
    const progress = (percent: number, stage: string, message: string) =>
      context.reportProgress({ percent, pipelineStage: 'compare', stage, completedUnits: percent, totalUnits: 100, message });
    progress(0, 'decoding', '画像を読み込んでいます');
    const [left, right] = await Promise.all([decode('left', payload.left), decode('right', payload.right)]);
    progress(40, 'comparing', 'ピクセルを比較しています');
    const result = compareImages(left, right, payload.options);
    progress(80, 'drawing', '表示を準備しています');
    const [leftBitmap, rightBitmap, difference, highlight] = await Promise.all([
      bitmapOf(left.data, left.width, left.height),
      bitmapOf(right.data, right.width, right.height),
      bitmapOf(differenceLayer(left, right, result.width, result.height), result.width, result.height),
      bitmapOf(highlightLayer(result), result.width, result.height),
    ]);
    return {
      width: result.width,
      height: result.height,
      leftSize: { width: left.width, height: left.height },
      rightSize: { width: right.width, height: right.height },
      changedPixels: result.changedPixels,
      totalPixels: result.totalPixels,
      regions: result.regions,
      left: leftBitmap,
      right: rightBitmap,
      difference,
      highlight,
    };
  },
  resultTransfer: (result) => [result.left, result.right, result.difference, result.highlight],
  errorDefaults: { code: 'IMAGE_COMPARE_FAILED', category: 'engine', pipelineStage: 'compare', retryable: false, details: { operation: 'imageCompare' } },
};
