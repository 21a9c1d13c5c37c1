import { describe, expect, it } from 'vitest';
import { computeLineDiff } from './lineDiff';
import { PROFILE_INVALID_MESSAGE } from './precision/profileRun';
import { BUILT_IN_PROFILES } from './precision/profiles';
import { textDiffWorkerConfig } from './textDiffJob';
import { createTextDiffService, TextDiffFailure, type TextDiffRequest } from './textDiffService';
import { FakeWorker } from './testing/fakeWorker';
import type { WorkerProgress } from './workerProtocol';
import { isUtf8Pieces, WIRE_TEXT_MIN_CODE_UNITS } from './wireText';
import { normalizeStructured } from '../structured/json-yaml/structuredNormalize';

const big = 'line of text\n'.repeat(16_000);
const unrelated = (prefix: string, lines: number) => Array.from({ length: lines }, (_, i) => `${prefix}${i}\n`).join('');
const request = (over: Partial<TextDiffRequest> = {}): TextDiffRequest => ({
  leftText: 'a\nb\n',
  rightText: 'a\nc\n',
  ignoreWhitespace: false,
  ...over,
});

function counting(make: () => FakeWorker) {
  const made: FakeWorker[] = [];
  return {
    made,
    createWorker: () => {
      const w = make();
      made.push(w);
      return w as unknown as Worker;
    },
  };
}

const textWorker = () => FakeWorker.running(textDiffWorkerConfig);
// Answers nothing, so a job stays running until it is cancelled.
const silentWorker = () => new FakeWorker(() => undefined);
const crashingWorker = () => {
  const w = new FakeWorker(() => setTimeout(() => w.emit('error', { message: 'worker crashed' }), 0));
  return w;
};

async function failureOf(promise: Promise<unknown>): Promise<TextDiffFailure> {
  const outcome = await promise.then(
    () => null,
    (e: unknown) => e,
  );
  expect(outcome).toBeInstanceOf(TextDiffFailure);
  return outcome as TextDiffFailure;
}

