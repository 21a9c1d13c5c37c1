// Drives real workers for the browser tests of the worker protocol; everything is reached
// through window.workerProtocol from the test.
import { computeLineDiff } from '../diff_engine/lineDiff';
import { BUILT_IN_PROFILES } from '../diff_engine/precision/profiles';
import { createTextDiffService, createTextDiffWorker, TextDiffFailure, type TextDiffRequest } from '../diff_engine/textDiffService';
import { ComparisonWorkerRemoteError, ComparisonWorkerTransportError, startComparisonWorker } from '../diff_engine/workerClient';
import type { CancellationReason, WorkerProgress } from '../diff_engine/workerProtocol';

const workers = {
  loop: () => new Worker(new URL('./workers/loopWorker.ts', import.meta.url), { type: 'module' }),
  raw: () => new Worker(new URL('./workers/rawWorker.ts', import.meta.url), { type: 'module' }),
  throwAtLoad: () => new Worker(new URL('./workers/throwAtLoadWorker.ts', import.meta.url), { type: 'module' }),
  textDiff: createTextDiffWorker,
};
type WorkerName = keyof typeof workers;

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

// A worker's module may take a while to load on a busy machine; requests wait in its queue meanwhile.
const FIRST_REPLY_TIMEOUT_MS = 10_000;

/**
 * Posts requests to one worker, `{ wait }` entries pausing between them, and returns every reply
 * seen until the worker has been quiet for `settleMs` after its first reply.
 */
async function raw(name: WorkerName, steps: ({ wait: number } | Record<string, unknown>)[], settleMs: number): Promise<unknown[]> {
  const worker = workers[name]();
  const replies: unknown[] = [];
  worker.addEventListener('message', (event) => replies.push(event.data));
  for (const step of steps) {
    if (typeof step.wait === 'number' && Object.keys(step).length === 1) await sleep(step.wait);
    else worker.postMessage(step);
  }
  const deadline = performance.now() + FIRST_REPLY_TIMEOUT_MS;
  while (replies.length === 0 && performance.now() < deadline) await sleep(10);
  for (let seen = -1; seen !== replies.length; ) {
    seen = replies.length;
    await sleep(settleMs);
  }
  worker.terminate();
  return replies;
}

interface ClientOptions {
  payload: unknown;
  timeoutMs?: number;
  cancelAfterMs?: number;
  cancelReason?: CancellationReason;
}

function describeFailure(error: unknown) {
  return {
    name: error instanceof Error ? error.name : typeof error,
    message: error instanceof Error ? error.message : String(error),
    transportKind: error instanceof ComparisonWorkerTransportError ? error.transportKind : undefined,
    error: error instanceof ComparisonWorkerRemoteError ? error.error : undefined,
  };
}

async function client(name: WorkerName, options: ClientOptions) {
  const progress: WorkerProgress[] = [];
  const job = startComparisonWorker({
    workerKind: name,
    createWorker: workers[name],
    payload: options.payload,
    timeoutMs: options.timeoutMs,
    onProgress: (p) => progress.push(p),
  });
  if (options.cancelAfterMs !== undefined) setTimeout(() => job.cancel(options.cancelReason), options.cancelAfterMs);
  try {
    return { ok: true as const, value: await job.promise, progress };
  } catch (error) {
    return { ok: false as const, failure: describeFailure(error), progress, active: job.isActive() };
  }
}

async function textDiff(request: TextDiffRequest) {
  const service = createTextDiffService();
  const progress: WorkerProgress[] = [];
  const run = service.diff(request, { onProgress: (p) => progress.push(p) });
  try {
    const result = await run.promise;
    const expected = computeLineDiff(request.leftText, request.rightText, { ignoreWhitespace: request.ignoreWhitespace });
    return {
      ok: true as const,
      onPage: run.onPage,
      progress,
      stats: result.stats,
      profileEvidence: result.profileEvidence,
      sameAsPage: JSON.stringify(result) === JSON.stringify(expected),
    };
  } catch (error) {
    const failure = error as TextDiffFailure;
    return { ok: false as const, onPage: run.onPage, progress, code: failure.code, message: failure.message, userMessage: failure.userMessage, error: failure.error };
  } finally {
    service.dispose();
  }
}

/** A built-in profile by id, so the test can ask for a profile run without building one. */
function builtInProfile(id: string) {
  return BUILT_IN_PROFILES.find((p) => p.id === id) ?? null;
}

declare global {
  interface Window {
    workerProtocol: { raw: typeof raw; client: typeof client; textDiff: typeof textDiff; builtInProfile: typeof builtInProfile };
  }
}

window.workerProtocol = { raw, client, textDiff, builtInProfile };
document.getElementById('status')!.textContent = '準備完了';
document.documentElement.dataset.ready = 'true';
