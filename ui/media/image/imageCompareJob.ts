// The image comparison as two worker jobs, one a side, run at once: each decodes its own image
// (after its header passed the size check) straight into a bitmap, then the two compare the top
// and bottom halves a band of rows at a time, each reading for the other the rows of its image
// that the other's half needs and passing them over a channel between the two. The left side's
// worker gathers the mask and the difference view; each side's bitmap goes back to the page with
// smaller copies for zoomed-out drawing. The page never holds more than the three full-size
// bitmaps (left, right, difference) and the mask: the highlight is drawn from the mask for what is on screen.
import type { WorkerLoopConfig } from '../../diff_engine';
import { bandsOf, compareBand, mergeMarks, geometryOf, markedBlocksOf, maskLevels, REGION_CELL, regionsOf, type ChangedRegion, type DifferenceSink, type ImageDiffOptions, type MaskLevel } from './imageDiff';
import { firstGifFrame, readImageHeader, refusalOf, UNREADABLE_IMAGE_MESSAGE } from './imageHeader';

export const IMAGE_COMPARE_WORKER_KIND = 'image-compare';
export const IMAGE_PAYLOAD_INVALID_MESSAGE = '画像比較の要求の形式が正しくありません';
/** Enough of a file for every header this program reads (a JPEG's frame may follow large metadata). */
export const HEADER_BYTES = 1024 * 1024;
/** Each smaller copy of a view is this many times smaller on each axis. */
export const VIEW_LEVEL_FACTOR = 4;
/** Parts of the difference view kept before its full-size canvas is made instead. */
const DIFFERENCE_PARTS_BYTES = 16 * 1024 * 1024;
/** No smaller copies below this side: drawing such a bitmap whole is already cheap. */
const SMALLEST_VIEW_LEVEL_SIDE = 512;

/** A side as an image file (a Blob, its bytes or a data URL), or as pixels the page drew itself (SVG). */
export type ImageSideInput = { blob: Blob } | { bytes: ArrayBuffer } | { dataUrl: string } | { rgba: ArrayBuffer; width: number; height: number };

/** One side's half of the comparison; `peer` is the channel to the other side's worker. */
export interface ImageComparePayload {
  side: 'left' | 'right';
  image: ImageSideInput;
  peer: MessagePort;
  options: ImageDiffOptions;
}

/** A view's bitmap at full size first, then smaller copies (each VIEW_LEVEL_FACTOR smaller). */
export type ViewLevels = ImageBitmap[];

/** A full-size view held as the few parts of it that are not empty (the rest is transparent). */
export interface PartsLevel {
  width: number;
  height: number;
  parts: { x: number; y: number; bitmap: ImageBitmap }[];
}

/** The difference view: like ViewLevels, but a sparse difference keeps its full size as parts. */
export type DifferenceLevels = (ImageBitmap | PartsLevel)[];

/** Every bitmap of a view, for closing or transferring. */
export function bitmapsOf(levels: DifferenceLevels): ImageBitmap[] {
  return levels.flatMap((level) => ('parts' in level ? level.parts.map((p) => p.bitmap) : [level]));
}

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
  difference: DifferenceLevels;
  mask: MaskLevel[];
  /** How long each stage took in the left side's worker, for the benchmarks. */
  stageMs: StageTimes;
}

export interface StageTimes {
  decode: number;
  compare: number;
  regions: number;
  views: number;
}

/** What each side's job gives back: the left side's the whole comparison but the right bitmap, the right side's that bitmap. */
export type ImageSideResult = { side: 'left'; comparison: Omit<ImageCompareResult, 'right'> } | { side: 'right'; right: ViewLevels };

/** The message of a job that stopped because the other side's image could not be read; the page shows the other side's message. */
export const PEER_FAILED_MESSAGE = 'もう一方の画像を読み込めませんでした';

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
  if ((v.side !== 'left' && v.side !== 'right') || !isSide(v.image) || !(v.peer instanceof MessagePort) || typeof options.tolerance !== 'number' || typeof options.includeAntiAliasing !== 'boolean') {
    throw new Error(IMAGE_PAYLOAD_INVALID_MESSAGE);
  }
  return { side: v.side, image: v.image, peer: v.peer, options: { tolerance: options.tolerance, includeAntiAliasing: options.includeAntiAliasing } };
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