describe('text diff service', () => {
  it('computes the first small result of a view on the page', async () => {
    const workers = counting(textWorker);
    const service = createTextDiffService({ createWorker: workers.createWorker });
    const run = service.diff(request({ firstResultOfView: true }));
    expect(run).toMatchObject({ onPage: true, fromCache: false });
    expect(await run.promise).toEqual(computeLineDiff('a\nb\n', 'a\nc\n'));
    expect(workers.made).toHaveLength(0);
  });

  it.each([
    ['a later change', request()],
    ['texts above the on-page limit', request({ leftText: big, rightText: big.replace('line', 'LINE'), firstResultOfView: true })],
    [
      'small texts that differ by more lines than the page may search',
      request({ leftText: unrelated('a', 600), rightText: unrelated('b', 600), firstResultOfView: true }),
    ],
  ])('sends %s to a worker and reports its two progress steps', async (_why, req) => {
    const workers = counting(textWorker);
    const service = createTextDiffService({ createWorker: workers.createWorker });
    const progress: WorkerProgress[] = [];
    const run = service.diff(req, { onProgress: (p) => progress.push(p) });
    expect(run).toMatchObject({ onPage: false, fromCache: false });
    expect(await run.promise).toEqual(computeLineDiff(req.leftText, req.rightText));
    const total = req.leftText.length + req.rightText.length;
    expect(progress.map((p) => [p.percent, p.stage, p.completedUnits, p.totalUnits])).toEqual([
      [0, 'diffing', 0, total],
      [99, 'diffComplete', total, total],
    ]);
    expect(workers.made.map((w) => w.terminated)).toEqual([true]);
  });

  it('reuses a settled result for the same texts and settings only', async () => {
    const workers = counting(textWorker);
    const service = createTextDiffService({ createWorker: workers.createWorker });
    const first = await service.diff(request()).promise;
    const again = service.diff(request());
    expect(again.fromCache).toBe(true);
    expect(await again.promise).toBe(first);
    expect(workers.made).toHaveLength(1);
    for (const other of [request({ ignoreWhitespace: true }), request({ rightText: 'a\nd\n' })]) {
      const run = service.diff(other);
      expect(run.fromCache).toBe(false);
      await run.promise;
    }
    expect(workers.made).toHaveLength(3);
  });

  it('keys profile runs by the profile and its run counter', async () => {
    const workers = counting(textWorker);
    const service = createTextDiffService({ createWorker: workers.createWorker });
    const profile = { id: 'p' };
    await failureOf(service.diff(request({ profile, profileRunCounter: 1 })).promise);
    const cached = service.diff(request({ profile: { id: 'p' }, profileRunCounter: 1 }));
    expect(cached.fromCache).toBe(true);
    await failureOf(cached.promise);
    const rerun = service.diff(request({ profile, profileRunCounter: 2 }));
    expect(rerun.fromCache).toBe(false);
    await failureOf(rerun.promise);
  });

  it('runs a profile in the worker and returns rows with evidence', async () => {
    const service = createTextDiffService({ createWorker: counting(textWorker).createWorker });
    const profile = BUILT_IN_PROFILES.find((p) => p.id === 'builtin-text-word');
    const result = await service.diff(request({ profile, firstResultOfView: true })).promise;
    expect(result.profileEvidence).toMatchObject({ profileId: 'builtin-text-word' });
    expect(result.lines.map((l) => l.type)).toEqual(['equal', 'modified']);
  });

  it('surfaces the refusal of a profile as the worker error, without retrying', async () => {
    const workers = counting(textWorker);
    const service = createTextDiffService({ createWorker: workers.createWorker });
    const failure = await failureOf(service.diff(request({ profile: { id: 'p' }, firstResultOfView: true })).promise);
    expect(failure).toMatchObject({
      code: 'TEXT_DIFF_WORKER_FAILED',
      silent: false,
      retryable: false,
      message: PROFILE_INVALID_MESSAGE,
      userMessage: 'ブラウザでの比較に失敗しました',
    });
    expect(failure.error).toMatchObject({ code: 'WORKER_PAYLOAD_INVALID', category: 'input' });
    expect(workers.made).toHaveLength(1);
  });

  it('cancels a running diff as superseded when a new one starts, and shows nothing for it', async () => {
    const workers = counting(silentWorker);
    const service = createTextDiffService({ createWorker: workers.createWorker });
    const first = service.diff(request());
    service.diff(request({ rightText: 'x\n' })).promise.catch(() => undefined);
    const failure = await failureOf(first.promise);
    expect(failure.silent).toBe(true);
    expect(failure.error.message).toBe('Workerジョブはキャンセルされました (superseded)');
    expect(workers.made[0].terminated).toBe(true);
    expect(workers.made[0].sent.at(-1)).toMatchObject({ kind: 'cancel', reason: 'superseded' });
    // A cancelled comparison is not remembered: asking again runs it again.
    expect(service.diff(request()).fromCache).toBe(false);
    service.dispose();
  });

  it('cancels with shutdown on dispose and refuses later requests', async () => {
    const workers = counting(silentWorker);
    const service = createTextDiffService({ createWorker: workers.createWorker });
    const run = service.diff(request());
    service.dispose();
    expect((await failureOf(run.promise)).silent).toBe(true);
    expect(workers.made[0].sent.at(-1)).toMatchObject({ kind: 'cancel', reason: 'shutdown' });
    expect((await failureOf(service.diff(request()).promise)).silent).toBe(true);
    expect(workers.made).toHaveLength(1);
  });

  it('stops on the user\'s request without an error to show', async () => {
    const service = createTextDiffService({ createWorker: counting(silentWorker).createWorker });
    const run = service.diff(request());
    run.cancel();
    expect(await failureOf(run.promise)).toMatchObject({ silent: true });
  });

  it('tries a crashing worker three times in all, then fails visibly and remembers it', async () => {
    const workers = counting(crashingWorker);
    const service = createTextDiffService({ createWorker: workers.createWorker });
    const failure = await failureOf(service.diff(request()).promise);
    expect(failure).toMatchObject({ code: 'TEXT_DIFF_WORKER_FAILED', silent: false, message: 'worker crashed' });
    expect(failure.error).toMatchObject({ category: 'engine', pipelineStage: 'compare', details: { operation: 'textDiff' } });
    expect(workers.made).toHaveLength(3);
    expect(failure).toMatchObject({ attempt: 3, retryable: true, canRetry: false });
    const again = service.diff(request());
    expect(again.fromCache).toBe(true);
    expect(await failureOf(again.promise)).toBe(failure);
    // A retry past the last attempt is refused with the same failure, and nothing runs.
    expect(await failureOf(service.diff(request(), { retryOf: failure }).promise)).toBe(failure);
    expect(workers.made).toHaveLength(3);
  });

  it('counts a retry on from the failed attempt, in the worker, past the remembered failure', async () => {
    // Attempt 1 failed; the user's retry runs attempt 2 (a crash, retried by itself) and attempt 3.
    let calls = 0;
    const workers = counting(() => (++calls < 2 ? crashingWorker() : textWorker()));
    const service = createTextDiffService({ createWorker: workers.createWorker });
    const failedOnce = new TextDiffFailure(
      'TEXT_DIFF_WORKER_FAILED',
      { code: 'TEXT_DIFF_WORKER_FAILED', category: 'engine', message: 'worker crashed', pipelineStage: 'compare', retryable: true, details: {} },
      false,
      { attempt: 1 },
    );
    expect(failedOnce).toMatchObject({ attempt: 1, canRetry: true });
    const retried = service.diff(request({ firstResultOfView: true }), { retryOf: failedOnce });
    expect(retried).toMatchObject({ onPage: false, fromCache: false });
    expect(await retried.promise).toEqual(computeLineDiff('a\nb\n', 'a\nc\n'));
    expect(workers.made).toHaveLength(2);
  });

  it('recovers when a retry succeeds', async () => {
    let calls = 0;
    const workers = counting(() => (++calls < 3 ? crashingWorker() : textWorker()));
    const service = createTextDiffService({ createWorker: workers.createWorker });
    expect(await service.diff(request()).promise).toEqual(computeLineDiff('a\nb\n', 'a\nc\n'));
    expect(workers.made).toHaveLength(3);
  });

  it.each([
    [
      'a worker that cannot start',
      () => {
        throw new Error('no workers here');
      },
      'TEXT_DIFF_WORKER_UNAVAILABLE',
      'Workerを開始できませんでした: no workers here',
    ],
    [
      'a result of the wrong shape',
      () =>
        new FakeWorker((data, reply) => {
          const { protocolVersion, jobId, requestId } = data as Record<string, unknown>;
          reply({ protocolVersion, jobId, requestId, kind: 'result', result: { lines: 'no' } });
        }),
      'TEXT_DIFF_WORKER_FAILED',
      'Worker結果の形式が正しくありません',
    ],
  ])('does not retry %s', async (_why, make, code, message) => {
    let made = 0;
    const service = createTextDiffService({
      createWorker: () => {
        made++;
        return make() as unknown as Worker;
      },
    });
    expect(await failureOf(service.diff(request()).promise)).toMatchObject({ code, message, retryable: false });
    expect(made).toBe(1);
  });
});

