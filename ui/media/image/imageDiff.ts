// The pixel difference of two images aligned at their top-left corners: which pixels changed
// (anti-aliased edges set aside unless asked), where the changes lie, and the views' layers.
import pixelmatch from 'pixelmatch';

export interface RgbaImage {
  width: number;
  height: number;
  data: Uint8ClampedArray;
}

export interface ChangedRegion {
  x: number;
  y: number;
  width: number;
  height: number;
  pixels: number;
}

export interface ImageDiffOptions {
  /** 0 to 1: how far two colours may be apart and still count as the same (YIQ distance). */
  tolerance: number;
  /** Count anti-aliased edge pixels as changes too. */
  includeAntiAliasing: boolean;
}

export const DEFAULT_DIFF_OPTIONS: ImageDiffOptions = { tolerance: 0.1, includeAntiAliasing: false };
/** Changes closer than this many pixels form one region, so that a changed word is one item. */
export const REGION_CELL = 16;
/** Beyond this many regions the rest are folded into the last one listed. */
export const MAX_REGIONS = 500;

export const MASK_SAME = 0;
export const MASK_CHANGED = 1;
/** Covered by one image only. */
export const MASK_UNCOVERED = 2;

/** Side of the blocks of the mask that `MarkedBlocks` tells apart: a scan of the mask visits only marked blocks. */
export const MARK_BLOCK = 64;

/** One byte a MARK_BLOCK square of the mask: 1 where any pixel in it is marked. */
export interface MarkedBlocks {
  columns: number;
  data: Uint8Array;
}

export function markedBlocksOf(width: number, height: number): MarkedBlocks {
  const columns = Math.ceil(width / MARK_BLOCK);
  return { columns, data: new Uint8Array(columns * Math.ceil(height / MARK_BLOCK)) };
}

export interface ImageDiffResult {
  width: number;
  height: number;
  changedPixels: number;
  totalPixels: number;
  /** One byte a pixel: MASK_SAME, MASK_CHANGED or MASK_UNCOVERED. */
  mask: Uint8Array;
  blocks: MarkedBlocks;
  regions: ChangedRegion[];
}

/** The image on a canvas of the given size, top-left aligned, the rest transparent. */
export function padImage(image: RgbaImage, width: number, height: number): Uint8ClampedArray {
  if (image.width === width && image.height === height) return image.data;
  const out = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < image.height; y++) out.set(image.data.subarray(y * image.width * 4, (y + 1) * image.width * 4), y * width * 4);
  return out;
}

/** Connected groups of changed cells (REGION_CELL square), as bounding boxes in reading order. */
export function regionsOf(mask: Uint8Array, width: number, height: number, cell = REGION_CELL, blocks?: MarkedBlocks): ChangedRegion[] {
  const cols = Math.ceil(width / cell);
  const rows = Math.ceil(height / cell);
  const counts = new Uint32Array(cols * rows);
  forEachMarked(
    mask,
    (i) => {
      const x = i % width;
      counts[Math.floor((i - x) / width / cell) * cols + Math.floor(x / cell)]++;
    },
    blocks && { width, blocks, block: MARK_BLOCK },
  );
  const seen = new Uint8Array(cols * rows);
  const regions: ChangedRegion[] = [];
  const stack: number[] = [];
  for (let start = 0; start < counts.length; start++) {
    if (counts[start] === 0 || seen[start]) continue;
    let minC = cols, minR = rows, maxC = 0, maxR = 0, pixels = 0;
    stack.push(start);
    seen[start] = 1;
    while (stack.length > 0) {
      const at = stack.pop()!;
      const c = at % cols;
      const r = (at - c) / cols;
      pixels += counts[at];
      minC = Math.min(minC, c);
      maxC = Math.max(maxC, c);
      minR = Math.min(minR, r);
      maxR = Math.max(maxR, r);
      for (let dr = -1; dr <= 1; dr++) {
        for (let dc = -1; dc <= 1; dc++) {
          const nr = r + dr;
          const nc = c + dc;
          if (nr < 0 || nc < 0 || nr >= rows || nc >= cols) continue;
          const next = nr * cols + nc;
          if (counts[next] > 0 && !seen[next]) {
            seen[next] = 1;
            stack.push(next);
          }
        }
      }
    }
    const x = minC * cell;
    const y = minR * cell;
    regions.push({ x, y, width: Math.min(width, (maxC + 1) * cell) - x, height: Math.min(height, (maxR + 1) * cell) - y, pixels });
  }
  regions.sort((a, b) => a.y - b.y || a.x - b.x);
  if (regions.length <= MAX_REGIONS) return regions;
  const kept = regions.slice(0, MAX_REGIONS - 1);
  const rest = regions.slice(MAX_REGIONS - 1);
  const x = Math.min(...rest.map((r) => r.x));
  const y = Math.min(...rest.map((r) => r.y));
  kept.push({
    x,
    y,
    width: Math.max(...rest.map((r) => r.x + r.width)) - x,
    height: Math.max(...rest.map((r) => r.y + r.height)) - y,
    pixels: rest.reduce((sum, r) => sum + r.pixels, 0),
  });
  return kept;
}

