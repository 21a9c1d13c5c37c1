import { describe, expect, it } from 'vitest';
import type { NativeChangeRun } from './nativeEngine';
import { locateChangeRun, type CurrentRun } from './nativeNavigation';

/** The backend's answer over runs given as [start, end) pairs. */
function runs(list: Array<[number, number]>) {
  const asked: Array<[number | null, string]> = [];
  const find = async (from: number | null, direction: string): Promise<NativeChangeRun | null> => {
    asked.push([from, direction]);
    const all = list.map(([startIndex, endIndex], ordinal) => ({ ordinal, startIndex, endIndex }));
    if (all.length === 0) return null;
    if (from === null) return direction === 'next' ? all[0] : all[all.length - 1];
    return (direction === 'next' ? all.find((r) => r.startIndex > from) : [...all].reverse().find((r) => r.startIndex < from)) ?? null;
  };
  return { find, asked };
}

const RUNS: Array<[number, number]> = [
  [2, 5],
  [7, 9],
  [82, 83],
];
const at = (ordinal: number): CurrentRun => ({ block: { startRow: RUNS[ordinal][0], endRow: RUNS[ordinal][1] }, ordinal });
const top = (start: number) => ({ start, end: start + 30 });

describe('next and previous change run', () => {
  it.each([
    ['next from the top of a fresh view is the first run', null, top(0), 'next', 0, null],
    ['next from a run in view goes past the whole run', at(0), top(0), 'next', 1, 4],
    ['next after the last run is nothing', at(2), top(70), 'next', null, 82],
    ['previous from a run in view is the run before it', at(1), top(0), 'previous', 0, 7],
    ['previous from the first run is nothing', at(0), top(0), 'previous', null, 2],
    ['previous at the very top asks nothing', null, top(0), 'previous', null, undefined],
    ['next from the viewport top once the current run scrolled away', at(0), top(50), 'next', 2, 49],
    ['previous from the viewport top once the current run scrolled away', at(2), top(10), 'previous', 1, 10],
  ] as const)('%s', async (_label, current, visible, direction, ordinal, from) => {
    const { find, asked } = runs(RUNS);
    const found = await locateChangeRun(find, current, visible, direction);
    expect(found).toEqual(ordinal === null ? null : at(ordinal));
    expect(asked).toEqual(from === undefined ? [] : [[from, direction]]);
  });
});
