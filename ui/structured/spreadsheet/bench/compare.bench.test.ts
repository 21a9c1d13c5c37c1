// Benchmark of the comparison step, run only with VELMARIS_BENCH=1:
//   cd ui && VELMARIS_BENCH=1 npx vitest run structured/spreadsheet/bench
// Two records of 25,000 rows × 20 columns (500,000 cells, the limit) with 10 inserted rows
// and 200 edited cells. Times the reading of both records, the positional comparison and
// the aligned ones, against the budgets and against daff (a table diff library) on the same rows.
import daff from 'daff';
import { describe, expect, it } from 'vitest';
import { compareWorkbooks, type AlignmentMode } from '../excelDiff';
import { readWorkbookRecord, serialiseWorkbookRecord, type WorkbookRecord } from '../recordText';
import { editedCopy, generateRows } from './generate';

const ROWS = 25_000;
const COLS = 20;
const RUNS = 5;
const BUDGET_MS = { positional: 100, aligned: 300 };

function median(times: number[]): number {
  const sorted = [...times].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function timed(runs: number, action: () => void): number {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const started = performance.now();
    action();
    times.push(performance.now() - started);
  }
  return median(times);
}

function daffCompare(left: string[][], right: string[][], key: string | null): void {
  const flags = new daff.CompareFlags();
  if (key !== null) flags.addPrimaryKey(key);
  const alignment = daff.compareTables(new daff.TableView(left), new daff.TableView(right), flags).align();
  new daff.TableDiff(alignment, flags).hilite(new daff.TableView([]));
}

describe.skipIf(!process.env.VELMARIS_BENCH)('spreadsheet comparison benchmark', () => {
  it('500,000 cells: read, positional, aligned, against daff', () => {
    const leftRows = generateRows(ROWS, COLS);
    const rightRows = editedCopy(leftRows, 10, 200);
    const leftText = serialiseWorkbookRecord([{ name: 'データ', rows: leftRows }]);
    const rightText = serialiseWorkbookRecord([{ name: 'データ', rows: rightRows }]);
    let left!: WorkbookRecord;
    let right!: WorkbookRecord;
    const read = timed(RUNS, () => {
      left = readWorkbookRecord(leftText)!;
      right = readWorkbookRecord(rightText)!;
    });
    const modes: Array<[string, AlignmentMode, keyof typeof BUDGET_MS, string | null]> = [
      ['positional', { mode: 'positional' }, 'positional', null],
      ['aligned, whole rows', { mode: 'rows', keyColumn: null }, 'aligned', null],
      ['aligned, key column A', { mode: 'rows', keyColumn: 0 }, 'aligned', 'ID'],
    ];
    const lines = [`records: 2 × ${(leftText.length / 1e6).toFixed(1)} M characters, read and checked in ${read.toFixed(0)} ms`];
    for (const [label, mode, budget, key] of modes) {
      let mismatched = 0;
      const ours = timed(RUNS, () => {
        mismatched = compareWorkbooks(left, right, mode).totalMismatched;
      });
      let peer = '';
      if (mode.mode === 'rows') {
        const theirs = timed(1, () => daffCompare(leftRows, rightRows, key));
        peer = `, daff ${theirs.toFixed(0)} ms (ratio ${(ours / theirs).toFixed(2)})`;
      }
      lines.push(`${label}: ${ours.toFixed(0)} ms, ${mismatched} cells differ; budget ${BUDGET_MS[budget]} ms (ratio ${(ours / BUDGET_MS[budget]).toFixed(2)})${peer}`);
      expect(mismatched).toBeGreaterThan(0);
    }
    console.log(lines.join('\n'));
  }, 300_000);
});
