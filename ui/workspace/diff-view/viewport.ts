// Geometry of the virtualised row viewport, kept apart from the DOM so it can be tested.

/** Height of every row in pixels; the stylesheet uses the same value. */
export const ROW_HEIGHT = 20;
/** Rows rendered above and below the visible ones so fast scrolling does not show gaps. */
export const OVERSCAN_ROWS = 12;
/**
 * Tallest scroll area the viewport creates. Browsers stop laying out elements somewhere above
 * 16 million pixels, so longer row lists map the scroll position proportionally.
 */
export const MAX_SCROLL_HEIGHT = 8_000_000;

export interface ViewportGeometry {
  /** Height of the scrolling spacer element. */
  scrollHeight: number;
  /** Visible rows [start, end). */
  start: number;
  end: number;
  /** Rendered rows [renderStart, renderEnd), the visible ones plus overscan. */
  renderStart: number;
  renderEnd: number;
  /** Offset to add to `row * rowHeight` to place a row inside the spacer. */
  shift: number;
}

export function contentHeight(rowCount: number, rowHeight = ROW_HEIGHT): number {
  return rowCount * rowHeight;
}

export function spacerHeight(rowCount: number, rowHeight = ROW_HEIGHT): number {
  return Math.min(contentHeight(rowCount, rowHeight), MAX_SCROLL_HEIGHT);
}

/** Virtual pixel offset (in the full row list) that a scroll position shows at the top. */
export function virtualTop(scrollTop: number, viewportHeight: number, rowCount: number, rowHeight = ROW_HEIGHT): number {
  const full = contentHeight(rowCount, rowHeight);
  const spacer = spacerHeight(rowCount, rowHeight);
  const maxScroll = Math.max(0, spacer - viewportHeight);
  const top = Math.min(Math.max(0, scrollTop), maxScroll);
  if (full === spacer || maxScroll === 0) return top;
  return (top / maxScroll) * Math.max(0, full - viewportHeight);
}

/** Scroll position that puts virtual offset `offset` at the top of the viewport. */
export function scrollTopFor(offset: number, viewportHeight: number, rowCount: number, rowHeight = ROW_HEIGHT): number {
  const full = contentHeight(rowCount, rowHeight);
  const spacer = spacerHeight(rowCount, rowHeight);
  const maxVirtual = Math.max(0, full - viewportHeight);
  const clamped = Math.min(Math.max(0, offset), maxVirtual);
  if (full === spacer || maxVirtual === 0) return clamped;
  return (clamped / maxVirtual) * Math.max(0, spacer - viewportHeight);
}

export function viewportGeometry(
  scrollTop: number,
  viewportHeight: number,
  rowCount: number,
  rowHeight = ROW_HEIGHT,
  overscan = OVERSCAN_ROWS,
): ViewportGeometry {
  const scrollHeight = spacerHeight(rowCount, rowHeight);
  const top = virtualTop(scrollTop, viewportHeight, rowCount, rowHeight);
  const start = Math.min(rowCount, Math.floor(top / rowHeight));
  const end = Math.min(rowCount, Math.ceil((top + Math.max(0, viewportHeight)) / rowHeight));
  const clampedScroll = Math.min(Math.max(0, scrollTop), Math.max(0, scrollHeight - viewportHeight));
  return {
    scrollHeight,
    start,
    end,
    renderStart: Math.max(0, start - overscan),
    renderEnd: Math.min(rowCount, end + overscan),
    shift: clampedScroll - top,
  };
}

export type ScrollAlign = 'start' | 'center' | 'nearest';

/** Virtual offset to scroll to so that `row` is shown with the given alignment. */
export function offsetForRow(
  row: number,
  align: ScrollAlign,
  currentTop: number,
  viewportHeight: number,
  rowHeight = ROW_HEIGHT,
): number {
  const rowTop = row * rowHeight;
  if (align === 'start') return rowTop;
  if (align === 'center') return rowTop - (viewportHeight - rowHeight) / 2;
  if (rowTop < currentTop) return rowTop;
  if (rowTop + rowHeight > currentTop + viewportHeight) return rowTop + rowHeight - viewportHeight;
  return currentTop;
}

/** Terminal columns a cell occupies, for sizing the horizontal scroll range. */
export function displayColumns(text: string, tabSize: number): number {
  let cols = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 9) cols += tabSize - (cols % tabSize);
    else if (c >= 0xdc00 && c <= 0xdfff) continue;
    else if (isWide(c)) cols += 2;
    else cols += 1;
  }
  return cols;
}

function isWide(c: number): boolean {
  return (
    (c >= 0x1100 && c <= 0x115f) ||
    (c >= 0x2e80 && c <= 0xa4cf) ||
    (c >= 0xac00 && c <= 0xd7a3) ||
    (c >= 0xd800 && c <= 0xdbff) ||
    (c >= 0xf900 && c <= 0xfaff) ||
    (c >= 0xfe30 && c <= 0xfe4f) ||
    (c >= 0xff00 && c <= 0xff60) ||
    (c >= 0xffe0 && c <= 0xffe6)
  );
}

/**
 * Wrapped rows: a row is as many lines high as its longest cell needs at `columns` per line.
 * Offsets hold the top of every row and, last, the total height.
 */
export function wrappedRowLines(cellColumns: readonly number[], columnsPerLine: number): number {
  const per = Math.max(1, Math.floor(columnsPerLine));
  let lines = 1;
  for (const cols of cellColumns) lines = Math.max(lines, Math.ceil(cols / per));
  return lines;
}

export function offsetsOfHeights(count: number, heightOf: (index: number) => number): Float64Array {
  const offsets = new Float64Array(count + 1);
  for (let i = 0; i < count; i++) offsets[i + 1] = offsets[i] + heightOf(i);
  return offsets;
}

/** The row whose span holds virtual offset `y` (the last row for offsets past the end). */
export function rowAtOffset(offsets: Float64Array, y: number): number {
  const count = offsets.length - 1;
  if (count <= 0) return 0;
  let lo = 0;
  let hi = count - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (offsets[mid] <= y) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/** viewportGeometry for rows of their own heights. */
export function variableViewportGeometry(scrollTop: number, viewportHeight: number, offsets: Float64Array, overscan = OVERSCAN_ROWS): ViewportGeometry {
  const count = offsets.length - 1;
  const full = offsets[count];
  // The proportional mapping of tall lists works on pixels: one "row" of one pixel each.
  const scrollHeight = spacerHeight(full, 1);
  const top = virtualTop(scrollTop, viewportHeight, full, 1);
  const start = count === 0 ? 0 : rowAtOffset(offsets, top);
  const end = count === 0 ? 0 : Math.min(count, rowAtOffset(offsets, top + Math.max(0, viewportHeight) - 0.5) + 1);
  const clampedScroll = Math.min(Math.max(0, scrollTop), Math.max(0, scrollHeight - viewportHeight));
  return { scrollHeight, start, end, renderStart: Math.max(0, start - overscan), renderEnd: Math.min(count, end + overscan), shift: clampedScroll - top };
}

/** offsetForRow for a row at `rowTop` that is `rowHeight` high. */
export function offsetForSpan(rowTop: number, rowHeight: number, align: ScrollAlign, currentTop: number, viewportHeight: number): number {
  if (align === 'start') return rowTop;
  if (align === 'center') return rowTop - (viewportHeight - rowHeight) / 2;
  if (rowTop < currentTop) return rowTop;
  if (rowTop + rowHeight > currentTop + viewportHeight) return rowTop + rowHeight - viewportHeight;
  return currentTop;
}
