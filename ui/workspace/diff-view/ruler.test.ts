import { describe, expect, it } from 'vitest';
import { rowAtRulerPoint, rulerSegmentsFromBuckets, rulerSegmentsFromMarks, rulerSpan } from './ruler';

describe('ruler segments', () => {
  it('scales marks to pixels and keeps tiny changes visible as one pixel', () => {
    expect(
      rulerSegmentsFromMarks(
        [
          { startRow: 0, endRow: 10, kind: 'added' },
          { startRow: 500, endRow: 501, kind: 'removed' },
        ],
        1000,
        100,
      ),
    ).toEqual([
      { top: 0, height: 1, kind: 'added' },
      { top: 50, height: 1, kind: 'removed' },
    ]);
  });

  it('draws the strongest kind where marks share a pixel and merges equal neighbours', () => {
    const segments = rulerSegmentsFromMarks(
      [
        { startRow: 0, endRow: 3, kind: 'added' },
        { startRow: 3, endRow: 4, kind: 'modified' },
        { startRow: 4, endRow: 8, kind: 'added' },
      ],
      8,
      4,
    );
    expect(segments).toEqual([
      { top: 0, height: 1, kind: 'added' },
      { top: 1, height: 1, kind: 'modified' },
      { top: 2, height: 2, kind: 'added' },
    ]);
  });

  it('bounds the number of segments by the height, whatever the number of marks', () => {
    const marks = Array.from({ length: 50_000 }, (_, i) => ({ startRow: i * 2, endRow: i * 2 + 1, kind: 'added' as const }));
    expect(rulerSegmentsFromMarks(marks, 100_000, 300).length).toBeLessThanOrEqual(300);
  });

  it('draws non-empty buckets over their share of the height', () => {
    expect(rulerSegmentsFromBuckets([0, 3, 1, 0], 100)).toEqual([{ top: 25, height: 50, kind: 'change' }]);
    expect(rulerSegmentsFromBuckets([], 100)).toEqual([]);
  });

  it.each([
    ['a long list uses the whole ruler', 500, 1000, 500],
    ['a short list is marked where its rows are drawn', 500, 8, 160],
    ['no rows, no span', 500, 0, 0],
  ])('rulerSpan: %s', (_why, height, rows, expected) => {
    expect(rulerSpan(height, rows, 20)).toBe(expected);
  });

  it.each([
    ['top', 0, 0],
    ['middle', 50, 500],
    ['below the bottom is the last row', 120, 999],
    ['above the top is the first row', -5, 0],
  ])('rowAtRulerPoint: %s', (_why, y, expected) => {
    expect(rowAtRulerPoint(y, 100, 1000)).toBe(expected);
  });
});
