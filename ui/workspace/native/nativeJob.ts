// Drives one large-text comparison from start to shown result (or failure),
// without React: the view creates a run, renders its states and disposes it
// when the inputs change or it unmounts.
import type { NativeEngine, NativeJobStatus, NativeSummary } from './nativeEngine';
import { NATIVE_MISSING_SESSION, nativeErrorMessage, reusedJobIdMessage } from './nativeTexts';

export const NATIVE_POLL_INTERVAL_MS = 75;

export interface NativeComparisonRequest {
  leftSourceId: string;
  rightSourceId: string;
  ignoreWhitespace: boolean;
}

export type NativeRunState =
  | { phase: 'queued' | 'running'; progress: number; stage: string; jobId: string | null; cancelRequested: boolean }
  | { phase: 'completed'; jobId: string; sessionId: string; summary: NativeSummary | null }
  | { phase: 'cancelled'; progress: number }
  | { phase: 'failed'; message: string; retryable: boolean };

export interface NativeRunHooks {
  onState(state: NativeRunState): void;
  /** A failure to announce with the "Korvanでの比較に失敗しました" notice. */
  onFailure?(message: string): void;
  /** Cleanup commands that failed; they change nothing the user sees. */
  onCleanupError?(failure: unknown): void;
}

export interface NativeRun {
  getState(): NativeRunState;
  /** The cancel button: asks the backend to stop the job. */
  cancel(): void;
  /** Superseded or unmounted: stops the run and releases everything it still holds. */
  dispose(): void;
  /** Settles once the job has been released or abandoned and the start slot freed. */
  readonly settled: Promise<void>;
}

interface EngineDriver {
  tail: Promise<void>;
  seenJobIds: Set<string>;
}

const drivers = new WeakMap<NativeEngine, EngineDriver>();

function driverOf(engine: NativeEngine): EngineDriver {
  let driver = drivers.get(engine);
  if (!driver) {
    driver = { tail: Promise.resolve(), seenJobIds: new Set() };
    drivers.set(engine, driver);
  }
  return driver;
}

export function startNativeRun(
  engine: NativeEngine,
  request: NativeComparisonRequest,
  hooks: NativeRunHooks,
  pollIntervalMs: number = NATIVE_POLL_INTERVAL_MS,
): NativeRun {
  const driver = driverOf(engine);
  const previousRun = driver.tail;
  let freeSlot!: () => void;
  driver.tail = new Promise<void>((resolve) => (freeSlot = resolve));

  let state: NativeRunState = { phase: 'queued', progress: 0, stage: 'queued', jobId: null, cancelRequested: false };
  let disposed = false;
  let stopped = false;
  let jobId: string | null = null;
  let shownSessionId: string | null = null;
  let sessionReleased = false;
  let cancelPending = false;
  let wake: (() => void) | null = null;

  const live = () => !disposed && !stopped;
  const emit = (next: NativeRunState) => {
    if (disposed) return;
    state = next;
    hooks.onState(next);
  };
  const quietly = async (work: () => Promise<void>) => {
    try {
      await work();
    } catch (failure) {
      hooks.onCleanupError?.(failure);
    }
  };
  const fail = (failure: unknown) => {
    if (disposed || state.phase === 'failed') return;
    stopped = true;
    const message = nativeErrorMessage(failure);
    emit({ phase: 'failed', message, retryable: true });
    hooks.onFailure?.(message);
    wake?.();
  };
  const showActive = (status: NativeJobStatus) => {
    if (status.phase !== 'queued' && status.phase !== 'running') return;
    // Events and polls can cross; the bar never runs backwards within a run.
    const progress = state.phase === 'queued' || state.phase === 'running' ? Math.max(state.progress, status.progress) : status.progress;
    const cancelRequested = state.phase === 'queued' || state.phase === 'running' ? state.cancelRequested : false;
    emit({ phase: status.phase, progress, stage: status.stage, jobId: status.jobId, cancelRequested });
  };
  const pause = () =>
    new Promise<void>((resolve) => {
      const timer = setTimeout(done, pollIntervalMs);
      function done() {
        clearTimeout(timer);
        wake = null;
        resolve();
      }
      wake = done;
    });
  const requestCancel = (id: string) => {
    engine.cancelJob(id).catch((failure) => {
      if (live()) fail(failure);
    });
  };

  async function follow(id: string): Promise<string | null> {
    const unlisten = engine.onJobStatus((status) => {
      if (status.jobId !== id || !live()) return;
      showActive(status);
      wake?.();
    });
    let sessionId: string | null = null;
    try {
      if (cancelPending) requestCancel(id);
      while (live()) {
        const status = await engine.getJobStatus(id);
        if (!live()) break;
        if (status.phase === 'completed') {
          if (status.sessionId === null) {
            fail(NATIVE_MISSING_SESSION);
            break;
          }
          sessionId = status.sessionId;
          emit({ phase: 'completed', jobId: id, sessionId, summary: null });
          const summary = await engine.getSummary(sessionId);
          if (!live()) break;
          shownSessionId = sessionId;
          emit({ phase: 'completed', jobId: id, sessionId, summary });
          break;
        }
        if (status.phase === 'failed') {
          fail(status.error ?? '');
          break;
        }
        if (status.phase === 'cancelled') {
          emit({ phase: 'cancelled', progress: status.progress });
          break;
        }
        showActive(status);
        await pause();
      }
    } catch (failure) {
      if (live()) fail(failure);
    } finally {
      unlisten();
    }
    return sessionId;
  }

  async function drive(): Promise<void> {
    try {
      await previousRun;
      if (!live()) return;
      let started: { jobId: string };
      try {
        started = await engine.startComparison(request.leftSourceId, request.rightSourceId, {
          ignoreWhitespace: request.ignoreWhitespace,
        });
      } catch (failure) {
        fail(failure);
        return;
      }
      const id = started.jobId;
      if (driver.seenJobIds.has(id)) {
        // The id may belong to a job another run still shows, so it is left alone.
        fail(reusedJobIdMessage(id));
        return;
      }
      driver.seenJobIds.add(id);
      jobId = id;
      if (state.phase === 'queued' || state.phase === 'running') emit({ ...state, jobId: id });
      const sessionId = await follow(id);
      if (shownSessionId !== null) {
        await quietly(() => engine.releaseJob(id));
      } else {
        await quietly(() => engine.abandonJob(id));
        if (sessionId !== null) await quietly(() => engine.releaseSession(sessionId));
      }
    } finally {
      freeSlot();
    }
  }

  function releaseShownSession() {
    if (shownSessionId === null || sessionReleased) return;
    sessionReleased = true;
    const id = shownSessionId;
    void quietly(() => engine.releaseSession(id));
  }

  const settled = drive();

  return {
    getState: () => state,
    settled,
    cancel() {
      if (!live() || (state.phase !== 'queued' && state.phase !== 'running') || state.cancelRequested) return;
      emit({ ...state, cancelRequested: true });
      if (jobId === null) cancelPending = true;
      else requestCancel(jobId);
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      wake?.();
      releaseShownSession();
    },
  };
}