describe('worker started ahead', () => {
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  // Fails while loading, before any job reaches it.
  const brokenOnLoad = () => {
    const w = new FakeWorker(() => undefined);
    setTimeout(() => w.emit('error', { message: 'script failed to load', preventDefault: () => undefined }), 0);
    return w;
  };

  it('is made once, given to the next job, replaced after it, and ended with the service', async () => {
    const workers = counting(textWorker);
    const service = createTextDiffService({ createWorker: workers.createWorker });
    service.prepare?.();
    service.prepare?.();
    expect(workers.made).toHaveLength(1);
    const run = service.diff(request());
    // The job took the waiting worker rather than starting its own.
    expect(workers.made).toHaveLength(1);
    expect(workers.made[0].sent[0]).toMatchObject({ kind: 'start' });
    expect(await run.promise).toEqual(computeLineDiff('a\nb\n', 'a\nc\n'));
    expect(workers.made.map((w) => [w.terminated, w.sent.length])).toEqual([
      [true, 1],
      [false, 0],
    ]);
    // Results from the cache or the page leave the waiting worker alone.
    await service.diff(request()).promise;
    await service.diff(request({ rightText: 'a\nd\n', firstResultOfView: true })).promise;
    expect(workers.made).toHaveLength(2);
    service.dispose();
    expect(workers.made.map((w) => w.terminated)).toEqual([true, true]);
    expect(workers.made[1].listenerCount()).toBe(0);
    service.prepare?.();
    expect(workers.made).toHaveLength(2);
  });

  it.each([
    ['cancelled by the user', (run: { cancel(): void }) => run.cancel()],
    ['superseded by another request', () => undefined],
  ])('is replaced after a job %s', async (why, stop) => {
    const workers = counting(silentWorker);
    const service = createTextDiffService({ createWorker: workers.createWorker });
    service.prepare?.();
    const run = service.diff(request());
    stop(run);
    if (why.startsWith('superseded')) service.diff(request({ rightText: 'x\n' }));
    expect((await failureOf(run.promise)).silent).toBe(true);
    expect(workers.made[0].terminated).toBe(true);
    const waiting = workers.made.filter((w) => !w.terminated && w.sent.length === 0);
    expect(waiting).toHaveLength(1);
    service.dispose();
    expect(workers.made.every((w) => w.terminated)).toBe(true);
  });

  it('is dropped when it breaks while waiting, and the job runs in a fresh worker', async () => {
    let calls = 0;
    const workers = counting(() => (++calls === 1 ? brokenOnLoad() : textWorker()));
    const service = createTextDiffService({ createWorker: workers.createWorker });
    service.prepare?.();
    await settle();
    const run = service.diff(request());
    expect(await run.promise).toEqual(computeLineDiff('a\nb\n', 'a\nc\n'));
    expect(workers.made[0]).toMatchObject({ terminated: true, sent: [] });
    expect(workers.made[1].sent[0]).toMatchObject({ kind: 'start' });
    // The attempt was not spent on the broken worker: the job ran once, and a new one waits.
    expect(workers.made).toHaveLength(3);
    expect(workers.made[2]).toMatchObject({ terminated: false, sent: [] });
  });

  it('keeps the retry count of a crashing worker, each attempt in a worker of its own', async () => {
    const workers = counting(crashingWorker);
    const service = createTextDiffService({ createWorker: workers.createWorker });
    service.prepare?.();
    const failure = await failureOf(service.diff(request()).promise);
    expect(failure).toMatchObject({ attempt: 3, canRetry: false, message: 'worker crashed' });
    // Three attempts, then one waiting for the next job.
    expect(workers.made.map((w) => w.sent.length > 0)).toEqual([true, true, true, false]);
    expect(workers.made.slice(0, 3).every((w) => w.terminated)).toBe(true);
  });

  it('is not made when the worker cannot start, and the job reports that itself', async () => {
    const service = createTextDiffService({
      createWorker: () => {
        throw new Error('no workers here');
      },
    });
    service.prepare?.();
    expect(await failureOf(service.diff(request()).promise)).toMatchObject({ code: 'TEXT_DIFF_WORKER_UNAVAILABLE', retryable: false });
  });
});

