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

export interface ImageDiffResult {
  width: number;
  height: number;
  changedPixels: number;
  totalPixels: number;
  /** One byte a pixel: MASK_SAME, MASK_CHANGED or MASK_UNCOVERED. */
  mask: Uint8Array;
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
export function regionsOf(mask: Uint8Array, width: number, height: number, cell = REGION_CELL): ChangedRegion[] {
  const cols = Math.ceil(width / cell);
  const rows = Math.ceil(height / cell);
  const counts = new Uint32Array(cols * rows);
  forEachMarked(mask, (i) => {
    const x = i % width;
    counts[Math.floor((i - x) / width / cell) * cols + Math.floor(x / cell)]++;
  });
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
/** Above this share of differing pixels in a band, pixelmatch goes over the whole band rather than around each one. */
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

/**
 * Marks rows [from, to) of `mask` and counts their changed pixels; writes the amplified absolute
 * difference of those rows into `difference` (their RGBA, starting at row `from`) when given.
 */
export function compareBand(band: Band, geometry: ImageGeometry, options: ImageDiffOptions, mask: Uint8Array, difference?: Uint8ClampedArray, sparseShare = SPARSE_SHARE): number {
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
  const coveredWidthAt = (y: number) => (y < left.height && y < right.height ? Math.min(left.width, right.width) : 0);

  // The covered pixels that differ at all, unless there are so many that one pass over the band is cheaper.
  const limit = Math.floor((band.to - band.from) * width * sparseShare);
  let differing: number[] | null = [];
  for (let y = band.from; y < band.to && differing; y++) {
    const row = (y - band.top) * width;
    for (let i = row, end = row + coveredWidthAt(y); i < end; i++) {
      if (a32[i] === b32[i]) continue;
      if (differing.length >= limit) {
        differing = null;
        break;
      }
      differing.push(i);
    }
  }

  let changed = 0;
  if (differing) {
    // pixelmatch on the few pixels around each difference: its rule reads BAND_MARGIN pixels around, so the mark is the same as over the whole image.
    const side = 2 * BAND_MARGIN + 1;
    const wa = new Uint8ClampedArray(side * side * 4);
    const wb = new Uint8ClampedArray(side * side * 4);
    const wm = new Uint8ClampedArray(side * side * 4);
    for (const i of differing) {
      const x = i % width;
      const y = (i - x) / width;
      const x0 = Math.max(0, x - BAND_MARGIN);
      const x1 = Math.min(width, x + BAND_MARGIN + 1);
      const y0 = Math.max(0, y - BAND_MARGIN);
      const y1 = Math.min(band.rows, y + BAND_MARGIN + 1);
      const ww = x1 - x0;
      const wh = y1 - y0;
      for (let r = 0; r < wh; r++) {
        const from = ((y0 + r) * width + x0) * 4;
        wa.set(a.subarray(from, from + ww * 4), r * ww * 4);
        wb.set(b.subarray(from, from + ww * 4), r * ww * 4);
      }
      const n = ww * wh * 4;
      wm.fill(0, 0, n);
      pixelmatch(wa.subarray(0, n), wb.subarray(0, n), wm.subarray(0, n), ww, wh, settings);
      const centre = ((y - y0) * ww + (x - x0)) * 4;
      if (wm[centre + 3] !== 0 && wm[centre + 1] === 0) {
        mask[(band.top + y) * width + x] = MASK_CHANGED;
        changed++;
      }
    }
  } else {
    // pixelmatch marks changes red and anti-aliased pixels yellow on a transparent mask.
    const marks = new Uint8ClampedArray(width * band.rows * 4);
    pixelmatch(a, b, marks, width, band.rows, settings);
    const marks32 = new Uint32Array(marks.buffer, marks.byteOffset, marks.length >> 2);
    const red = new Uint32Array(new Uint8ClampedArray([255, 0, 0, 255]).buffer)[0];
    for (let y = band.from; y < band.to; y++) {
      const row = (y - band.top) * width;
      const at = y * width;
      for (let x = 0, end = coveredWidthAt(y); x < end; x++) {
        if (marks32[row + x] === red) {
          mask[at + x] = MASK_CHANGED;
          changed++;
        }
      }
    }
  }
  for (let y = band.from; y < band.to; y++) {
    const coveredWidth = coveredWidthAt(y);
    if (coveredWidth < width) {
      mask.fill(MASK_UNCOVERED, y * width + coveredWidth, (y + 1) * width);
      changed += width - coveredWidth;
    }
  }

  if (difference) {
    const out32 = new Uint32Array(difference.buffer, difference.byteOffset, difference.length >> 2);
    const black = new Uint32Array(new Uint8ClampedArray([0, 0, 0, 255]).buffer)[0];
    const shift = (band.from - band.top) * width;
    const setPixel = (i: number) => {
      const p = i * 4;
      const o = (i - shift) * 4;
      difference[o] = Math.abs(a[p] - b[p]) * DIFFERENCE_GAIN;
      difference[o + 1] = Math.abs(a[p + 1] - b[p + 1]) * DIFFERENCE_GAIN;
      difference[o + 2] = Math.abs(a[p + 2] - b[p + 2]) * DIFFERENCE_GAIN;
      difference[o + 3] = 255;
    };
    out32.fill(black);
    if (differing) {
      for (const i of differing) setPixel(i);
      // Where one side only covers, the difference is against transparency.
      for (let y = band.from; y < band.to; y++) {
        const row = (y - band.top) * width;
        for (let i = row + coveredWidthAt(y), end = row + width; i < end; i++) if (a32[i] !== b32[i]) setPixel(i);
      }
    } else {
      for (let i = shift, end = shift + (band.to - band.from) * width; i < end; i++) if (a32[i] !== b32[i]) setPixel(i);
    }
  }
  return changed;
}

/** Calls `visit` for each pixel of the mask that is not MASK_SAME, skipping unmarked runs four pixels at a time. */
export function forEachMarked(mask: Uint8Array, visit: (index: number, mark: number) => void): void {
  const words = mask.byteOffset % 4 === 0 ? new Uint32Array(mask.buffer, mask.byteOffset, mask.length >> 2) : new Uint32Array(0);
  for (let w = 0; w < words.length; w++) {
    if (words[w] === 0) continue;
    for (let i = w * 4; i < w * 4 + 4; i++) if (mask[i] !== MASK_SAME) visit(i, mask[i]);
  }
  for (let i = words.length * 4; i < mask.length; i++) if (mask[i] !== MASK_SAME) visit(i, mask[i]);
}

/** The whole comparison of two images in memory, band by band as the worker does it. */
export function compareImages(left: RgbaImage, right: RgbaImage, options: ImageDiffOptions = DEFAULT_DIFF_OPTIONS, bandRows = BAND_ROWS, sparseShare = SPARSE_SHARE): ImageDiffResult {
  const geometry = geometryOf(left, right);
  const { width, height } = geometry;
  const a = padImage(left, width, height);
  const b = padImage(right, width, height);
  const mask = new Uint8Array(width * height);
  let changedPixels = 0;
  for (const band of bandsOf(height, bandRows)) {
    const rows = { start: band.top * width * 4, end: (band.top + band.rows) * width * 4 };
    changedPixels += compareBand({ ...band, left: a.subarray(rows.start, rows.end), right: b.subarray(rows.start, rows.end) }, geometry, options, mask, undefined, sparseShare);
  }
  return { width, height, changedPixels, totalPixels: width * height, mask, regions: regionsOf(mask, width, height) };
}

/** Per-pixel absolute difference, amplified so that small changes show. */
export function differenceLayer(left: RgbaImage, right: RgbaImage, width: number, height: number): Uint8ClampedArray {
  const geometry = geometryOf(left, right);
  const a = padImage(left, width, height);
  const b = padImage(right, width, height);
  const out = new Uint8ClampedArray(width * height * 4);
  compareBand({ top: 0, rows: height, from: 0, to: height, left: a, right: b }, geometry, DEFAULT_DIFF_OPTIONS, new Uint8Array(width * height), out);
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
export function maskLevels(mask: Uint8Array, width: number, height: number): MaskLevel[] {
  const levels: MaskLevel[] = [{ scale: 1, width, height, data: mask }];
  for (let level = levels[0]; Math.max(level.width, level.height) > COARSEST_MASK_SIDE; ) {
    const w = Math.ceil(level.width / 2);
    const h = Math.ceil(level.height / 2);
    const data = new Uint8Array(w * h);
    const from = level.width;
    forEachMarked(level.data, (i, m) => {
      const x = i % from;
      data[((i - x) / from >> 1) * w + (x >> 1)] |= m;
    });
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
