import { describe, expect, it } from 'vitest';
import {
  displayColumns,
  MAX_SCROLL_HEIGHT,
  offsetForRow,
  offsetForSpan,
  offsetsOfHeights,
  rowAtOffset,
  scrollTopFor,
  variableViewportGeometry,
  viewportGeometry,
  virtualTop,
  wrappedRowLines,
} from './viewport';

describe('viewport geometry', () => {
  it.each([
    ['top of a short list', 0, 200, 1000, { start: 0, end: 10, renderStart: 0, renderEnd: 15 }],
    ['scrolled by a fraction of a row', 30, 200, 1000, { start: 1, end: 12, renderStart: 0, renderEnd: 17 }],
    ['near the end, clamped to the row count', 19_800, 200, 1000, { start: 990, end: 1000, renderStart: 985, renderEnd: 1000 }],
    ['an empty list', 0, 200, 0, { start: 0, end: 0, renderStart: 0, renderEnd: 0 }],
    ['a viewport not laid out yet', 0, 0, 1000, { start: 0, end: 0, renderStart: 0, renderEnd: 5 }],
  ])('%s', (_why, scrollTop, height, rows, expected) => {
    expect(viewportGeometry(scrollTop, height, rows, 20, 5)).toMatchObject({ ...expected, shift: 0 });
  });

  it('caps the scroll area of very long lists and still reaches the last row', () => {
    const rows = 5_000_000; // 100,000,000 px of rows
    const viewport = 600;
    const bottom = viewportGeometry(MAX_SCROLL_HEIGHT - viewport, viewport, rows, 20, 0);
    expect(bottom.scrollHeight).toBe(MAX_SCROLL_HEIGHT);
    expect(bottom.end).toBe(rows);
    // the last row sits at the bottom of the spacer
    expect((rows - 1) * 20 + bottom.shift).toBe(MAX_SCROLL_HEIGHT - 20);
    const middle = viewportGeometry((MAX_SCROLL_HEIGHT - viewport) / 2, viewport, rows, 20, 0);
    // the first visible row is drawn at the top of the viewport
    expect(middle.start * 20 + middle.shift).toBeCloseTo((MAX_SCROLL_HEIGHT - viewport) / 2, -2);
  });

  it.each([
    ['short list', 1000],
    ['capped list', 5_000_000],
  ])('scrollTopFor inverts virtualTop (%s)', (_why, rows) => {
    for (const offset of [0, 12_345, rows * 20 - 600]) {
      expect(virtualTop(scrollTopFor(offset, 600, rows), 600, rows)).toBeCloseTo(offset, 3);
    }
  });
});

describe('offsetForRow', () => {
  it.each([
    ['start puts the row at the top', 50, 'start', 0, 1000],
    ['center puts the row in the middle', 50, 'center', 0, 1000 - 190],
    ['nearest keeps a visible row where it is', 5, 'nearest', 0, 0],
    ['nearest scrolls up to a row above', 5, 'nearest', 400, 100],
    ['nearest scrolls down just enough for a row below', 50, 'nearest', 0, 1020 - 400],
  ] as const)('%s', (_why, row, align, top, expected) => {
    expect(offsetForRow(row, align, top, 400, 20)).toBe(expected);
  });
});

describe('displayColumns', () => {
  it.each([
    ['ASCII counts one per character', 'abc', 3],
    ['a tab advances to the next tab stop', 'a\tb', 5],
    ['full-width characters count two', '全角', 4],
    ['a character outside the BMP counts two', '😀', 2],
  ])('%s', (_why, text, expected) => {
    expect(displayColumns(text, 4)).toBe(expected);
  });
});

describe('wrapped rows', () => {
  it.each([
    ['short cells are one line', [10, 0], 80, 1],
    ['the longest cell decides', [81, 200], 80, 3],
    ['exactly full is one line', [80], 80, 1],
    ['a cell too narrow for one character still counts lines', [5], 0, 5],
  ])('%s', (_why, cells, per, lines) => {
    expect(wrappedRowLines(cells, per)).toBe(lines);
  });

  it('finds rows by offset and places the viewport over rows of their own heights', () => {
    const heights = [20, 60, 20, 40];
    const offsets = offsetsOfHeights(heights.length, (i) => heights[i]);
    expect([...offsets]).toEqual([0, 20, 80, 100, 140]);
    expect([0, 19, 20, 79, 80, 139, 500].map((y) => rowAtOffset(offsets, y))).toEqual([0, 0, 1, 1, 2, 3, 3]);
    const g = variableViewportGeometry(30, 60, offsets, 1);
    expect(g).toMatchObject({ scrollHeight: 140, start: 1, end: 3, renderStart: 0, renderEnd: 4, shift: 0 });
    expect(offsetForSpan(80, 20, 'center', 0, 60)).toBe(60);
    expect(offsetForSpan(100, 40, 'nearest', 0, 60)).toBe(80);
  });

  it('maps a list taller than the scroll area proportionally, as fixed rows do', () => {
    const offsets = offsetsOfHeights(1_000_000, (i) => (i % 2 ? 40 : 20));
    const full = offsets[offsets.length - 1];
    const g = variableViewportGeometry(MAX_SCROLL_HEIGHT - 500, 500, offsets, 0);
    expect(g.scrollHeight).toBe(MAX_SCROLL_HEIGHT);
    expect(g.end).toBe(1_000_000);
    expect(offsets[g.start] + g.shift).toBeLessThanOrEqual(MAX_SCROLL_HEIGHT - 500);
    expect(full).toBe(30_000_000);
  });
});
