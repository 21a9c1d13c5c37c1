// JSON and YAML pairs compared by structure at the sizes users bring: canonical texts plus the
// line diff, against GNU diff on the same canonical texts in the same run. Run with
// VELMARIS_BENCH=1 npx vitest run diff_engine/bench/structuredCompare
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { dump } from 'js-yaml';
import { describe, expect, it } from 'vitest';
import { computeLineDiff } from '..';
import { normalizeStructured } from '../../structured/json-yaml/structuredNormalize';

function random(seed: number) {
  let state = seed >>> 0;
  return () => ((state = (state * 1664525 + 1013904223) >>> 0) / 2 ** 32);
}

function shuffled<T>(items: T[], next: () => number): T[] {
  const out = items.slice();
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(next() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

/** `count` records of ten fields; the right side has its keys shuffled and one value in a hundred changed. */
function pair(count: number) {
  const next = random(42);
  const left: Record<string, unknown>[] = [];
  const right: Record<string, unknown>[] = [];
  for (let i = 0; i < count; i++) {
    const record: Record<string, unknown> = {
      id: i, name: `項目 ${i}`, price: Math.round(next() * 100000) / 100, stock: Math.floor(next() * 1000),
      tags: ['a', 'b', 'c'].slice(0, 1 + (i % 3)), active: i % 2 === 0, created: `2026-01-${String(1 + (i % 28)).padStart(2, '0')}`,
      owner: { first: `名${i % 97}` }, rank: i % 17, code: i.toString(36),
    };
    left.push(record);
    const changed = next() < 0.01 ? { ...record, price: (record.price as number) + 1 } : record;
    right.push(Object.fromEntries(shuffled(Object.entries(changed), next)));
  }
  return { left, right };
}

const mib = (...texts: string[]) => texts.reduce((sum, text) => sum + Buffer.byteLength(text), 0) / 2 ** 20;

function timed<T>(work: () => T): [T, number] {
  const start = performance.now();
  const value = work();
  return [value, performance.now() - start];
}

function gnuDiffMs(left: string, right: string): number {
  const dir = mkdtempSync(join(tmpdir(), 'velmaris-structured-bench-'));
  writeFileSync(join(dir, 'l'), left);
  writeFileSync(join(dir, 'r'), right);
  const start = performance.now();
  spawnSync('diff', [join(dir, 'l'), join(dir, 'r')], { stdio: 'ignore' });
  return performance.now() - start;
}

/**
 * Times both canonical texts and the line diff of them, against GNU diff on the canonical texts.
 * The program reads a large pair's two sides in two workers at once, so the wall time of its
 * canonical step is the slower side's, printed beside the sum.
 */
function report(kind: string, leftText: string, rightText: string, leftName: string, rightName: string): void {
  const [l, leftMs] = timed(() => normalizeStructured(leftText, leftName));
  const [r, rightMs] = timed(() => normalizeStructured(rightText, rightName));
  expect(l.ok && r.ok).toBe(true);
  const [result, diffMs] = timed(() => computeLineDiff(l.normalized, r.normalized, { ignoreWhitespace: false }));
  const gnuMs = gnuDiffMs(l.normalized, r.normalized);
  const atOnce = Math.max(leftMs, rightMs) + diffMs;
  const s = (ms: number) => `${(ms / 1000).toFixed(2)} s`;
  console.log(
    `${kind} ${mib(leftText, rightText).toFixed(1)} MiB: canonical ${s(leftMs)} + ${s(rightMs)}, diff ${s(diffMs)}; sides at once ${s(atOnce)} ` +
      `(one after the other ${s(leftMs + rightMs + diffMs)}); GNU diff on the canonical texts ${s(gnuMs)}; ratio ${(atOnce / gnuMs).toFixed(2)}; modified ${result.stats.modified}`,
  );
  expect(result.stats.modified).toBeGreaterThan(0);
}

describe.skipIf(!process.env.VELMARIS_BENCH)('structured comparison benchmark', () => {
  // 200,000 records make 63 MiB, both sides together.
  it('JSON: 200,000 objects a side, keys shuffled, 1 % of values changed (goal 12 s)', () => {
    const { left, right } = pair(200_000);
    const leftText = JSON.stringify(left);
    const rightText = JSON.stringify(right);
    report('json', leftText, rightText, 'l.json', 'r.json');
  }, 600_000);

  it('YAML: a 10 MiB pair (goal 5 s)', () => {
    const { left, right } = pair(30_500);
    report('yaml', dump(left, { lineWidth: -1 }), dump(right, { lineWidth: -1 }), 'l.yaml', 'r.yaml');
  }, 600_000);
});
