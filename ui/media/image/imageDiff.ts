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
  for (let y = 0; y < height; y++) {
    const row = Math.floor(y / cell) * cols;
    for (let x = 0; x < width; x++) if (mask[y * width + x] !== MASK_SAME) counts[row + Math.floor(x / cell)]++;
  }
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

export function compareImages(left: RgbaImage, right: RgbaImage, options: ImageDiffOptions = DEFAULT_DIFF_OPTIONS): ImageDiffResult {
  const width = Math.max(left.width, right.width);
  const height = Math.max(left.height, right.height);
  const a = padImage(left, width, height);
  const b = padImage(right, width, height);
  // pixelmatch marks changes red and anti-aliased pixels yellow on a transparent mask.
  const marks = new Uint8ClampedArray(width * height * 4);
  pixelmatch(a, b, marks, width, height, {
    threshold: Math.min(1, Math.max(0, options.tolerance)),
    includeAA: options.includeAntiAliasing,
    diffMask: true,
    diffColor: [255, 0, 0],
    aaColor: [255, 255, 0],
  });
  const mask = new Uint8Array(width * height);
  let changedPixels = 0;
  for (let y = 0; y < height; y++) {
    const inLeft = y < left.height;
    const inRight = y < right.height;
    for (let x = 0; x < width; x++) {
      const i = y * width + x;
      const covered = inLeft && inRight && x < left.width && x < right.width;
      if (!covered) {
        mask[i] = MASK_UNCOVERED;
        changedPixels++;
      } else if (marks[i * 4 + 3] !== 0 && marks[i * 4 + 1] === 0) {
        mask[i] = MASK_CHANGED;
        changedPixels++;
      }
    }
  }
  return { width, height, changedPixels, totalPixels: width * height, mask, regions: regionsOf(mask, width, height) };
}

/** Per-pixel absolute difference, amplified so that small changes show. */
export function differenceLayer(left: RgbaImage, right: RgbaImage, width: number, height: number, gain = 4): Uint8ClampedArray {
  const a = padImage(left, width, height);
  const b = padImage(right, width, height);
  const out = new Uint8ClampedArray(width * height * 4);
  for (let i = 0; i < out.length; i += 4) {
    out[i] = Math.abs(a[i] - b[i]) * gain;
    out[i + 1] = Math.abs(a[i + 1] - b[i + 1]) * gain;
    out[i + 2] = Math.abs(a[i + 2] - b[i + 2]) * gain;
    out[i + 3] = 255;
  }
  return out;
}

/** Changed pixels in red and uncovered ones hatched grey, over nothing: laid over the left image. */
export function highlightLayer(result: ImageDiffResult): Uint8ClampedArray {
  const out = new Uint8ClampedArray(result.width * result.height * 4);
  const { mask, width } = result;
  for (let i = 0; i < mask.length; i++) {
    if (mask[i] === MASK_CHANGED) {
      out[i * 4] = 255;
      out[i * 4 + 1] = 0;
      out[i * 4 + 2] = 60;
      out[i * 4 + 3] = 220;
    } else if (mask[i] === MASK_UNCOVERED) {
      const x = i % width;
      const y = (i - x) / width;
      const stripe = ((x + y) & 8) === 0;
      out[i * 4] = out[i * 4 + 1] = out[i * 4 + 2] = stripe ? 120 : 200;
      out[i * 4 + 3] = 160;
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