/**
 * Rows of context pixelmatch's anti-aliasing rule reads around a pixel (a neighbour's neighbours):
 * a band compared with this many extra rows above and below marks its own rows exactly as the
 * whole image would, so that large images are compared a band at a time.
 */
export const BAND_MARGIN = 3;
/** Rows compared at once: a 8,000-pixel-wide band of both sides is a few megabytes. */
export const BAND_ROWS = 256;
/** Above this share of differing pixels in a band, pixelmatch goes over the whole band rather than tile by tile. */
export const SPARSE_SHARE = 1 / 64;
/** Amplification of the difference view, so that small changes show. */
export const DIFFERENCE_GAIN = 4;

export interface ImageGeometry {
  /** The compared canvas: the larger of the two sizes on each axis. */
  width: number;
  height: number;
  left: { width: number; height: number };
  right: { width: number; height: number };
}

export function geometryOf(left: { width: number; height: number }, right: { width: number; height: number }): ImageGeometry {
  return { width: Math.max(left.width, right.width), height: Math.max(left.height, right.height), left, right };
}

/** Rows [top, top + rows) of both sides on the compared canvas (padded transparent), with the band they stand for. */
export interface Band {
  top: number;
  rows: number;
  left: Uint8ClampedArray;
  right: Uint8ClampedArray;
  /** The rows this band decides: [from, to), inside [top, top + rows). */
  from: number;
  to: number;
}

/** The bands of rows to read, each with its margin, covering the image once. */
export function bandsOf(height: number, rows = BAND_ROWS): { top: number; rows: number; from: number; to: number }[] {
  const out = [];
  for (let from = 0; from < height; from += rows) {
    const to = Math.min(height, from + rows);
    const top = Math.max(0, from - BAND_MARGIN);
    out.push({ top, rows: Math.min(height, to + BAND_MARGIN) - top, from, to });
  }
  return out;
}

/** Where the difference view's pixels go: a rectangle of the compared canvas at a time, as RGBA. */
export type DifferenceSink = (x: number, y: number, width: number, height: number, rgba: Uint8ClampedArray<ArrayBuffer>) => void;

/** Side of the square tiles a sparse band is compared in: pixelmatch runs once a tile that holds a difference. */
export const TILE = 32;

/**
 * Marks rows [from, to) of `mask` and counts their changed pixels. When `difference` is given, hands
 * it the amplified absolute difference of every part of those rows that is not all black (the rest
 * is opaque black, which the caller fills in beforehand).
 */