/** A copy `factor` times smaller on each axis, averaged rather than sampled. */
function smaller(bitmap: ImageBitmap, factor: number): ImageBitmap {
  const canvas = new OffscreenCanvas(Math.ceil(bitmap.width / factor), Math.ceil(bitmap.height / factor));
  const context = context2d(canvas);
  context.imageSmoothingQuality = 'medium';
  context.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
  return canvas.transferToImageBitmap();
}

/** The bitmap and its smaller copies, each made from the one before. */
function viewLevels(bitmap: ImageBitmap): ViewLevels {
  const levels = [bitmap];
  for (let last = bitmap; Math.max(last.width, last.height) / VIEW_LEVEL_FACTOR >= SMALLEST_VIEW_LEVEL_SIDE; ) {
    last = smaller(last, VIEW_LEVEL_FACTOR);
    levels.push(last);
  }
  return levels;
}

/**
 * The difference view while the bands are compared: its parts are kept as they come (only parts
 * with a difference are given, usually few and small). A sparse difference stays parts at full
 * size, with smaller copies drawn from them; the full-size canvas is made only when the parts
 * grow large (two images that differ everywhere), so that it does not stand beside both images.
 */
class DifferenceParts {
  private parts: { x: number; y: number; data: ImageData }[] = [];
  private bytes = 0;
  private width = 1;
  private height = 1;
  private canvas: OffscreenCanvasRenderingContext2D | null = null;

  size(width: number, height: number) {
    this.width = width;
    this.height = height;
  }

  put(x: number, y: number, w: number, h: number, rgba: Uint8ClampedArray<ArrayBuffer>) {
    const data = new ImageData(rgba, w, h);
    if (this.canvas) return this.canvas.putImageData(data, x, y);
    this.parts.push({ x, y, data });
    this.bytes += rgba.byteLength;
    if (this.bytes > DIFFERENCE_PARTS_BYTES) this.drawParts();
  }

  private drawParts() {
    // Only the parts with a difference are written; the rest stays transparent, and the view draws it over black.
    this.canvas ??= context2d(new OffscreenCanvas(this.width, this.height));
    for (const { x, y, data } of this.parts) this.canvas.putImageData(data, x, y);
    this.parts = [];
    this.bytes = 0;
  }

  views(): DifferenceLevels {
    if (this.canvas) {
      const bitmap = this.canvas.canvas.transferToImageBitmap();
      // The canvas's own buffer goes now rather than whenever the canvas is collected.
      this.canvas.canvas.width = this.canvas.canvas.height = 1;
      return viewLevels(bitmap);
    }
    const parts = this.parts.map(({ x, y, data }) => {
      const canvas = new OffscreenCanvas(data.width, data.height);
      context2d(canvas).putImageData(data, 0, 0);
      return { x, y, bitmap: canvas.transferToImageBitmap() };
    });
    this.parts = [];
    const levels: DifferenceLevels = [{ width: this.width, height: this.height, parts }];
    if (Math.max(this.width, this.height) / VIEW_LEVEL_FACTOR < SMALLEST_VIEW_LEVEL_SIDE) return levels;
    // The first smaller copy is drawn part by part, each averaged down as a whole image would be.
    const canvas = new OffscreenCanvas(Math.ceil(this.width / VIEW_LEVEL_FACTOR), Math.ceil(this.height / VIEW_LEVEL_FACTOR));
    const context = context2d(canvas);
    context.imageSmoothingQuality = 'medium';
    for (const { x, y, bitmap } of parts) context.drawImage(bitmap, x / VIEW_LEVEL_FACTOR, y / VIEW_LEVEL_FACTOR, bitmap.width / VIEW_LEVEL_FACTOR, bitmap.height / VIEW_LEVEL_FACTOR);
    return [...levels, ...viewLevels(canvas.transferToImageBitmap())];
  }
}

