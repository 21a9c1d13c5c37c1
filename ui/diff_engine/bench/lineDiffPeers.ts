// The default line diff against diff-sequences, a typed-array Myers diff used here for timing only
// (never shipped): the same whole pipeline (split, intern, align, rows) on the same inputs in the
// same run, medians printed with their ratio and the goal. Where jsdiff itself finishes in seconds
// the rows are first checked against those built on its diffArrays.
// Run from ui/: node diff_engine/bench/runBenchmark.mjs   (each case in a fresh process)
import diffSequencesModule from 'diff-sequences';
import { diffInterned } from '../arrayDiff';
import { computeLineDiff, prepareSides } from '../lineDiff';
import { referenceRows, sameRows } from '../testing/referenceLineDiff';
import type { DiffLine } from '../types';
import { generateLinePair, generatePair, type GeneratedPair } from './generate';

// A CommonJS package: under node's ESM loader its default export is the module object.
const diffSequences: typeof diffSequencesModule =
  (diffSequencesModule as unknown as { default?: typeof diffSequencesModule }).default ?? diffSequencesModule;

/** The peer's pipeline: the same records and ids, diff-sequences for the alignment, the same pairing into rows. */
function peerLineDiff(leftText: string, rightText: string): DiffLine[] {
  const { left, right, interned } = prepareSides(leftText, rightText, false);
  const { oldIds, newIds } = interned;
  const rows: DiffLine[] = [];
  const row = (type: DiffLine['type'], l: number, r: number) =>
    rows.push({
      type,
      leftLineNo: l >= 0 ? l + 1 : null,
      rightLineNo: r >= 0 ? r + 1 : null,
      leftContent: l >= 0 ? left.lines[l] : null,
      rightContent: r >= 0 ? right.lines[r] : null,
      leftNoNewlineAtEof: false,
      rightNoNewlineAtEof: false,
    });
  let li = 0;
  let ri = 0;
  const gap = (toL: number, toR: number) => {
    while (li < toL && ri < toR) row('modified', li++, ri++);
    while (li < toL) row('removed', li++, -1);
    while (ri < toR) row('added', -1, ri++);
  };
  diffSequences(oldIds.length, newIds.length, (a, b) => oldIds[a] === newIds[b], (n, a, b) => {
    gap(a, b);
    for (let k = 0; k < n; k++) row('equal', li++, ri++);
  });
  gap(left.lines.length, right.lines.length);
  return rows;
}

function median(values: number[]): number {
  const sorted = values.slice().sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function time(fn: () => unknown): number {
  const start = performance.now();
  fn();
  return performance.now() - start;
}

interface Case {
  name: string;
  pair: () => GeneratedPair;
  goalMs: number;
  runs: number;
  /** Whether jsdiff finishes quickly enough to check the rows against it. */
  check: boolean;
}

const unrelated = (lines: number): GeneratedPair => ({ left: 'a\n'.repeat(lines), right: 'b\n'.repeat(lines), lines, changedLines: lines });

const CASES: Case[] = [
  { name: '2 MB a side, 1 % of lines edited', pair: () => generatePair(2_000_000, 0.01), goalMs: 70, runs: 9, check: true },
  { name: '20 MB a side, 1 % of lines edited', pair: () => generatePair(20_000_000, 0.01), goalMs: 3000, runs: 3, check: false },
  { name: '10,000 vs 10,000 unrelated lines', pair: () => unrelated(10_000), goalMs: 500, runs: 5, check: false },
  { name: '100,000 lines, 900 edited', pair: () => generateLinePair(100_000, 900), goalMs: 150, runs: 9, check: true },
];
const PEER_RATIO_GOAL = 1.2;

export const CASE_NAMES = CASES.map((c) => c.name);

export function runCase(name: string): string {
  const c = CASES.find((x) => x.name === name)!;
  const pair = c.pair();
  const ours = computeLineDiff(pair.left, pair.right);
  if (c.check && !sameRows(ours.lines, referenceRows(pair.left, pair.right)!)) throw new Error(`rows differ from jsdiff's for ${c.name}`);
  const peerRows = peerLineDiff(pair.left, pair.right);
  const edits = (rows: DiffLine[]) => rows.reduce((n, r) => n + (r.type === 'equal' ? 0 : r.type === 'modified' ? 2 : 1), 0);
  const oursTimes: number[] = [];
  const peerTimes: number[] = [];
  const oursCore: number[] = [];
  const peerCore: number[] = [];
  const oursPrepare: number[] = [];
  const { interned } = prepareSides(pair.left, pair.right, false);
  const { oldIds, newIds } = interned;
  for (let run = 0; run < c.runs; run++) {
    // Alternated so that neither side gets the warmer heap.
    oursTimes.push(time(() => computeLineDiff(pair.left, pair.right)));
    peerTimes.push(time(() => peerLineDiff(pair.left, pair.right)));
    oursCore.push(time(() => diffInterned(interned)));
    oursPrepare.push(time(() => prepareSides(pair.left, pair.right, false)));
    peerCore.push(time(() => diffSequences(oldIds.length, newIds.length, (a, b) => oldIds[a] === newIds[b], () => {})));
  }
  const o = median(oursTimes);
  const p = median(peerTimes);
  const ratio = o / p;
  const ok = o <= c.goalMs && ratio <= PEER_RATIO_GOAL;
  return (
    `${c.name} (${pair.lines} lines, edit cost ${edits(ours.lines)}, peer's ${edits(peerRows)}): ` +
    `port ${o.toFixed(1)} ms, diff-sequences ${p.toFixed(1)} ms, ratio ${ratio.toFixed(2)} ` +
    `(goal ≤ ${c.goalMs} ms and ≤ ${PEER_RATIO_GOAL}×) ${ok ? 'met' : 'MISSED'}; ` +
    `alignment alone ${median(oursCore).toFixed(1)} ms vs ${median(peerCore).toFixed(1)} ms; ` +
    `splitting and interning (shared) ${median(oursPrepare).toFixed(1)} ms` +
    (c.check ? "; rows equal jsdiff's" : '')
  );
}

const requested = process.argv[2];
if (requested !== undefined && CASE_NAMES.includes(requested)) console.log(runCase(requested));
