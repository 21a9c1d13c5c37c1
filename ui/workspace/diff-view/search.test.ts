import { describe, expect, it } from 'vitest';
import { findRanges, MAX_SEARCH_ROWS, nextMatch, searchRows } from './search';
import { linesOf } from './testRows';

describe('findRanges', () => {
  it.each([
    ['every occurrence, not overlapping', 'abcabcab', 'ab', [[0, 2], [3, 5], [6, 8]]],
    ['case is ignored', '営業 Time TIME', 'time', [[3, 7], [8, 12]]],
    ['an empty query finds nothing', 'abc', '', []],
    ['a query longer than the text', 'ab', 'abc', []],
    ['text whose lower case changes length is searched as it is', 'İstanbul istanbul', 'istanbul', [[9, 17]]],
  ])('%s', (_why, text, query, expected) => {
    expect(findRanges(text, query)).toEqual(expected);
  });
});

describe('searchRows', () => {
  const lines = linesOf('=~-+=');
  it('finds rows by either side and keeps to changed rows in the changes-only view', () => {
    // contents: L1|L1, L2|R2, L3|-, -|R3, L4|L4
    expect(searchRows(lines, 'r', false).rows).toEqual([1, 3]);
    expect(searchRows(lines, 'l', false).rows).toEqual([0, 1, 2, 4]);
    expect(searchRows(lines, 'l', true).rows).toEqual([1, 2]);
  });

  it('stops collecting at the limit and says so', () => {
    const many = linesOf('='.repeat(MAX_SEARCH_ROWS + 5));
    const found = searchRows(many, 'l', false);
    expect(found.rows).toHaveLength(MAX_SEARCH_ROWS);
    expect(found.capped).toBe(true);
  });
});

describe('nextMatch', () => {
  const rows = [3, 10, 42];
  it.each([
    ['next after a row before all', -1, 'next', 0],
    ['next skips the row it starts from', 10, 'next', 2],
    ['next wraps around after the last', 42, 'next', 0],
    ['previous before a row', 40, 'previous', 1],
    ['previous wraps around before the first', 3, 'previous', 2],
  ] as const)('%s', (_why, from, direction, expected) => {
    expect(nextMatch(rows, from, direction)).toBe(expected);
  });

  it('has nothing to offer without matches', () => {
    expect(nextMatch([], 0, 'next')).toBe(-1);
  });
});
