// Benchmark of the navigator's work on the first F7 in a sheet of 266,000 changed cells, run only
// with VELMARIS_BENCH=1:
//   cd ui && VELMARIS_BENCH=1 npx vitest run workspace/navigator/bench
// What the panel does when the selected cell becomes the active item: find the sheet above it,
// open it, count the rows, find the cell's row and make a screen of rows around it. Once with the
// cells as leaves (made only when drawn), and once the way a list of every cell costs (the sheet's
// `children`, made on first read), on the same comparison in the same run.
import { describe, expect, it } from 'vitest';
import { compareWorkbooks } from '../../../structured/spreadsheet/excelDiff';
import { cellNodeId, navigatorNodes } from '../../../structured/spreadsheet/sheetView';
import type { NavigatorItem } from '../../viewers';
import { revealedIn, RowProjection } from '../navigatorRows';

const ROWS = 13_300;
const COLS = 20;
const SCREEN_ROWS = 40;
const RUNS = 5;
/** The longest the page may be held by one task. */
const PAUSE_BUDGET_MS = 50;

function median(times: number[]): number {
  const sorted = [...times].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** The sheet's node with its cells only as `children` (a getter: the copy must not read it). */
function withoutLeaves(node: NavigatorItem): NavigatorItem {
  const { leaves: _, ...rest } = Object.getOwnPropertyDescriptors(node);
  return Object.defineProperties({}, rest) as NavigatorItem;
}

/** The first F7's work in the panel, from a fresh result; returns the active cell's row. */
function firstStep(items: readonly NavigatorItem[], activeId: string): number {
  const expansion = revealedIn(items, new Map(), activeId);
  const rows = new RowProjection(items, expansion);
  const at = rows.indexOf(activeId);
  for (let i = Math.max(0, at - SCREEN_ROWS / 2); i < Math.min(rows.count, at + SCREEN_ROWS / 2); i++) rows.rowAt(i);
  return at;
}

describe.skipIf(!process.env.VELMARIS_BENCH)('navigator benchmark: the first changed cell of a large sheet', () => {
  it('266,000 changed cells: leaves against every cell made', () => {
    const left = Array.from({ length: ROWS }, (_, r) => Array.from({ length: COLS }, (_, c) => `${r}-${c}`));
    const right = left.map((row) => row.map((text) => `${text}'`));
    const record = (rows: string[][]) => ({ v: 2 as const, sheets: [{ name: 'Sheet1', rows, merges: [] }] });
    const diff = compareWorkbooks(record(left), record(right));
    const active = cellNodeId('Sheet1', 0, 0);
    const leaves: number[] = [];
    const everyCell: number[] = [];
    for (let run = 0; run < RUNS; run++) {
      // A fresh result each run, as each comparison publishes one; the two ways alternate.
      const withLeaves = navigatorNodes(diff);
      let started = performance.now();
      expect(firstStep(withLeaves, active)).toBe(1);
      leaves.push(performance.now() - started);
      const withChildren = navigatorNodes(diff).map(withoutLeaves);
      started = performance.now();
      expect(firstStep(withChildren, active)).toBe(1);
      everyCell.push(performance.now() - started);
    }
    const [a, b] = [median(leaves), median(everyCell)];
    console.log(
      [
        `navigator, first F7 in a sheet of ${(ROWS * COLS).toLocaleString('en-US')} changed cells (Node, median of ${RUNS}):`,
        `  cells as leaves ${a.toFixed(1)} ms (budget ${PAUSE_BUDGET_MS} ms, ratio ${(a / PAUSE_BUDGET_MS).toFixed(2)})`,
        `  every cell made ${b.toFixed(1)} ms; ratio ${(a / b).toFixed(3)}`,
      ].join('\n'),
    );
  });
});
