import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeWorker } from './testing/fakeWorker';
import {
  ComparisonWorkerCancelledError,
  ComparisonWorkerProtocolError,
  ComparisonWorkerRemoteError,
  ComparisonWorkerTimeoutError,
  ComparisonWorkerTransportError,
  ComparisonWorkerUnavailableError,
  defaultJobId,
  nextRequestId,
  setLastRequestIdForTesting,
  startComparisonWorker,
  workerFailureToErrorRecord,
  type ComparisonWorkerRequest,
} from './workerClient';
import type { WorkerProgress } from './workerProtocol';

type Identity = { protocolVersion: number; jobId: string; requestId: number };

/** A worker that answers a start with the given messages, each stamped with the job's identity unless it has its own. */
function scripted(...replies: Record<string, unknown>[]): FakeWorker {
  return new FakeWorker((data, reply) => {
    const request = data as Identity & { kind: string };
    if (request.kind !== 'start') return;
    const identity = { protocolVersion: request.protocolVersion, jobId: request.jobId, requestId: request.requestId };
    for (const message of replies) reply({ ...identity, ...message });
  });
}

const progress = (percent: number): WorkerProgress => ({
  percent,
  pipelineStage: 'compare',
  stage: 'work',
  completedUnits: null,
  totalUnits: null,
  message: null,
});

function run<R = unknown>(worker: FakeWorker, over: Partial<ComparisonWorkerRequest<unknown, R>> = {}) {
  return startComparisonWorker<unknown, R>({ workerKind: 'test', createWorker: () => worker, payload: { n: 1 }, ...over });
}

async function rejection(promise: Promise<unknown>): Promise<unknown> {
  return promise.then(
    () => {
      throw new Error('expected a rejection');
    },
    (e: unknown) => e,
  );
}

afterEach(() => {
  vi.useRealTimers();
});

