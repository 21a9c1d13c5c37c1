import { describe, expect, it } from 'vitest';
import { createWorkerLoop, errorRecordFromThrown, type WorkerJobContext, type WorkerLoopConfig } from './workerLoop';
import { errorResponseSchema, type WorkerProgress, type WorkerResponse } from './workerProtocol';

const id = (requestId: number, jobId = `job-${requestId}`) => ({ protocolVersion: 1, jobId, requestId });
const start = (requestId: number, payload: unknown = 'ok') => ({ ...id(requestId), kind: 'start', payload });
const cancel = (requestId: number, reason = 'user') => ({ ...id(requestId), kind: 'cancel', reason });
const progress = (percent: number, over: Partial<WorkerProgress> = {}): WorkerProgress => ({
  percent,
  pipelineStage: 'compare',
  stage: 'work',
  completedUnits: null,
  totalUnits: null,
  message: null,
  ...over,
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

/** A loop whose job waits for the test to finish it, with every posted response recorded. */
function harness(over: Partial<WorkerLoopConfig<string, unknown>> = {}) {
  const posted: WorkerResponse[] = [];
  const jobs: { context: WorkerJobContext; done: ReturnType<typeof deferred<unknown>> }[] = [];
  const loop = createWorkerLoop<string, unknown>(
    {
      parsePayload(payload) {
        if (payload !== 'ok') throw new Error('bad payload');
        return payload;
      },
      run(_payload, context) {
        const done = deferred<unknown>();
        jobs.push({ context, done });
        return done.promise;
      },
      errorDefaults: { code: 'JOB_FAILED', pipelineStage: 'compare' },
      ...over,
    },
    (response) => posted.push(structuredClone(response)),
  );
  return { loop, posted, jobs };
}

describe('worker loop', () => {
  it('refuses a second start while a job runs, and the first job still finishes', async () => {
    const { loop, posted, jobs } = harness();
    loop.handleMessage(start(1));
    loop.handleMessage(start(2));
    await flush();
    expect(posted).toEqual([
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
    ]);
    jobs[0].done.resolve({ answer: 42 });
    await flush();
    expect(posted[1]).toEqual({ ...id(1), kind: 'result', result: { answer: 42 } });
    loop.handleMessage(start(3));
    await flush();
    expect(jobs).toHaveLength(2);
  });

  it.each([
    ['a result', (d: ReturnType<typeof deferred<unknown>>) => d.resolve('late')],
    ['an error', (d: ReturnType<typeof deferred<unknown>>) => d.reject(new Error('late'))],
  ])('answers a doubled cancel once and never posts %s finished after it', async (_why, finish) => {
    const { loop, posted, jobs } = harness();
    loop.handleMessage(start(1));
    await flush();
    loop.handleMessage(cancel(1, 'user'));
    loop.handleMessage(cancel(1, 'shutdown'));
    expect(jobs[0].context.isCancellationRequested()).toBe(true);
    jobs[0].context.reportProgress(progress(10));
    finish(jobs[0].done);
    await flush();
    expect(posted).toEqual([{ ...id(1), kind: 'cancelled', reason: 'user' }]);
    expect(loop.isBusy()).toBe(false);
  });

  it('ignores a cancel for another job', async () => {
    const { loop, posted, jobs } = harness();
    loop.handleMessage(start(1));
    loop.handleMessage(cancel(2));
    loop.handleMessage({ ...cancel(1), jobId: 'other' });
    await flush();
    expect(posted).toEqual([]);
    expect(jobs[0].context.isCancellationRequested()).toBe(false);
  });

  it('refuses a bad payload and is free again afterwards', async () => {
    const { loop, posted, jobs } = harness();
    loop.handleMessage(start(1, 'bad'));
    expect(posted).toEqual([
      {
        ...id(1),
        kind: 'error',
        error: {
          code: 'WORKER_PAYLOAD_INVALID',
          category: 'input',
          message: 'bad payload',
          pipelineStage: null,
          retryable: false,
          details: { boundary: 'payload' },
        },
      },
    ]);
    loop.handleMessage(start(2));
    await flush();
    expect(jobs).toHaveLength(1);
  });

  const throwingGetter = new Proxy(
    {},
    {
      get() {
        throw new Error('hostile');
      },
    },
  );
  it.each<[string, unknown, boolean]>([
    ['null', null, false],
    ['a number', 42, false],
    ['an object without identity', { kind: 'start', payload: 1 }, false],
    ['a wrong protocol version', { ...start(1), protocolVersion: 2 }, false],
    ['an over-long job id', { ...start(1), jobId: 'j'.repeat(513) }, false],
    ['a request id beyond 2^53 - 1', { ...start(1), requestId: 2 ** 53 }, false],
    ['an object whose getters throw', throwingGetter, false],
    ['an unknown kind with a valid identity', { ...id(1), kind: 'pause' }, true],
    ['a start with an extra field', { ...start(1), extra: true }, true],
    ['a cancel with an unknown reason', cancel(1, 'bored'), true],
  ])('handles %s without throwing', async (_why, message, answered) => {
    const { loop, posted } = harness();
    expect(() => loop.handleMessage(message)).not.toThrow();
    await flush();
    if (!answered) {
      expect(posted).toEqual([]);
      return;
    }
    expect(posted).toHaveLength(1);
    expect(posted[0]).toMatchObject({
      ...id(1),
      kind: 'error',
      error: { code: 'WORKER_PROTOCOL_ERROR', category: 'input', retryable: false, details: { boundary: 'request' } },
    });
  });

  it.each<[string, WorkerProgress, WorkerProgress, string]>([
    ['40 after 50', progress(50), progress(40), 'percent moved backwards'],
    ['match after align', progress(10, { pipelineStage: 'align' }), progress(20, { pipelineStage: 'match' }), 'pipeline stage moved backwards'],
    ['4 units done after 5', progress(10, { completedUnits: 5 }), progress(10, { completedUnits: 4 }), 'completed units moved backwards'],
    ['a total of 6 after 5', progress(10, { totalUnits: 5 }), progress(10, { totalUnits: 6 }), 'known total units changed'],
    ['an unknown total after 5', progress(10, { totalUnits: 5 }), progress(10, { totalUnits: null }), 'known total units changed'],
  ])('rejects progress of %s and fails the job with it', async (_why, first, second, violation) => {
    const { loop, posted, jobs } = harness();
    loop.handleMessage(start(1));
    await flush();
    const { context, done } = jobs[0];
    context.reportProgress(first);
    let thrown: unknown;
    try {
      context.reportProgress(second);
    } catch (e) {
      thrown = e;
    }
    expect(thrown).toMatchObject({ name: 'WorkerProgressTransitionError', message: `worker progress transition rejected: ${violation}` });
    done.reject(thrown);
    await flush();
    expect(posted.map((p) => p.kind)).toEqual(['progress', 'error']);
    expect(posted[1]).toMatchObject({ error: { code: 'JOB_FAILED', message: `worker progress transition rejected: ${violation}` } });
  });

  it('accepts progress that moves forward or leaves unknown units unknown', async () => {
    const { loop, posted, jobs } = harness();
    loop.handleMessage(start(1));
    await flush();
    const { context } = jobs[0];
    for (const p of [
      progress(0, { pipelineStage: 'decode', completedUnits: 0, totalUnits: 10 }),
      progress(0, { pipelineStage: 'compare', completedUnits: 0, totalUnits: 10 }),
      progress(60, { pipelineStage: 'compare', completedUnits: 10, totalUnits: 10 }),
      progress(99, { pipelineStage: 'finalize', completedUnits: null, totalUnits: 10 }),
    ]) {
      context.reportProgress(p);
    }
    expect(posted.map((p) => (p.kind === 'progress' ? p.progress.percent : -1))).toEqual([0, 0, 60, 99]);
  });

  it.each<[string, WorkerProgress]>([
    ['percent 100', progress(100)],
    ['completed above total', progress(10, { completedUnits: 3, totalUnits: 2 })],
  ])('refuses malformed progress (%s) instead of posting it', async (_why, bad) => {
    const { loop, posted, jobs } = harness();
    loop.handleMessage(start(1));
    await flush();
    expect(() => jobs[0].context.reportProgress(bad)).toThrow();
    expect(posted).toEqual([]);
  });

  it.each<[string, unknown]>([
    ['an Error whose message is not a string', Object.assign(new Error('x'), { message: { text: 'x' } })],
    ['a value whose properties cannot be read', new Proxy({}, { get() { throw new Error('hostile'); } })],
  ])('posts a valid error envelope for %s thrown by the job', async (_why, thrown) => {
    const { loop, posted, jobs } = harness();
    loop.handleMessage(start(1));
    await flush();
    jobs[0].done.reject(thrown);
    await flush();
    expect(posted).toHaveLength(1);
    expect(errorResponseSchema.safeParse(posted[0]).success).toBe(true);
    expect(posted[0]).toMatchObject({ kind: 'error', error: { code: 'JOB_FAILED', message: 'Workerで予期しないエラーが発生しました' } });
    expect(loop.isBusy()).toBe(false);
  });

  it('posts an error envelope when the result cannot be cloned', async () => {
    const { loop, posted, jobs } = harness();
    loop.handleMessage(start(1));
    await flush();
    jobs[0].done.resolve({ callback: () => 1 });
    await flush();
    expect(posted).toHaveLength(1);
    expect(posted[0]).toMatchObject({ kind: 'error', error: { code: 'JOB_FAILED', category: 'engine' } });
    expect(loop.isBusy()).toBe(false);
  });
});

describe('error records from thrown values', () => {
  const defaults = { code: 'X_FAILED' };
  it.each<[string, unknown, string]>([
    ['an Error keeps its message', new Error('boom'), 'boom'],
    ['a thrown string is the message', 'plain', 'plain'],
    ['an empty message', new Error(''), 'Workerでエラーが発生しました'],
    ['anything else', 17, 'Workerで予期しないエラーが発生しました'],
    ['a long message is cut', new Error('m'.repeat(20_000)), 'm'.repeat(16_384)],
    ['an Error whose message is not a string', Object.assign(new Error('x'), { message: 42 }), 'Workerで予期しないエラーが発生しました'],
    ['a value whose properties cannot be read', new Proxy({}, { get() { throw new Error('hostile'); } }), 'Workerで予期しないエラーが発生しました'],
  ])('%s', (_why, thrown, message) => {
    expect(errorRecordFromThrown(thrown, defaults)).toEqual({
      code: 'X_FAILED',
      category: 'engine',
      message,
      pipelineStage: null,
      retryable: true,
      details: {},
    });
  });

  it('lets an error that describes itself keep its code, category and retry flag', () => {
    const limit = Object.assign(new Error('text matcher changes limit exceeded: 50001 > 50000'), {
      code: 'TEXT_MATCHER_RESOURCE_LIMIT',
      category: 'resourceLimit',
      retryable: false,
    });
    expect(errorRecordFromThrown(limit, { code: 'TEXT_DIFF_FAILED', retryable: true, details: { operation: 'textDiff' } })).toMatchObject({
      code: 'TEXT_MATCHER_RESOURCE_LIMIT',
      category: 'resourceLimit',
      retryable: false,
      details: { operation: 'textDiff' },
    });
    // A numeric DOMException-style code is not a description.
    expect(errorRecordFromThrown(Object.assign(new Error('x'), { code: 25, category: 'engine', retryable: false }), defaults).code).toBe('X_FAILED');
  });
});
