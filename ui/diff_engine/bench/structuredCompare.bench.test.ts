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

/** `count` records of eleven fields; the right side has its keys shuffled and one value in a hundred changed. */
function pair(count: number) {
  const next = random(42);
  const left: Record<string, unknown>[] = [];
  const right: Record<string, unknown>[] = [];
  for (let i = 0; i < count; i++) {
    const record: Record<string, unknown> = {
      id: i, name: `項目 ${i}`, price: Math.round(next() * 100000) / 100, stock: Math.floor(next() * 1000),
      tags: ['a', 'b', 'c'].slice(0, 1 + (i % 3)), active: i % 2 === 0, created: `2026-01-${String(1 + (i % 28)).padStart(2, '0')}`,
      owner: { first: `名${i % 97}`, last: `姓${i % 89}` }, note: 'x'.repeat(40 + (i % 60)), rank: i % 17, code: `C-${i.toString(36)}`,
    };
    left.push(record);
    const changed = next() < 0.01 ? { ...record, price: (record.price as number) + 1 } : record;
    right.push(Object.fromEntries(shuffled(Object.entries(changed), next)));
  }
  return { left, right };
}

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

describe.skipIf(!process.env.VELMARIS_BENCH)('structured comparison benchmark', () => {
  it('JSON: 200,000 objects a side, keys shuffled, 1 % of values changed (goal 12 s)', () => {
    const { left, right } = pair(200_000);
    const leftText = JSON.stringify(left);
    const rightText = JSON.stringify(right);
    const mb = (leftText.length + rightText.length) / 1e6;
    const [[l, r], canonMs] = timed(() => [normalizeStructured(leftText, 'l.json'), normalizeStructured(rightText, 'r.json')]);
    const [result, diffMs] = timed(() => computeLineDiff(l.normalized, r.normalized, { ignoreWhitespace: false }));
    const gnuMs = gnuDiffMs(l.normalized, r.normalized);
    console.log(
      `json ${mb.toFixed(1)} MB: canonical ${(canonMs / 1000).toFixed(2)} s + diff ${(diffMs / 1000).toFixed(2)} s = ${((canonMs + diffMs) / 1000).toFixed(2)} s; ` +
        `GNU diff on the canonical texts ${(gnuMs / 1000).toFixed(2)} s; ratio ${((canonMs + diffMs) / gnuMs).toFixed(2)}; modified ${result.stats.modified}`,
    );
    expect(result.stats.modified + result.stats.added).toBeGreaterThan(0);
  }, 600_000);

  it('YAML: a 10 MB pair (goal 5 s)', () => {
    const { left, right } = pair(28_000);
    const leftText = dump(left, { lineWidth: -1 });
    const rightText = dump(right, { lineWidth: -1 });
    const mb = (leftText.length + rightText.length) / 1e6;
    const [[l, r], canonMs] = timed(() => [normalizeStructured(leftText, 'l.yaml'), normalizeStructured(rightText, 'r.yaml')]);
    const [result, diffMs] = timed(() => computeLineDiff(l.normalized, r.normalized, { ignoreWhitespace: false }));
    const gnuMs = gnuDiffMs(l.normalized, r.normalized);
    console.log(
      `yaml ${mb.toFixed(1)} MB: canonical ${(canonMs / 1000).toFixed(2)} s + diff ${(diffMs / 1000).toFixed(2)} s = ${((canonMs + diffMs) / 1000).toFixed(2)} s; ` +
        `GNU diff on the canonical texts ${(gnuMs / 1000).toFixed(2)} s; ratio ${((canonMs + diffMs) / gnuMs).toFixed(2)}; modified ${result.stats.modified}`,
    );
    expect(l.ok && r.ok).toBe(true);
  }, 600_000);
});
