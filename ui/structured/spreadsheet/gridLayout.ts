// Sizes and the visible window of the virtualised grid: plain arithmetic over prefix sums.
import { rowAtOffset } from '../../workspace/diff-view';

export const DEFAULT_COLUMN_WIDTH = 96;
export const DEFAULT_ROW_HEIGHT = 24;
/** A hidden (zero-width) column or row still gets room enough to see and select its cells. */
export const MIN_COLUMN_WIDTH = 16;
export const MIN_ROW_HEIGHT = 16;
/** Rows and columns drawn beyond the visible edge, so a short scroll shows no blank strip. */
export const OVERSCAN = 3;

/** offsets[i] is where item i starts; offsets[count] is the total size. */
export function prefixSums(sizes: readonly (number | null)[], count: number, fallback: number, min: number): Float64Array {
  const offsets = new Float64Array(count + 1);
  for (let i = 0; i < count; i++) {
    const size = sizes[i];
    offsets[i + 1] = offsets[i] + (typeof size === 'number' && Number.isFinite(size) ? Math.max(min, size) : fallback);
  }
  return offsets;
}


export interface VisibleRange {
  first: number;
  /** Exclusive. */
  end: number;
}

export function visibleRange(offsets: Float64Array, scroll: number, viewport: number, overscan = OVERSCAN): VisibleRange {
  const count = offsets.length - 1;
  if (count <= 0) return { first: 0, end: 0 };
  const first = Math.max(0, rowAtOffset(offsets, scroll) - overscan);
  const end = Math.min(count, rowAtOffset(offsets, scroll + Math.max(0, viewport)) + 1 + overscan);
  return { first, end };
}

/** The scroll offset that brings [start, end) into a viewport, or the current one when it is in view. */
export function scrollToShow(current: number, viewport: number, start: number, end: number): number {
  if (start >= current && end <= current + viewport) return current;
  // Centred, so the cells around a change are in view too.
  return Math.max(0, Math.round(start - Math.max(0, viewport - (end - start)) / 2));
}