describe('text diff service with long texts', () => {
  // Lines long enough that a few thousand make a text posted as UTF-8.
  const records = (count: number, reversed: boolean, change = -1) =>
    JSON.stringify(
      Array.from({ length: count }, (_, i) => {
        const record: Record<string, unknown> = { id: i, note: `メモ😀 ${i} `.repeat(40), price: i === change ? 2 : 1, at: '\r\n' };
        return reversed ? Object.fromEntries(Object.entries(record).reverse()) : record;
      }),
    );
  const count = Math.ceil(WIRE_TEXT_MIN_CODE_UNITS / records(1, false).length) + 1;
  const left = records(count, false);
  const right = records(count, true, 7);
  const lines = (prefix: string) => Array.from({ length: 40_000 }, (_, i) => `${prefix} 項目 ${i} 😀 ${'x'.repeat(20)}`).join('\r\n');
  const plainLeft = lines('a');
  const plainRight = plainLeft.replace('a 項目 9 ', 'b 項目 9 ') + '\n';
  const structured = { leftName: 'old.json', rightName: 'new.json' };
  const canonical = (text: string, name: string) => normalizeStructured(text, name).normalized;

  it.each([
    ['a key-order-free JSON pair', request({ leftText: left, rightText: right, structured }), canonical(left, 'old.json'), canonical(right, 'new.json'), true],
    ['two plain texts with CR LF', request({ leftText: plainLeft, rightText: plainRight }), plainLeft, plainRight, true],
    ['a text with a lone surrogate', request({ leftText: plainLeft + '\ud800', rightText: plainRight }), plainLeft + '\ud800', plainRight, false],
  ])('%s: posted as it should be, and the same rows come back', async (_case, req, leftCompared, rightCompared, leftAsBytes) => {
    const workers = counting(textWorker);
    const service = createTextDiffService({ createWorker: workers.createWorker });
    const result = await service.diff(req).promise;
    const { structured: advisories, ...rows } = result;
    expect(JSON.stringify(rows)).toBe(JSON.stringify(computeLineDiff(leftCompared, rightCompared)));
    if (req.structured) expect(advisories?.right).toEqual({ ok: true, error: null, warning: null });
    const posted = (workers.made[0].sent[0] as { payload: { leftText: unknown; rightText: unknown } }).payload;
    expect([isUtf8Pieces(posted.leftText), isUtf8Pieces(posted.rightText)]).toEqual([leftAsBytes, true]);
  }, 30_000);

  it.each([
    ['cancelled by the user', (run: { cancel(): void }) => run.cancel(), []],
    ['superseded by another comparison', (_run: unknown, service: ReturnType<typeof createTextDiffService>) => void service.diff(request()), ['a\nb\n']],
  ])('%s while the texts are encoded: no worker gets them', async (_case, stop, postedLefts) => {
    const workers = counting(silentWorker);
    const service = createTextDiffService({ createWorker: workers.createWorker });
    // Several slices a side: the first is encoded at once, the rest after pauses.
    const run = service.diff(request({ leftText: plainLeft.repeat(3), rightText: plainRight.repeat(3) }));
    stop(run, service);
    expect(await failureOf(run.promise)).toMatchObject({ silent: true });
    expect(workers.made.map((w) => (w.sent[0] as { payload: { leftText: unknown } }).payload.leftText)).toEqual(postedLefts);
    service.dispose();
  });
});
