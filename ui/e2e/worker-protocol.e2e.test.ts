// The worker protocol with real module workers in Chromium: the shared loop, the page client
// and the text diff worker as the product bundles it.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openWebBuild, type WebBuildSession } from './harness';

type Steps = ({ wait: number } | Record<string, unknown>)[];

let session: WebBuildSession;
let page: Page;

beforeAll(async () => {
  session = await openWebBuild('__test/worker-protocol.html');
  page = session.page;
  await page.waitForSelector('html[data-ready="true"]');
});

afterAll(async () => {
  await session?.close();
});

const id = (requestId: number) => ({ protocolVersion: 1, jobId: `e2e-${requestId}`, requestId });
const start = (requestId: number, payload: unknown) => ({ ...id(requestId), kind: 'start', payload });
const cancel = (requestId: number, reason: string) => ({ ...id(requestId), kind: 'cancel', reason });

const raw = (name: string, steps: Steps, settleMs: number) =>
  page.evaluate(([n, s, ms]) => window.workerProtocol.raw(n as 'loop', s as Steps, ms as number), [name, steps, settleMs] as const);
const client = (name: string, options: Record<string, unknown>) =>
  page.evaluate(([n, o]) => window.workerProtocol.client(n as 'loop', o as { payload: unknown }), [name, options] as const);

describe('shared worker loop in a real worker', () => {
  it('refuses a second start while busy and still finishes the first job', async () => {
    const replies = await raw('loop', [start(1, { mode: 'sleep', ms: 150, result: '一件目' }), start(2, { mode: 'sleep', ms: 0, result: 'x' })], 400);
    // The first job reports progress as soon as it starts, before the second start is read.
    expect(replies).toEqual([
      { ...id(1), kind: 'progress', progress: { percent: 10, pipelineStage: 'compare', stage: 'testing', completedUnits: null, totalUnits: null, message: null } },
      {
        ...id(2),
        kind: 'error',
        error: {
          code: 'WORKER_BUSY',
          category: 'resourceLimit',
          message: 'Workerは別の要求を処理中です',
          pipelineStage: null,
          retryable: true,
          details: { boundary: 'dispatch' },
        },
      },
      { ...id(1), kind: 'result', result: '一件目' },
    ]);
  });

  it('answers a doubled cancel once and never posts the result finished after it', async () => {
    const replies = await raw(
      'loop',
      [start(1, { mode: 'sleep', ms: 150, result: 'late' }), { wait: 30 }, cancel(1, 'user'), cancel(1, 'user')],
      400,
    );
    expect(replies.map((r) => (r as { kind: string }).kind)).toEqual(['progress', 'cancelled']);
    expect(replies[1]).toEqual({ ...id(1), kind: 'cancelled', reason: 'user' });
  });

  it('turns progress moving backwards inside the job into the job\'s error', async () => {
    const result = await client('loop', { payload: { mode: 'progressBackwards' } });
    expect(result).toMatchObject({
      ok: false,
      failure: {
        name: 'ComparisonWorkerRemoteError',
        message: 'worker progress transition rejected: percent moved backwards',
        error: { code: 'TEST_JOB_FAILED', category: 'engine', pipelineStage: 'compare' },
      },
    });
  });
});