export function compareBand(
  band: Band,
  geometry: ImageGeometry,
  options: ImageDiffOptions,
  mask: Uint8Array,
  difference?: DifferenceSink,
  sparseShare = SPARSE_SHARE,
  tile = TILE,
  blocks: MarkedBlocks = markedBlocksOf(geometry.width, geometry.height),
): number {
  const { width } = geometry;
  const { left, right } = geometry;
  const a = band.left;
  const b = band.right;
  // Whole pixels as one word each: most pixels are the same on both sides and cost one comparison.
  const a32 = new Uint32Array(a.buffer, a.byteOffset, a.length >> 2);
  const b32 = new Uint32Array(b.buffer, b.byteOffset, b.length >> 2);
  const settings = {
    threshold: Math.min(1, Math.max(0, options.tolerance)),
    includeAA: options.includeAntiAliasing,
    diffMask: true,
    diffColor: [255, 0, 0] as [number, number, number],
    aaColor: [255, 255, 0] as [number, number, number],
  };
  const red = new Uint32Array(new Uint8ClampedArray([255, 0, 0, 255]).buffer)[0];
  const black = new Uint32Array(new Uint8ClampedArray([0, 0, 0, 255]).buffer)[0];
  const coveredWidthAt = (y: number) => (y < left.height && y < right.height ? Math.min(left.width, right.width) : 0);
  const { from, to } = band;

  // The tiles holding a pixel that differs at all, unless so many pixels differ that one pass over the band is cheaper.
  const tilesX = Math.ceil(width / tile);
  const tilesY = Math.ceil((to - from) / tile);
  const tiles = new Uint8Array(tilesX * tilesY);
  let differing = 0;
  const limit = Math.floor((to - from) * width * sparseShare);
  let sparse = true;
  for (let y = from; y < to && sparse; y++) {
    const row = (y - band.top) * width;
    const tileRow = Math.floor((y - from) / tile) * tilesX;
    for (let i = row, end = row + width; i < end; i++) {
      if (a32[i] === b32[i]) continue;
      if (++differing > limit) {
        sparse = false;
        break;
      }
      tiles[tileRow + Math.floor((i - row) / tile)] = 1;
    }
  }

  const differenceOf = (x0: number, y0: number, w: number, h: number): Uint8ClampedArray<ArrayBuffer> => {
    const out = new Uint8ClampedArray(w * h * 4);
    const out32 = new Uint32Array(out.buffer);
    out32.fill(black);
    for (let y = 0; y < h; y++) {
      const row = (y0 + y - band.top) * width + x0;
      for (let x = 0; x < w; x++) {
        const i = row + x;
        if (a32[i] === b32[i]) continue;
        const p = i * 4;
        const o = (y * w + x) * 4;
        out[o] = Math.abs(a[p] - b[p]) * DIFFERENCE_GAIN;
        out[o + 1] = Math.abs(a[p + 1] - b[p + 1]) * DIFFERENCE_GAIN;
        out[o + 2] = Math.abs(a[p + 2] - b[p + 2]) * DIFFERENCE_GAIN;
      }
    }
    return out;
  };

  let changed = 0;
  /** Marks the covered pixels of [x0, x1) × [y0, y1) (image rows inside the band) that pixelmatch marked red in `marks`, a window at (wx, wy) of width ww in band rows. */
  const take = (marks: Uint32Array, wx: number, wy: number, ww: number, x0: number, x1: number, y0: number, y1: number) => {
    for (let y = y0; y < y1; y++) {
      const row = (y - band.top - wy) * ww - wx;
      const at = y * width;
      for (let x = x0, end = Math.min(x1, coveredWidthAt(y)); x < end; x++) {
        if (marks[row + x] === red) {
          mask[at + x] = MASK_CHANGED;
          blocks.data[Math.floor(y / MARK_BLOCK) * blocks.columns + Math.floor(x / MARK_BLOCK)] = 1;
          changed++;
        }
      }
    }
  };

  if (sparse) {
    // pixelmatch on each tile with a difference and BAND_MARGIN pixels around it: its rule reads no further, so the marks are those of the whole image.
    for (let t = 0; t < tiles.length; t++) {
      if (!tiles[t]) continue;
      const x0 = (t % tilesX) * tile;
      const x1 = Math.min(width, x0 + tile);
      const y0 = from + Math.floor(t / tilesX) * tile;
      const y1 = Math.min(to, y0 + tile);
      const wx = Math.max(0, x0 - BAND_MARGIN);
      const wy = Math.max(0, y0 - BAND_MARGIN - band.top);
      const ww = Math.min(width, x1 + BAND_MARGIN) - wx;
      const wh = Math.min(band.rows, y1 + BAND_MARGIN - band.top) - wy;
      const wa = new Uint8ClampedArray(ww * wh * 4);
      const wb = new Uint8ClampedArray(ww * wh * 4);
      for (let r = 0; r < wh; r++) {
        const at = ((wy + r) * width + wx) * 4;
        wa.set(a.subarray(at, at + ww * 4), r * ww * 4);
        wb.set(b.subarray(at, at + ww * 4), r * ww * 4);
      }
      const marks = new Uint8ClampedArray(ww * wh * 4);
      pixelmatch(wa, wb, marks, ww, wh, settings);
      take(new Uint32Array(marks.buffer), wx, wy, ww, x0, x1, y0, y1);
      difference?.(x0, y0, x1 - x0, y1 - y0, differenceOf(x0, y0, x1 - x0, y1 - y0));
    }
  } else {
    // pixelmatch marks changes red and anti-aliased pixels yellow on a transparent mask.
    const marks = new Uint8ClampedArray(width * band.rows * 4);
    pixelmatch(a, b, marks, width, band.rows, settings);
    take(new Uint32Array(marks.buffer), 0, 0, width, 0, width, from, to);
    difference?.(0, from, width, to - from, differenceOf(0, from, width, to - from));
  }
  for (let y = from; y < to; y++) {
    const coveredWidth = coveredWidthAt(y);
    if (coveredWidth < width) {
      mask.fill(MASK_UNCOVERED, y * width + coveredWidth, (y + 1) * width);
      const blockRow = Math.floor(y / MARK_BLOCK) * blocks.columns;
      blocks.data.fill(1, blockRow + Math.floor(coveredWidth / MARK_BLOCK), blockRow + blocks.columns);
      changed += width - coveredWidth;
    }
  }
  return changed;
}

