// Overview ruler geometry: change marks reduced to at most one segment per pixel.
import type { MarkKind, RulerMark } from './displayRows';

export type RulerKind = MarkKind | 'change';

export interface RulerSegment {
  top: number;
  height: number;
  kind: RulerKind;
}

/** Marks of one kind on the same pixel are drawn once; a modification outranks a removal and an addition. */
const KIND_PRIORITY: Record<RulerKind, number> = { change: 1, added: 2, removed: 3, modified: 4 };
const KIND_BY_PRIORITY: RulerKind[] = ['change', 'change', 'added', 'removed', 'modified'];

function mergePixels(pixels: Uint8Array): RulerSegment[] {
  const segments: RulerSegment[] = [];
  let y = 0;
  while (y < pixels.length) {
    const p = pixels[y];
    if (p === 0) {
      y++;
      continue;
    }
    let end = y + 1;
    while (end < pixels.length && pixels[end] === p) end++;
    segments.push({ top: y, height: end - y, kind: KIND_BY_PRIORITY[p] });
    y = end;
  }
  return segments;
}

/** Segments in pixels for marks over `rowCount` rows on a ruler `height` pixels tall. */
export function rulerSegmentsFromMarks(marks: readonly RulerMark[], rowCount: number, height: number): RulerSegment[] {
  const h = Math.floor(height);
  if (rowCount <= 0 || h <= 0) return [];
  const pixels = new Uint8Array(h);
  for (const mark of marks) {
    const top = Math.min(h - 1, Math.floor((mark.startRow / rowCount) * h));
    const bottom = Math.min(h, Math.max(top + 1, Math.ceil((mark.endRow / rowCount) * h)));
    const p = KIND_PRIORITY[mark.kind];
    for (let y = top; y < bottom; y++) if (pixels[y] < p) pixels[y] = p;
  }
  return mergePixels(pixels);
}

/**
 * Segments for change counts per bucket, bucket i covering rows [i·T/B, (i+1)·T/B) of T rows;
 * this is how the large-text engine summarises where its changes are.
 */
export function rulerSegmentsFromBuckets(buckets: readonly number[], height: number): RulerSegment[] {
  const h = Math.floor(height);
  const b = buckets.length;
  if (b === 0 || h <= 0) return [];
  const pixels = new Uint8Array(h);
  for (let i = 0; i < b; i++) {
    if (!(buckets[i] > 0)) continue;
    const top = Math.min(h - 1, Math.floor((i / b) * h));
    const bottom = Math.min(h, Math.max(top + 1, Math.ceil(((i + 1) / b) * h)));
    for (let y = top; y < bottom; y++) pixels[y] = KIND_PRIORITY.change;
  }
  return mergePixels(pixels);
}

/** Row under a point of the ruler. */
export function rowAtRulerPoint(y: number, height: number, rowCount: number): number {
  if (rowCount <= 0 || height <= 0) return 0;
  return Math.max(0, Math.min(rowCount - 1, Math.floor((y / height) * rowCount)));
}

/** Pixels of the ruler that stand for the rows: all of it, or less when the rows are shorter. */
export function rulerSpan(height: number, rowCount: number, rowHeight: number): number {
  return Math.min(height, rowCount * rowHeight);
}