describe('comparison worker client', () => {
  it('numbers requests from a counter that wraps to 1 after 2^53 - 1', () => {
    setLastRequestIdForTesting(Number.MAX_SAFE_INTEGER - 1);
    expect([nextRequestId(), nextRequestId(), nextRequestId()]).toEqual([Number.MAX_SAFE_INTEGER, 1, 2]);
  });

  it.each([
    ['text-diff', 'worker:text-diff:1700:7'],
    ['spread sheet/β', 'worker:spread-sheet--:1700:7'],
    ['', 'worker:comparison:1700:7'],
    ['k'.repeat(80), `worker:${'k'.repeat(64)}:1700:7`],
  ])('derives the job id from the worker kind %j', (kind, jobId) => {
    expect(defaultJobId(kind, 7, 1700)).toBe(jobId);
  });

  it('resolves with the parsed result, passes progress on and terminates the worker', async () => {
    const worker = scripted({ kind: 'progress', progress: progress(10) }, { kind: 'progress', progress: progress(60) }, { kind: 'result', result: 21 });
    const seen: number[] = [];
    const job = run<number>(worker, { parseResult: (v) => (v as number) * 2, onProgress: (p) => seen.push(p.percent) });
    expect(job.isActive()).toBe(true);
    expect(await job.promise).toBe(42);
    expect(seen).toEqual([10, 60]);
    expect(job.isActive()).toBe(false);
    expect(worker.terminated).toBe(true);
    expect(worker.listenerCount()).toBe(0);
    expect(worker.sent).toEqual([{ protocolVersion: 1, kind: 'start', jobId: job.jobId, requestId: job.requestId, payload: { n: 1 } }]);
    expect(job.cancel()).toBe(false);
  });

  it('ignores responses for another job', async () => {
    const worker = scripted({ jobId: 'someone-else', kind: 'result', result: 'theirs' }, { kind: 'result', result: 'mine' });
    expect(await run(worker).promise).toBe('mine');
  });

  it.each<[string, Record<string, unknown>[], Function, string]>([
    ['a response without identity', [{ protocolVersion: undefined, kind: 'result', result: 1 }], ComparisonWorkerProtocolError, 'Worker応答に有効なprotocol version、jobId、requestIdがありません'],
    ['a response that breaks the envelope', [{ kind: 'progress', progress: progress(100) }], ComparisonWorkerProtocolError, 'Worker応答が共通プロトコルに違反しています'],
    ['progress 40 after 50', [{ kind: 'progress', progress: progress(50) }, { kind: 'progress', progress: progress(40) }], ComparisonWorkerProtocolError, 'Worker進捗が単調性の制約に違反しています'],
    ['a result the caller refuses', [{ kind: 'result', result: 'not a number' }], ComparisonWorkerProtocolError, 'Worker結果の形式が正しくありません'],
    ['a worker cancellation', [{ kind: 'cancelled', reason: 'engine' }], ComparisonWorkerCancelledError, 'Workerジョブはキャンセルされました (engine)'],
  ])('rejects on %s', async (_why, replies, type, message) => {
    const worker = scripted(...replies);
    const failure = await rejection(
      run(worker, {
        parseResult: (v) => {
          if (typeof v !== 'number') throw new Error('not a number');
          return v;
        },
      }).promise,
    );
    expect(failure).toBeInstanceOf(type);
    expect((failure as Error).message).toBe(message);
    expect(worker.terminated).toBe(true);
  });

  it('rejects with the worker\'s own error object', async () => {
    const error = { code: 'E', category: 'corrupt', message: '壊れています', pipelineStage: 'decode', retryable: false, details: { row: 3 } };
    const failure = await rejection(run(scripted({ kind: 'error', error })).promise);
    expect(failure).toBeInstanceOf(ComparisonWorkerRemoteError);
    expect(failure).toMatchObject({ message: '壊れています', error });
  });

  it.each([
    ['an error event with a message', 'error', { message: 'boom' }, 'boom', 'error'],
    ['an error event without one', 'error', {}, 'Workerの実行に失敗しました', 'error'],
    ['an unreadable message', 'messageerror', {}, 'Worker応答を復元できませんでした', 'messageerror'],
  ])('turns %s into a transport error', async (_why, type, event, message, kind) => {
    const worker = new FakeWorker(() => undefined);
    const job = run(worker);
    worker.emit(type, { ...event, preventDefault: () => undefined });
    const failure = await rejection(job.promise);
    expect(failure).toBeInstanceOf(ComparisonWorkerTransportError);
    expect(failure).toMatchObject({ message, transportKind: kind });
  });

  it('reports a worker that cannot be created or posted to', async () => {
    const unavailable = await rejection(
      startComparisonWorker({
        workerKind: 'k',
        payload: 1,
        createWorker: () => {
          throw new Error('blocked');
        },
      }).promise,
    );
    expect(unavailable).toBeInstanceOf(ComparisonWorkerUnavailableError);
    expect((unavailable as Error).message).toBe('Workerを開始できませんでした: blocked');

    const worker = new FakeWorker(() => undefined);
    const posting = await rejection(run(worker, { payload: { f: () => 1 } }).promise);
    expect(posting).toMatchObject({ name: 'ComparisonWorkerTransportError', transportKind: 'postMessage' });
    expect(worker.terminated).toBe(true);
  });

  it.each([0, -5, Number.NaN, Number.POSITIVE_INFINITY])('refuses the time-out %s before starting a worker', async (timeoutMs) => {
    const createWorker = vi.fn(() => new FakeWorker(() => undefined));
    const failure = await rejection(startComparisonWorker({ workerKind: 'k', payload: 1, createWorker, timeoutMs }).promise);
    expect(failure).toBeInstanceOf(ComparisonWorkerProtocolError);
    expect((failure as Error).message).toBe('Worker timeoutは正の有限値である必要があります');
    expect(createWorker).not.toHaveBeenCalled();
  });

  it('cancels with "timeout" when the time-out fires', async () => {
    vi.useFakeTimers();
    const worker = new FakeWorker(() => undefined);
    const job = run(worker, { timeoutMs: 1500 });
    const settled = rejection(job.promise);
    vi.advanceTimersByTime(1500);
    const failure = await settled;
    expect(failure).toBeInstanceOf(ComparisonWorkerTimeoutError);
    expect(failure).toMatchObject({ message: 'Workerジョブが1500ms以内に完了しませんでした', reason: 'timeout' });
    expect(worker.sent.at(-1)).toMatchObject({ kind: 'cancel', reason: 'timeout', jobId: job.jobId });
    expect(worker.terminated).toBe(true);
  });

  // Timers take a signed 32-bit delay; a longer one would fire at once.
  it.each([2 ** 31 - 1, 2 ** 31, 5e9])('waits the whole time-out of %d ms before cancelling', async (timeoutMs) => {
    vi.useFakeTimers();
    const worker = new FakeWorker(() => undefined);
    const job = run(worker, { timeoutMs });
    const settled = rejection(job.promise);
    vi.advanceTimersByTime(1000);
    expect(job.isActive()).toBe(true);
    vi.advanceTimersByTime(timeoutMs - 1001);
    expect(job.isActive()).toBe(true);
    vi.advanceTimersByTime(1);
    expect(await settled).toMatchObject({ name: 'ComparisonWorkerTimeoutError', message: `Workerジョブが${timeoutMs}ms以内に完了しませんでした` });
  });

  it('cancels at once, with "user" unless told, and only once', async () => {
    const worker = new FakeWorker(() => undefined);
    const job = run(worker);
    expect(job.cancel()).toBe(true);
    expect(job.cancel('shutdown')).toBe(false);
    const failure = await rejection(job.promise);
    expect(failure).toBeInstanceOf(ComparisonWorkerCancelledError);
    expect(failure).toMatchObject({ reason: 'user' });
    expect(worker.sent.filter((m) => (m as { kind: string }).kind === 'cancel')).toHaveLength(1);
  });

  it('cancels on abort with the abort reason, "superseded" unless told', async () => {
    const already = new AbortController();
    already.abort();
    const createWorker = vi.fn(() => new FakeWorker(() => undefined));
    const early = await rejection(startComparisonWorker({ workerKind: 'k', payload: 1, createWorker, signal: already.signal }).promise);
    expect(early).toMatchObject({ name: 'ComparisonWorkerCancelledError', reason: 'superseded' });
    expect(createWorker).not.toHaveBeenCalled();

    const later = new AbortController();
    const worker = new FakeWorker(() => undefined);
    const job = run(worker, { signal: later.signal, abortReason: 'shutdown' });
    later.abort();
    expect(await rejection(job.promise)).toMatchObject({ reason: 'shutdown' });
    expect(worker.sent.at(-1)).toMatchObject({ kind: 'cancel', reason: 'shutdown' });
  });
});

