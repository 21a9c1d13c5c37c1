// Benchmark of the default line diff on generated texts with 1 % of lines edited.
// Run: npx vitest bench --run diff_engine/bench   (VELMARIS_BENCH_20MB=1 adds the 20 MB case)
// Each case first checks that the rows are those built from a direct jsdiff call on the line records.
import { diffArrays } from 'diff';
import { bench, describe } from 'vitest';
import { buildLineRecords, computeLineDiff, type LineRecord } from '../lineDiff';
import type { DiffLine } from '../types';
import { generatePair } from './generate';

const CHANGED_SHARE = 0.01;

/** The rows as a plain reading of the pairing rules over jsdiff's own components. */
function referenceRows(leftText: string, rightText: string): DiffLine[] {
  const left = buildLineRecords(leftText, false);
  const right = buildLineRecords(rightText, false);
  const components = diffArrays<LineRecord>(left.records, right.records, { comparator: (a, b) => a.compareKey === b.compareKey });
  const rows: DiffLine[] = [];
  const row = (type: DiffLine['type'], l: LineRecord | undefined, r: LineRecord | undefined): void => {
    rows.push({
      type,
      leftLineNo: l?.lineNo ?? null,
      rightLineNo: r?.lineNo ?? null,
      leftContent: l?.content ?? null,
      rightContent: r?.content ?? null,
      leftNoNewlineAtEof: l !== undefined && left.noNewlineAtEof && l.lineNo === left.totalLines,
      rightNoNewlineAtEof: r !== undefined && right.noNewlineAtEof && r.lineNo === right.totalLines,
    });
  };
  let li = 0;
  let ri = 0;
  for (let c = 0; c < components.length; c++) {
    const { count, added, removed } = components[c];
    if (removed && components[c + 1]?.added) {
      const a = components[++c].count;
      for (let i = 0; i < Math.max(count, a); i++) {
        const l = i < count ? left.records[li++] : undefined;
        const r = i < a ? right.records[ri++] : undefined;
        row(l && r ? 'modified' : l ? 'removed' : 'added', l, r);
      }
    } else if (removed) for (let i = 0; i < count; i++) row('removed', left.records[li++], undefined);
    else if (added) for (let i = 0; i < count; i++) row('added', undefined, right.records[ri++]);
    else for (let i = 0; i < count; i++) row('equal', left.records[li++], right.records[ri++]);
  }
  return rows;
}

function sameRows(a: DiffLine[], b: DiffLine[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    if (
      x.type !== y.type ||
      x.leftLineNo !== y.leftLineNo ||
      x.rightLineNo !== y.rightLineNo ||
      x.leftContent !== y.leftContent ||
      x.rightContent !== y.rightContent ||
      x.leftNoNewlineAtEof !== y.leftNoNewlineAtEof ||
      x.rightNoNewlineAtEof !== y.rightNoNewlineAtEof
    ) {
      return false;
    }
  }
  return true;
}

interface Runs {
  iterations: number;
  warmupIterations: number;
}
const cases: [string, number, Runs][] = [
  ['100,000 code units per side (200,000 together)', 100_000, { iterations: 30, warmupIterations: 5 }],
  ['200,000 code units per side', 200_000, { iterations: 30, warmupIterations: 5 }],
  ['2 MB per side', 2_000_000, { iterations: 5, warmupIterations: 1 }],
];
// Minutes and several GB of memory with jsdiff's array diff, so only on request.
if (process.env.VELMARIS_BENCH_20MB === '1') cases.push(['20 MB per side', 20_000_000, { iterations: 1, warmupIterations: 0 }]);

function median(values: number[]): number {
  const sorted = values.slice().sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

describe('computeLineDiff, 1 % of lines edited', () => {
  for (const [name, size, options] of cases) {
    const pair = generatePair(size, CHANGED_SHARE);
    const rows = computeLineDiff(pair.left, pair.right).lines;
    if (!sameRows(rows, referenceRows(pair.left, pair.right))) throw new Error(`rows differ from jsdiff's for ${name}`);
    const label = `${name}: ${pair.lines} lines, ${pair.changedLines} edited`;
    // tinybench reports no median, so the runs are timed here as well.
    let times: number[] = [];
    bench(
      label,
      () => {
        const start = performance.now();
        computeLineDiff(pair.left, pair.right);
        times.push(performance.now() - start);
      },
      {
        time: 0,
        warmupTime: 0,
        ...options,
        teardown(_task, mode) {
          if (mode === 'run') console.log(`${label}: median ${median(times).toFixed(1)} ms over ${times.length} runs; rows equal jsdiff's`);
          times = [];
        },
      },
    );
  }
});
