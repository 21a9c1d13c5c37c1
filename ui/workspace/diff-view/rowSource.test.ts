import { describe, expect, it, vi } from 'vitest';
import { buildDisplayModel } from './displayModel';
import { MAX_DISPLAY_CELL_CHARS, type SplitDisplayRow, type UnifiedDisplayRow } from './displayRows';
import { BoundedCache, createHighlightCache, createModelRowSource } from './rowSource';
import { resultOf } from './testRows';

const split = { layout: 'split', changesOnly: false, foldUnchanged: false, foldContext: 3 } as const;

describe('model row source', () => {
  it('computes highlights only for modified rows that are asked for, once each', () => {
    const result = resultOf('=~~=~');
    const highlighter = vi.fn((left: string, right: string) => ({ left: [[0, left.length]] as [number, number][], right: [[1, right.length]] as [number, number][] }));
    const source = createModelRowSource(buildDisplayModel(result, split), result.lines, highlighter);
    expect(highlighter).not.toHaveBeenCalled();
    const row = source.getRow(1) as SplitDisplayRow;
    expect(row.inlineRanges).toEqual({ left: [[0, 2]], right: [[1, 2]] });
    expect(source.getRow(1)).toBe(row);
    source.getRow(0);
    source.getRow(3);
    expect(highlighter).toHaveBeenCalledTimes(1);
    expect(highlighter).toHaveBeenCalledWith('L2', 'R2');
  });

  it('shares one computation between the two unified halves and across layouts', () => {
    const result = resultOf('~');
    const highlighter = vi.fn(() => ({ left: [[0, 1]] as [number, number][], right: [[0, 2]] as [number, number][] }));
    const cache = createHighlightCache();
    const unified = createModelRowSource(buildDisplayModel(result, { ...split, layout: 'unified' }), result.lines, highlighter, cache);
    expect((unified.getRow(0) as UnifiedDisplayRow).inlineRanges).toEqual([[0, 1]]);
    expect((unified.getRow(1) as UnifiedDisplayRow).inlineRanges).toEqual([[0, 2]]);
    createModelRowSource(buildDisplayModel(result, split), result.lines, highlighter, cache).getRow(0);
    expect(highlighter).toHaveBeenCalledTimes(1);
  });

  it('keeps ranges that came with the result and does not recompute them', () => {
    const result = resultOf('~');
    result.lines[0].inlineRanges = { left: [[0, 1]], right: [] };
    const highlighter = vi.fn(() => ({ left: [], right: [] }));
    const source = createModelRowSource(buildDisplayModel(result, split), result.lines, highlighter);
    expect((source.getRow(0) as SplitDisplayRow).inlineRanges).toEqual({ left: [[0, 1]], right: [] });
    expect(highlighter).not.toHaveBeenCalled();
  });

  it('computes on the full text but clips the ranges to a truncated cell', () => {
    const result = resultOf('~');
    const long = 'y'.repeat(MAX_DISPLAY_CELL_CHARS + 50);
    result.lines[0].rightContent = long;
    const highlighter = vi.fn(() => ({ left: [], right: [[MAX_DISPLAY_CELL_CHARS + 10, MAX_DISPLAY_CELL_CHARS + 20]] as [number, number][] }));
    const source = createModelRowSource(buildDisplayModel(result, split), result.lines, highlighter);
    expect((source.getRow(0) as SplitDisplayRow).inlineRanges?.right).toEqual([]);
    expect(highlighter).toHaveBeenCalledWith('L1', long);
  });

  it('shows a row without highlights when the highlighter throws', () => {
    const result = resultOf('~');
    const source = createModelRowSource(buildDisplayModel(result, split), result.lines, () => {
      throw new Error('boom');
    });
    expect((source.getRow(0) as SplitDisplayRow).inlineRanges).toEqual({ left: [], right: [] });
  });

  it('keeps rows without highlights when highlighting is off, and gives null outside the list', () => {
    const result = resultOf('~');
    const source = createModelRowSource(buildDisplayModel(result, split), result.lines, null);
    expect(source.getRow(0)).toBe(source.getRow(0));
    expect((source.getRow(0) as SplitDisplayRow).inlineRanges).toBeUndefined();
    expect(source.getRow(5)).toBeNull();
    expect(source.rowCount).toBe(1);
  });
});

describe('BoundedCache', () => {
  it('forgets the oldest entry first', () => {
    const cache = new BoundedCache<number, string>(2);
    cache.set(1, 'a');
    cache.set(2, 'b');
    cache.set(3, 'c');
    expect([cache.get(1), cache.get(2), cache.get(3), cache.size]).toEqual([undefined, 'b', 'c', 2]);
  });
});