describe('failures as error objects for display', () => {
  const options = { code: 'X_WORKER_FAILED', pipelineStage: 'compare' as const, details: { operation: 'x' } };
  it.each<[string, unknown, string, boolean]>([
    ['a worker that never started is not retried', new ComparisonWorkerUnavailableError('no'), 'engine', false],
    ['a broken protocol is a security matter, not retried', new ComparisonWorkerProtocolError('bad'), 'security', false],
    ['a time-out would run as long again', new ComparisonWorkerTimeoutError(10), 'engine', false],
    ['a crashed worker may be retried', new ComparisonWorkerTransportError('gone', 'error'), 'engine', true],
    ['a cancellation may be retried', new ComparisonWorkerCancelledError('engine'), 'engine', true],
  ])('%s', (_why, failure, category, retryable) => {
    expect(workerFailureToErrorRecord(failure, options)).toEqual({
      code: 'X_WORKER_FAILED',
      category,
      message: (failure as Error).message,
      pipelineStage: 'compare',
      retryable,
      details: { operation: 'x' },
    });
  });

  it('keeps the worker\'s own error object', () => {
    const error = { code: 'E', category: 'input' as const, message: 'm', pipelineStage: null, retryable: false, details: {} };
    expect(workerFailureToErrorRecord(new ComparisonWorkerRemoteError(error), options)).toBe(error);
  });
});