/**
 * Writes the marks of `from` into `to` (both masks `width` × `height`), looking only in the
 * blocks `blocks` marks for `from`: a mark of `to` stays where `from` has none, and no page of
 * `to` is written where `from` marks nothing.
 */
export function mergeMarks(from: Uint8Array, to: Uint8Array, width: number, height: number, blocks: MarkedBlocks): void {
  for (let b = 0; b < blocks.data.length; b++) {
    if (!blocks.data[b]) continue;
    const x0 = (b % blocks.columns) * MARK_BLOCK;
    const y0 = Math.floor(b / blocks.columns) * MARK_BLOCK;
    const x1 = Math.min(width, x0 + MARK_BLOCK);
    for (let y = y0, y1 = Math.min(height, y0 + MARK_BLOCK); y < y1; y++) {
      for (let i = y * width + x0, end = y * width + x1; i < end; i++) if (from[i] !== MASK_SAME) to[i] = from[i];
    }
  }
}

/**
 * Calls `visit` for each pixel of the mask that is not MASK_SAME: only in the marked blocks when
 * they are given (`block` pixels a side, on a mask `width` wide), else skipping unmarked runs four pixels at a time.
 */
export function forEachMarked(mask: Uint8Array, visit: (index: number, mark: number) => void, within?: { width: number; blocks: MarkedBlocks; block: number }): void {
  if (within) {
    const { width, blocks, block } = within;
    const height = Math.ceil(mask.length / width);
    for (let b = 0; b < blocks.data.length; b++) {
      if (!blocks.data[b]) continue;
      const x0 = (b % blocks.columns) * block;
      const y0 = Math.floor(b / blocks.columns) * block;
      const x1 = Math.min(width, x0 + block);
      for (let y = y0, y1 = Math.min(height, y0 + block); y < y1; y++) {
        for (let i = y * width + x0, end = y * width + x1; i < end; i++) if (mask[i] !== MASK_SAME) visit(i, mask[i]);
      }
    }
    return;
  }
  const words = mask.byteOffset % 4 === 0 ? new Uint32Array(mask.buffer, mask.byteOffset, mask.length >> 2) : new Uint32Array(0);
  for (let w = 0; w < words.length; w++) {
    if (words[w] === 0) continue;
    for (let i = w * 4; i < w * 4 + 4; i++) if (mask[i] !== MASK_SAME) visit(i, mask[i]);
  }
  for (let i = words.length * 4; i < mask.length; i++) if (mask[i] !== MASK_SAME) visit(i, mask[i]);
}

/** The whole comparison of two images in memory, band by band as the worker does it. */
export function compareImages(left: RgbaImage, right: RgbaImage, options: ImageDiffOptions = DEFAULT_DIFF_OPTIONS, bandRows = BAND_ROWS, sparseShare = SPARSE_SHARE, tile = TILE): ImageDiffResult {
  const geometry = geometryOf(left, right);
  const { width, height } = geometry;
  const a = padImage(left, width, height);
  const b = padImage(right, width, height);
  const mask = new Uint8Array(width * height);
  const blocks = markedBlocksOf(width, height);
  let changedPixels = 0;
  for (const band of bandsOf(height, bandRows)) {
    const rows = { start: band.top * width * 4, end: (band.top + band.rows) * width * 4 };
    changedPixels += compareBand({ ...band, left: a.subarray(rows.start, rows.end), right: b.subarray(rows.start, rows.end) }, geometry, options, mask, undefined, sparseShare, tile, blocks);
  }
  return { width, height, changedPixels, totalPixels: width * height, mask, blocks, regions: regionsOf(mask, width, height, REGION_CELL, blocks) };
}