describe('page client with real workers', () => {
  it('rejects progress 40 after 50 with the monotonic message', async () => {
    const progress = (percent: number) => ({ percent, pipelineStage: 'compare', stage: 's', completedUnits: null, totalUnits: null, message: null });
    const result = await client('raw', {
      payload: { responses: [{ kind: 'progress', progress: progress(50) }, { kind: 'progress', progress: progress(40) }, { kind: 'result', result: 1 }] },
    });
    expect(result).toMatchObject({ ok: false, active: false, failure: { name: 'ComparisonWorkerProtocolError', message: 'Worker進捗が単調性の制約に違反しています' } });
    expect(result.progress.map((p) => p.percent)).toEqual([50]);
  });

  it('times a slow job out', async () => {
    const result = await client('loop', { payload: { mode: 'sleep', ms: 5000, result: 'never' }, timeoutMs: 200 });
    expect(result).toMatchObject({ ok: false, failure: { name: 'ComparisonWorkerTimeoutError', message: 'Workerジョブが200ms以内に完了しませんでした' } });
  });

  it('reports a worker that throws while loading as a transport error', async () => {
    const result = await client('throwAtLoad', { payload: null, timeoutMs: 10_000 });
    expect(result).toMatchObject({ ok: false, failure: { name: 'ComparisonWorkerTransportError', transportKind: 'error' } });
  });

  it('cancels at the user\'s request', async () => {
    const result = await client('loop', { payload: { mode: 'sleep', ms: 5000, result: 'never' }, cancelAfterMs: 50 });
    expect(result).toMatchObject({ ok: false, failure: { name: 'ComparisonWorkerCancelledError', message: 'Workerジョブはキャンセルされました (user)' } });
  });
});

describe('text diff worker end to end', () => {
  const left = Array.from({ length: 3000 }, (_, i) => `行 ${i}: 値 = ${i * 7}`).join('\n');
  const right = left.replace('行 1500:', '行 1500 (変更):').replace('値 = 21\n', '値  =  21\n');

  it.each([false, true])('gives the rows of the page diff (ignore whitespace: %s) and two progress reports', async (ignoreWhitespace) => {
    const result = await page.evaluate(
      ([l, r, w]) => window.workerProtocol.textDiff({ leftText: l as string, rightText: r as string, ignoreWhitespace: w as boolean }),
      [left, right, ignoreWhitespace] as const,
    );
    expect(result).toMatchObject({ ok: true, onPage: false, sameAsPage: true });
    expect(result.ok && result.stats.modified).toBe(ignoreWhitespace ? 1 : 2);
    const total = left.length + right.length;
    expect(result.progress.map((p) => [p.percent, p.pipelineStage, p.stage, p.completedUnits, p.totalUnits, p.message])).toEqual([
      [0, 'compare', 'diffing', 0, total, 'テキスト差分を計算しています'],
      [99, 'compare', 'diffComplete', total, total, null],
    ]);
  });

  it('runs a built-in profile in the worker', async () => {
    const result = await page.evaluate(() =>
      window.workerProtocol.textDiff({
        leftText: 'a\nb\n',
        rightText: 'a\nc\n',
        ignoreWhitespace: false,
        profile: window.workerProtocol.builtInProfile('builtin-text-character'),
      }),
    );
    expect(result).toMatchObject({ ok: true, onPage: false, profileEvidence: { profileId: 'builtin-text-character' } });
    expect(result.ok && result.stats).toMatchObject({ modified: 1, unchanged: 1 });
  });

  it('surfaces the refusal of a profile as the worker\'s error', async () => {
    const result = await page.evaluate(() =>
      window.workerProtocol.textDiff({ leftText: 'a', rightText: 'b', ignoreWhitespace: false, profile: { id: 'builtin-text-word' } }),
    );
    expect(result).toMatchObject({ ok: false, code: 'TEXT_DIFF_WORKER_FAILED', userMessage: 'ブラウザでの比較に失敗しました' });
    expect(!result.ok && result.error).toMatchObject({
      code: 'WORKER_PAYLOAD_INVALID',
      category: 'input',
      retryable: false,
      message: '比較プロファイルの形式が正しくありません。',
    });
  });

  it.each([
    ['a non-object payload', 'テキスト', 'テキスト比較payloadはobjectである必要があります'],
    ['an array payload', ['a', 'b'], 'テキスト比較payloadはobjectである必要があります'],
    ['wrong field types', { leftText: 'a', rightText: 2, ignoreWhitespace: false }, 'テキスト比較payloadの形式が正しくありません'],
  ])('refuses %s', async (_why, payload, message) => {
    const result = await client('textDiff', { payload });
    expect(result).toMatchObject({ ok: false, failure: { name: 'ComparisonWorkerRemoteError', message, error: { code: 'WORKER_PAYLOAD_INVALID' } } });
  });

  it('left no page errors behind', () => {
    expect(session.errors).toEqual([]);
  });
});