/** What the two sides' workers tell each other. */
type PeerMessage =
  | { kind: 'size'; width: number; height: number }
  | { kind: 'failed' }
  /** Rows of the sender's image for the receiver's band `band`. */
  | { kind: 'rows'; band: number; rows: ArrayBuffer }
  /** A part of the difference view, from the right side's worker. */
  | { kind: 'difference'; x: number; y: number; width: number; height: number; rgba: ArrayBuffer }
  /** The right side's mask (marked in its rows only) and its count, once its half is compared. */
  | { kind: 'done'; mask: ArrayBuffer; blocks: ArrayBuffer; changedPixels: number };

/** Messages from the other side's worker, waited for by what they are. */
function peerInbox(port: MessagePort, onDifference: (m: Extract<PeerMessage, { kind: 'difference' }>) => void) {
  const arrived = new Map<string, PeerMessage>();
  const waiting = new Map<string, (m: PeerMessage) => void>();
  const keyOf = (m: PeerMessage) => (m.kind === 'rows' ? `rows:${m.band}` : m.kind === 'failed' ? 'size' : m.kind);
  port.onmessage = (event: MessageEvent<PeerMessage>) => {
    const message = event.data;
    if (message.kind === 'difference') return onDifference(message);
    const key = keyOf(message);
    const waiter = waiting.get(key);
    if (waiter) {
      waiting.delete(key);
      waiter(message);
    } else arrived.set(key, message);
  };
  return (key: string): Promise<PeerMessage> => {
    const message = arrived.get(key);
    if (message) {
      arrived.delete(key);
      return Promise.resolve(message);
    }
    return new Promise((resolve) => waiting.set(key, resolve));
  };
}