/** Per-pixel absolute difference, amplified so that small changes show. */
export function differenceLayer(left: RgbaImage, right: RgbaImage, width: number, height: number, sparseShare = SPARSE_SHARE): Uint8ClampedArray {
  const geometry = geometryOf(left, right);
  const a = padImage(left, width, height);
  const b = padImage(right, width, height);
  const out = new Uint8ClampedArray(width * height * 4);
  new Uint32Array(out.buffer).fill(new Uint32Array(new Uint8ClampedArray([0, 0, 0, 255]).buffer)[0]);
  const sink: DifferenceSink = (x0, y0, w, h, rgba) => {
    for (let y = 0; y < h; y++) out.set(rgba.subarray(y * w * 4, (y + 1) * w * 4), ((y0 + y) * width + x0) * 4);
  };
  compareBand({ top: 0, rows: height, from: 0, to: height, left: a, right: b }, geometry, DEFAULT_DIFF_OPTIONS, new Uint8Array(width * height), sink, sparseShare);
  return out;
}

/** The mask at a coarser scale: a cell holds every kind of mark (OR of the MASK_ values) of the pixels it covers. */
export interface MaskLevel {
  scale: number;
  width: number;
  height: number;
  data: Uint8Array;
}

/** The coarsest level the highlight view needs: a whole 8,000-pixel image in a few hundred cells. */
const COARSEST_MASK_SIDE = 256;

/** The mask halved again and again, so that a zoomed-out highlight draws only what is on screen and a lone changed pixel still shows. */
export function maskLevels(mask: Uint8Array, width: number, height: number, blocks?: MarkedBlocks): MaskLevel[] {
  const levels: MaskLevel[] = [{ scale: 1, width, height, data: mask }];
  for (let level = levels[0]; Math.max(level.width, level.height) > COARSEST_MASK_SIDE; ) {
    const w = Math.ceil(level.width / 2);
    const h = Math.ceil(level.height / 2);
    const data = new Uint8Array(w * h);
    const from = level.width;
    // A block of the full mask is this many cells of this level a side.
    const block = MARK_BLOCK / level.scale;
    forEachMarked(
      level.data,
      (i, m) => {
        const x = i % from;
        data[((i - x) / from >> 1) * w + (x >> 1)] |= m;
      },
      blocks && block >= 1 ? { width: from, blocks, block } : undefined,
    );
    level = { scale: level.scale * 2, width: w, height: h, data };
    levels.push(level);
  }
  return levels;
}

/** The highlight marks of cells [x0, x0 + w) × [y0, y0 + h) of a mask level as RGBA: changed in red, uncovered hatched grey. */
export function highlightPixels(level: MaskLevel, x0: number, y0: number, w: number, h: number): Uint8ClampedArray<ArrayBuffer> {
  const out = new Uint8ClampedArray(w * h * 4);
  for (let y = 0; y < h; y++) {
    const from = (y0 + y) * level.width + x0;
    for (let x = 0; x < w; x++) {
      const m = level.data[from + x];
      if (m === MASK_SAME) continue;
      const o = (y * w + x) * 4;
      if (m & MASK_CHANGED) {
        out[o] = 255;
        out[o + 2] = 60;
        out[o + 3] = 220;
      } else {
        const stripe = ((((x0 + x + y0 + y) * level.scale) >> 3) & 1) === 0;
        out[o] = out[o + 1] = out[o + 2] = stripe ? 120 : 200;
        out[o + 3] = 160;
      }
    }
  }
  return out;
}

/** "{n} ピクセル ({p}%)" */
export function changedPixelsText(changed: number, total: number): string {
  const percent = total === 0 ? 0 : (changed / total) * 100;
  const shown = percent === 0 || percent >= 0.01 ? percent.toFixed(2) : '<0.01';
  return `${changed.toLocaleString('ja-JP')} ピクセル (${shown}%)`;
}
