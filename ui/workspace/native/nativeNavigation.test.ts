import { describe, expect, it } from 'vitest';
import type { RowType } from '../../diff_engine';
import type { DisplayRow } from '../diff-view/displayRows';
import { locateChange, MAX_CHANGE_RUN_SCAN_ROWS, type ChangeNavigationSource } from './nativeNavigation';

const PAGE = 400;

/** A session written as one letter per row: e equal, a added, r removed, m modified. */
function session(kinds: string, listed?: number[]) {
  const rows = [...kinds].map((k): RowType => ({ e: 'equal', a: 'added', r: 'removed', m: 'modified' })[k] as RowType);
  const changes = listed ?? rows.flatMap((k, i) => (k === 'equal' ? [] : [i]));
  const loaded = new Set<number>();
  const finds: Array<[number | null, string]> = [];
  const source: ChangeNavigationSource = {
    rowCount: rows.length,
    async findChange(from, direction) {
      finds.push([from, direction]);
      if (changes.length === 0) return null;
      if (from === null) return direction === 'next' ? changes[0] : changes[changes.length - 1];
      const hit = direction === 'next' ? changes.find((c) => c > from) : [...changes].reverse().find((c) => c < from);
      return hit ?? null;
    },
    rowAt: (i) =>
      loaded.has(Math.floor(i / PAGE))
        ? ({ layout: 'split', kind: rows[i], sourceIndex: i, leftLineNo: null, rightLineNo: null, leftContent: '', rightContent: '', leftNoNewlineAtEof: false, rightNoNewlineAtEof: false } as DisplayRow)
        : null,
    async loadRowAt(i) {
      loaded.add(Math.floor(i / PAGE));
    },
  };
  return { source, finds };
}

const block = (startRow: number, endRow: number) => ({ startRow, endRow });
/** Changes at rows 0, 41 and 82. */
const SPREAD = `a${'e'.repeat(40)}a${'e'.repeat(40)}a`;
const top = (start: number) => ({ start, end: start + 30 });

describe('next and previous change', () => {
  it.each([
    ['next from the top of a fresh view finds the first run', 'eeaaaeerre', null, top(0), 'next', block(2, 5)],
    ['next from a run in view skips the rest of that run', 'eeaaaeerre', block(2, 5), top(0), 'next', block(7, 9)],
    ['next after the last run is nothing', 'eeaaaeerre', block(7, 9), top(0), 'next', null],
    ['previous from a run finds the whole run before it', 'eeaaaeerre', block(7, 9), top(0), 'previous', block(2, 5)],
    ['previous from the first run is nothing', 'eeaaaeerre', block(2, 5), top(0), 'previous', null],
    ['previous at the very top is nothing', 'aaee', null, top(0), 'previous', null],
    ['next from the viewport top when the current run scrolled away', SPREAD, block(0, 1), top(50), 'next', block(82, 83)],
    ['previous from the viewport top when the current run scrolled away', SPREAD, block(82, 83), top(10), 'previous', block(0, 1)],
    ['no changes at all', 'eeee', null, top(0), 'next', null],
  ] as const)('%s', async (_label, kinds, current, visible, direction, expected) => {
    const { source } = session(kinds);
    expect(await locateChange(source, current, visible, direction)).toEqual(expected);
  });

  it('in one column a modified pair is listed by its removed half; previous still takes the added half', async () => {
    // unified rows: e, r(m), a(m), e, a ; the change list names 1 and 4
    const { source } = session('erae' + 'a', [1, 4]);
    expect(await locateChange(source, block(4, 5), top(0), 'previous')).toEqual(block(1, 3));
    expect(await locateChange(source, null, top(0), 'next')).toEqual(block(1, 3));
  });

  it('walks a run longer than the scan bound in steps, loading the pages it crosses', async () => {
    const run = MAX_CHANGE_RUN_SCAN_ROWS * 2 + 100;
    const { source, finds } = session('e' + 'a'.repeat(run) + 'e');
    const first = await locateChange(source, null, top(0), 'next');
    expect(first).toEqual(block(1, 2 + MAX_CHANGE_RUN_SCAN_ROWS));
    const second = await locateChange(source, first, top(1), 'next');
    expect(second).toEqual(block(2 + MAX_CHANGE_RUN_SCAN_ROWS, 3 + 2 * MAX_CHANGE_RUN_SCAN_ROWS));
    expect(finds).toEqual([
      [null, 'next'],
      [1 + MAX_CHANGE_RUN_SCAN_ROWS, 'next'],
    ]);
  });
});