export const imageCompareWorkerConfig: WorkerLoopConfig<ImageComparePayload, ImageSideResult> = {
  parsePayload: parseImageComparePayload,
  async run(payload, context) {
    const { side, peer } = payload;
    const isLeft = side === 'left';
    const progress = (percent: number, stage: string, message: string) =>
      context.reportProgress({ percent, pipelineStage: 'compare', stage, completedUnits: percent, totalUnits: 100, message });
    progress(0, 'decoding', '画像を読み込んでいます');
    const started = performance.now();
    const stageMs: StageTimes = { decode: 0, compare: 0, regions: 0, views: 0 };
    let stageStart = started;
    const stageDone = (stage: keyof StageTimes) => {
      const now = performance.now();
      stageMs[stage] = Math.round(now - stageStart);
      stageStart = now;
    };

    // Only the left side's worker keeps the difference view; the right side's sends its parts over.
    const difference = isLeft ? new DifferenceParts() : null;
    const putDifference = (x: number, y: number, w: number, h: number, rgba: Uint8ClampedArray<ArrayBuffer>) => difference?.put(x, y, w, h, rgba);
    const next = peerInbox(peer, (m) => putDifference(m.x, m.y, m.width, m.height, new Uint8ClampedArray(m.rgba)));

    // The right side decodes once the left's image is read: a decode holds the file's decoded
    // frame beside the bitmap it makes, and two at once would stand beside each other.
    const before = isLeft ? null : await next('size');
    if (before !== null && before.kind !== 'size') throw new Error(PEER_FAILED_MESSAGE);
    let own: ImageBitmap;
    try {
      own = await decode(side, payload.image);
    } catch (error) {
      peer.postMessage({ kind: 'failed' } satisfies PeerMessage);
      throw error;
    }
    peer.postMessage({ kind: 'size', width: own.width, height: own.height } satisfies PeerMessage);
    const other = before ?? (await next('size'));
    if (other.kind !== 'size') {
      own.close();
      throw new Error(PEER_FAILED_MESSAGE);
    }
    stageDone('decode');
    progress(40, 'comparing', 'ピクセルを比較しています');
    const ownSize = { width: own.width, height: own.height };
    const otherSize = { width: other.width, height: other.height };
    const geometry = isLeft ? geometryOf(ownSize, otherSize) : geometryOf(otherSize, ownSize);
    const { width, height } = geometry;
    const bands = bandsOf(height);
    // The left side's worker compares the top half of the bands, the right side's the rest.
    const split = Math.ceil(bands.length / 2);
    const mine = isLeft ? bands.slice(0, split) : bands.slice(split);
    const theirs = isLeft ? bands.slice(split) : bands.slice(0, split);
    const firstOfMine = isLeft ? 0 : split;
    const firstOfTheirs = isLeft ? split : 0;
    const reader = context2d(new OffscreenCanvas(width, Math.max(1, ...bands.map((b) => b.rows))));
    difference?.size(width, height);
    const toDifference: DifferenceSink = isLeft
      ? putDifference
      : (x, y, w, h, rgba) => peer.postMessage({ kind: 'difference', x, y, width: w, height: h, rgba: rgba.buffer } satisfies PeerMessage, [rgba.buffer]);
    // A whole-image mask: the pages of the half this worker does not mark are never touched.
    const mask = new Uint8Array(width * height);
    const blocks = markedBlocksOf(width, height);
    let changedPixels = 0;
    for (let i = 0; i < Math.max(mine.length, theirs.length); i++) {
      if (i < theirs.length) {
        const rows = rowsOf(reader, own, width, theirs[i].top, theirs[i].rows);
        peer.postMessage({ kind: 'rows', band: firstOfTheirs + i, rows: rows.buffer as ArrayBuffer } satisfies PeerMessage, [rows.buffer as ArrayBuffer]);
      }
      if (i < mine.length) {
        const band = mine[i];
        const ownRows = rowsOf(reader, own, width, band.top, band.rows);
        const given = await next(`rows:${firstOfMine + i}`);
        if (given.kind !== 'rows') throw new Error(IMAGE_PAYLOAD_INVALID_MESSAGE);
        const otherRows = new Uint8ClampedArray(given.rows);
        const [leftRows, rightRows] = isLeft ? [ownRows, otherRows] : [otherRows, ownRows];
        changedPixels += compareBand({ ...band, left: leftRows, right: rightRows }, geometry, payload.options, mask, toDifference, undefined, undefined, blocks);
      }
      if (isLeft && i % 4 === 3) progress(40 + Math.round((40 * i) / mine.length), 'comparing', 'ピクセルを比較しています');
    }
    reader.canvas.width = reader.canvas.height = 1;

    if (!isLeft) {
      // The whole mask goes over as it is: only the pages this side marked were ever touched.
      peer.postMessage({ kind: 'done', mask: mask.buffer, blocks: blocks.data.buffer as ArrayBuffer, changedPixels } satisfies PeerMessage, [mask.buffer, blocks.data.buffer as ArrayBuffer]);
      return { side: 'right', right: viewLevels(own) };
    }

    const theirHalf = await next('done');
    if (theirHalf.kind !== 'done') throw new Error(IMAGE_PAYLOAD_INVALID_MESSAGE);
    // This side's marks go into the other side's mask, block by marked block: copying whole
    // halves would touch every page of both.
    const merged = new Uint8Array(theirHalf.mask);
    mergeMarks(mask, merged, width, height, blocks);
    new Uint8Array(theirHalf.blocks).forEach((marked, b) => marked && (blocks.data[b] = 1));
    changedPixels += theirHalf.changedPixels;
    stageDone('compare');
    progress(80, 'drawing', '表示を準備しています');
    const regions = regionsOf(merged, width, height, REGION_CELL, blocks);
    const masks = maskLevels(merged, width, height, blocks);
    stageDone('regions');
    const views = { left: viewLevels(own), difference: difference!.views() };
    stageDone('views');
    return {
      side: 'left',
      comparison: {
        width,
        height,
        leftSize: geometry.left,
        rightSize: geometry.right,
        changedPixels,
        totalPixels: width * height,
        regions,
        ...views,
        mask: masks,
        stageMs,
      },
    };
  },
  resultTransfer: (result) =>
    result.side === 'right' ? [...result.right] : [...result.comparison.left, ...bitmapsOf(result.comparison.difference), ...result.comparison.mask.map((m) => m.data.buffer as ArrayBuffer)],
  errorDefaults: { code: 'IMAGE_COMPARE_FAILED', category: 'engine', pipelineStage: 'compare', retryable: false, details: { operation: 'imageCompare' } },
};
