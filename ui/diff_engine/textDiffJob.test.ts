// The text worker's default diff: its search posts monotone progress between slices and stops at a cancel.
import { describe, expect, it } from 'vitest';
import { computeLineDiff } from './lineDiff';
import { normalizeStructured } from '../structured/json-yaml/structuredNormalize';
import { isPackedDiffResult, unpackDiffResult } from './packedRows';
import { createTextDiffWorkerConfig, PARALLEL_NORMALIZE_MIN_CODE_UNITS, type NormalizeAside, type TextDiffJobClock } from './textDiffJob';
import type { DiffResult } from './types';
import type { WorkerJobContext } from './workerLoop';
import { progressTransitionViolation, type WorkerProgress } from './workerProtocol';

// A few thousand lines on each side with one line in common: a search of thousands of edit costs.
const lines = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => `${prefix} ${i}\n`).join('');
const left = `${lines('left', 2500)}shared\n${lines('left tail', 500)}`;
const right = `${lines('right', 2000)}shared\n${lines('right tail', 1000)}`;

/** A clock on which every slice has taken long enough to yield. */
function eagerClock(onYield: () => void = () => {}): TextDiffJobClock & { yields: number } {
  let t = 0;
  const clock = {
    yields: 0,
    now: () => (t += 1000),
    yieldToMessages: async () => {
      clock.yields++;
      onYield();
    },
  };
  return clock;
}

function recordingContext(cancelled: () => boolean = () => false): WorkerJobContext & { reports: WorkerProgress[] } {
  const reports: WorkerProgress[] = [];
  return {
    identity: { protocolVersion: 1, jobId: 'job', requestId: 1 },
    reports,
    reportProgress(progress) {
      const violation = progressTransitionViolation(reports.at(-1) ?? null, progress);
      if (violation !== null) throw new Error(violation);
      reports.push(progress);
    },
    isCancellationRequested: cancelled,
  };
}

describe('text diff job, default line diff', () => {
  it('reports the edit cost it has searched, monotonically, between slices, and ends with the same rows', async () => {
    const clock = eagerClock();
    const context = recordingContext();
    const result = await createTextDiffWorkerConfig(clock).run({ leftText: left, rightText: right, ignoreWhitespace: false }, context);
    expect(result).toEqual(computeLineDiff(left, right));
    const searching = context.reports.filter((p) => p.stage === 'searching');
    expect(searching.length).toBeGreaterThan(2);
    expect(clock.yields).toBe(searching.length);
    const costs = searching.map((p) => Number(/編集距離 (\d+) 行/.exec(p.message ?? '')?.[1]));
    expect(costs.every((c, i) => i === 0 || c > costs[i - 1])).toBe(true);
    expect(context.reports[0].stage).toBe('diffing');
    expect(context.reports.at(-1)).toMatchObject({ stage: 'diffComplete', percent: 99, completedUnits: left.length + right.length });
  });

  it('stops at the first look after a cancel, without finishing the search', async () => {
    let cancel = false;
    const clock = eagerClock(() => (cancel = true));
    const context = recordingContext(() => cancel);
    await expect(createTextDiffWorkerConfig(clock).run({ leftText: left, rightText: right, ignoreWhitespace: false }, context)).rejects.toThrow();
    expect(clock.yields).toBe(1);
    expect(context.reports.some((p) => p.stage === 'diffComplete')).toBe(false);
  });

  it('answers small and unrelated pairs in one go, with only the first and last report', async () => {
    for (const [a, b] of [['a\nb\n', 'a\nc\n'], ['a\n'.repeat(20_000), 'b\n'.repeat(20_000)]]) {
      const clock = eagerClock();
      const context = recordingContext();
      const result = await createTextDiffWorkerConfig(clock).run({ leftText: a, rightText: b, ignoreWhitespace: false }, context);
      expect(result.stats.total).toBeGreaterThan(0);
      expect(clock.yields).toBe(0);
      expect(context.reports.map((p) => p.stage)).toEqual(['diffing', 'diffComplete']);
    }
  });
});

describe('text diff job, key order ignored', () => {
  // Records whose right side lists its keys backwards and changes one value: only that line differs.
  const records = (count: number, reversed: boolean) =>
    JSON.stringify(
      Array.from({ length: count }, (_, i) => {
        const record: Record<string, unknown> = { id: i, note: `メモ ${i} `.repeat(200), price: i === 7 && reversed ? 1.5 : 1.25, tags: ['a', 'b'] };
        return reversed ? Object.fromEntries(Object.entries(record).reverse()) : record;
      }),
    );
  const largeCount = Math.ceil((PARALLEL_NORMALIZE_MIN_CODE_UNITS * 1.1) / records(1, true).length);
  const large = { leftText: records(largeCount, false), rightText: records(largeCount, true) };
  const small = { leftText: records(20, false), rightText: records(20, true) };
  const run = (texts: { leftText: string; rightText: string }, names: [string, string], normalizeAside?: NormalizeAside) =>
    createTextDiffWorkerConfig(eagerClock(), { normalizeAside }).run(
      { ...texts, ignoreWhitespace: false, structured: { leftName: names[0], rightName: names[1] } },
      recordingContext(),
    );

  it.each([
    ['a large pair reads its right side elsewhere', large, ['a.json', 'b.json'], 'resolves', 1],
    ['a helper that fails leaves the right side to this worker', large, ['a.json', 'b.json'], 'rejects', 1],
    ['a small pair is read here', small, ['a.json', 'b.json'], 'resolves', 0],
    ['a side that is not JSON or YAML is read here', large, ['a.json', 'b.txt'], 'resolves', 0],
  ] as const)('%s, with the same rows', async (_case, texts, names, helper, asideCalls) => {
    const asked: string[] = [];
    const aside: NormalizeAside = async (content, fileName) => {
      asked.push(fileName);
      if (helper === 'rejects') throw new Error('no nested workers here');
      return normalizeStructured(content, fileName);
    };
    const posted = await run(texts, [...names], aside);
    expect(asked).toHaveLength(asideCalls);
    // Large results travel packed; the page unpacks them against the texts it sent.
    const result = unpackDiffResult(posted, texts) as DiffResult;
    expect(isPackedDiffResult(posted)).toBe(result.lines.length >= 10_000);
    const expected = computeLineDiff(normalizeStructured(texts.leftText, names[0]).normalized, normalizeStructured(texts.rightText, names[1]).normalized);
    expect(result).toEqual({ ...expected, structured: { left: { ok: true, error: null, warning: null }, right: { ok: true, error: null, warning: null } } });
    if (names[1] === 'b.json') expect(result.stats).toMatchObject({ modified: 1, added: 0, removed: 0 });
  });
});
