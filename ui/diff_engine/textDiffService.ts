// The page side of text comparison: one service per comparison tab, with its cache, its running job
// and, once the tab expects large inputs, one worker started ahead for the next job.
import { computeLineDiffWithinEditBudget } from './lineDiff';
import { isPackedDiffResult, unpackDiffResultInSlices, type PackedDiffResult } from './packedRows';
import { TEXT_DIFF_WORKER_KIND, type PostedTextDiffPayload, type StructuredSides, type TextDiffPayload } from './textDiffPayload';
import { toWireTextInSlices, WIRE_TEXT_MIN_CODE_UNITS, wireTextTransfer } from './wireText';
import type { DiffResult } from './types';
import {
  ComparisonWorkerCancelledError,
  ComparisonWorkerProtocolError,
  ComparisonWorkerTimeoutError,
  ComparisonWorkerUnavailableError,
  startComparisonWorker,
  WORKER_RESULT_INVALID_MESSAGE,
  workerFailureToErrorRecord,
  type ComparisonWorkerJob,
  type WorkerPort,
} from './workerClient';
import type { CancellationReason, WorkerErrorRecord, WorkerProgress } from './workerProtocol';

/** Texts up to this many code units together are diffed on the page for the first result of a view. */
export const ON_PAGE_TEXT_DIFF_MAX_CODE_UNITS = 200_000;
/**
 * The page computes its first result only while the texts differ by at most this many
 * inserted plus removed lines. The search's cost grows with the square of the edit count:
 * measured on 200,000 code units, giving up at 500 edits takes about 40 ms, while two
 * unrelated texts of 10,000 lines would hold the page for about half a minute. Beyond the
 * bound the worker computes the same result off the page.
 */
export const ON_PAGE_TEXT_DIFF_MAX_EDIT_LENGTH = 500;
export const TEXT_DIFF_TIMEOUT_MS = 120_000;
/** Attempts in all, the first included, for a failure worth retrying. */
export const TEXT_DIFF_MAX_ATTEMPTS = 3;
/**
 * Settled comparisons kept per tab. A tab flips between a few states (whitespace on/off,
 * a profile on/off); more entries would only pin large texts and row lists in memory.
 */
export const TEXT_DIFF_CACHE_ENTRIES = 8;

export const TEXT_DIFF_FAILURE_MESSAGE = 'ブラウザでの比較に失敗しました';
export const TEXT_DIFF_RESULT_MALFORMED_MESSAGE = 'text diff result is malformed';

export interface TextDiffRequest {
  leftText: string;
  rightText: string;
  ignoreWhitespace: boolean;
  profile?: unknown | null;
  profileRunCounter?: number;
  firstResultOfView?: boolean;
  /** Compare JSON and YAML sides as canonical texts; never together with a profile. */
  structured?: StructuredSides | null;
}

export interface TextDiffRun {
  promise: Promise<DiffResult>;
  cancel(reason?: 'user' | 'superseded' | 'shutdown'): void;
  fromCache: boolean;
  onPage: boolean;
}

export interface TextDiffOptions {
  onProgress?: (p: WorkerProgress) => void;
  /**
   * The failure of this same request that the user asked to retry: its settled entry is
   * dropped and the worker runs again from the next attempt. A failure that cannot be
   * retried is given back as it is.
   */
  retryOf?: TextDiffFailure;
}

export interface TextDiffService {
  diff(request: TextDiffRequest, options?: TextDiffOptions): TextDiffRun;
  /**
   * Starts a worker ahead of the next job, e.g. while the tab reads a document, so that the
   * job does not wait for the worker's script; from then on a new one is started whenever a
   * job has taken it. Does nothing when one is already waiting.
   */
  prepare?(): void;
  dispose(): void;
}

export type TextDiffFailureCode = 'TEXT_DIFF_WORKER_UNAVAILABLE' | 'TEXT_DIFF_WORKER_FAILED';

export class TextDiffFailure extends Error {
  override name = 'TextDiffFailure';
  readonly userMessage = TEXT_DIFF_FAILURE_MESSAGE;
  constructor(
    readonly code: TextDiffFailureCode,
    /** The error object for display: the worker's own, or one made on the page. */
    readonly error: WorkerErrorRecord,
    /** A cancellation the page asked for itself; nothing is shown. */
    readonly silent: boolean,
    options?: { cause?: unknown; attempt?: number },
  ) {
    super(error.message, options);
    this.attempt = options?.attempt ?? 1;
  }

  /** The attempt that failed, the first being 1; the only count of attempts there is. */
  readonly attempt: number;

  get retryable(): boolean {
    return this.error.retryable;
  }

  /** The worker did not finish within its time limit; the limit in milliseconds, else null. */
  get timeoutMs(): number | null {
    return this.cause instanceof ComparisonWorkerTimeoutError ? this.cause.timeoutMs : null;
  }

  /** Whether another attempt may run: the failure is worth retrying and attempts remain. */
  get canRetry(): boolean {
    return !this.silent && this.retryable && this.attempt < TEXT_DIFF_MAX_ATTEMPTS;
  }
}

/** The shallow shape check of a worker's result; the rows come from our own worker. */
export function checkTextDiffResult(value: unknown): DiffResult {
  const record = value as Partial<Record<keyof DiffResult, unknown>> | null;
  if (
    typeof record !== 'object' ||
    record === null ||
    Array.isArray(record) ||
    !Array.isArray(record.lines) ||
    typeof record.stats !== 'object' ||
    record.stats === null ||
    typeof record.leftNoNewlineAtEof !== 'boolean' ||
    typeof record.rightNoNewlineAtEof !== 'boolean'
  ) {
    throw new Error(TEXT_DIFF_RESULT_MALFORMED_MESSAGE);
  }
  return value as DiffResult;
}

export function textDiffFailureFrom(failure: unknown, attempt = 1): TextDiffFailure {
  if (failure instanceof TextDiffFailure) return failure;
  const code: TextDiffFailureCode =
    failure instanceof ComparisonWorkerUnavailableError ? 'TEXT_DIFF_WORKER_UNAVAILABLE' : 'TEXT_DIFF_WORKER_FAILED';
  const error = workerFailureToErrorRecord(failure, { code, pipelineStage: 'compare', details: { operation: 'textDiff' } });
  const silent =
    failure instanceof ComparisonWorkerCancelledError &&
    (failure.reason === 'user' || failure.reason === 'superseded' || failure.reason === 'shutdown');
  return new TextDiffFailure(code, silent ? { ...error, retryable: false } : error, silent, { cause: failure, attempt });
}

type Settled = { ok: true; result: DiffResult } | { ok: false; failure: TextDiffFailure };

interface CacheEntry {
  leftText: string;
  rightText: string;
  /** Whitespace flag, profile JSON and run counter; the texts are compared apart to avoid copying them. */
  settingsKey: string;
  settled: Settled;
}

/** Null when the profile cannot be written as JSON: such a request is never cached, nor the same as another. */
function settingsKeyOf(request: TextDiffRequest): string | null {
  let profileJson: string;
  try {
    profileJson = request.profile === undefined || request.profile === null ? 'null' : (JSON.stringify(request.profile) ?? 'null');
  } catch {
    return null;
  }
  const structured = request.structured ? [request.structured.leftName, request.structured.rightName] : null;
  return JSON.stringify([request.ignoreWhitespace, profileJson, request.profileRunCounter ?? 0, structured]);
}

/** Whether two requests ask for the same comparison (the texts are compared as they are, never copied into a key). */
export function sameTextDiffRequest(a: TextDiffRequest, b: TextDiffRequest): boolean {
  const key = settingsKeyOf(a);
  return key !== null && key === settingsKeyOf(b) && a.leftText === b.leftText && a.rightText === b.rightText;
}

function hasProfile(request: TextDiffRequest): boolean {
  return request.profile !== undefined && request.profile !== null;
}

export function createTextDiffWorker(): Worker {
  return new Worker(new URL('./textDiffWorker.ts', import.meta.url), { type: 'module' });
}

export function createTextDiffService(options: { createWorker?: () => Worker | WorkerPort } = {}): TextDiffService {
  const createWorker = options.createWorker ?? createTextDiffWorker;
  const cache: CacheEntry[] = [];
  let running: { cancel(reason: CancellationReason): void } | null = null;
  let disposed = false;
  /** At most one worker started ahead and not yet given a job; used once, like any job's worker. */
  let spare: { port: WorkerPort; broken: boolean; onError: (event: Event) => void } | null = null;
  /** Set by the first `prepare`: only a tab that was told to expect large inputs keeps a worker waiting. */
  let keepSpare = false;

  const startSpare = (): void => {
    if (disposed || !keepSpare || spare !== null) return;
    let port: WorkerPort;
    try {
      port = createWorker();
    } catch {
      // The job will try again itself and report the failure there.
      return;
    }
    const entry = {
      port,
      broken: false,
      onError: (event: Event) => {
        // A spare that fails to load is dropped quietly; the job starts a fresh worker instead.
        event.preventDefault?.();
        entry.broken = true;
      },
    };
    port.addEventListener('error', entry.onError);
    spare = entry;
  };

  const dropSpare = (): WorkerPort | null => {
    const entry = spare;
    spare = null;
    if (entry === null) return null;
    entry.port.removeEventListener('error', entry.onError);
    if (!entry.broken) return entry.port;
    try {
      entry.port.terminate();
    } catch {
      // Gone either way.
    }
    return null;
  };

  const takeWorker = (): WorkerPort => dropSpare() ?? createWorker();

  const prepare = (): void => {
    keepSpare = true;
    startSpare();
  };

  const indexOf = (request: TextDiffRequest, settingsKey: string | null): number =>
    settingsKey === null
      ? -1
      : cache.findIndex((e) => e.settingsKey === settingsKey && e.leftText === request.leftText && e.rightText === request.rightText);

  const lookup = (request: TextDiffRequest, settingsKey: string | null): Settled | null => {
    const index = indexOf(request, settingsKey);
    if (index < 0) return null;
    const [entry] = cache.splice(index, 1);
    cache.push(entry);
    return entry.settled;
  };

  const forget = (request: TextDiffRequest, settingsKey: string | null): void => {
    const index = indexOf(request, settingsKey);
    if (index >= 0) cache.splice(index, 1);
  };

  const remember = (request: TextDiffRequest, settingsKey: string | null, settled: Settled): void => {
    if (settingsKey === null || disposed) return;
    if (!settled.ok && settled.failure.silent) return;
    cache.push({ leftText: request.leftText, rightText: request.rightText, settingsKey, settled });
    while (cache.length > TEXT_DIFF_CACHE_ENTRIES) cache.shift();
  };

  const fromSettled = (settled: Settled): Promise<DiffResult> =>
    settled.ok ? Promise.resolve(settled.result) : Promise.reject(settled.failure);

  const cancelledRun = (reason: CancellationReason): TextDiffRun => ({
    promise: Promise.reject(textDiffFailureFrom(new ComparisonWorkerCancelledError(reason))),
    cancel: () => undefined,
    fromCache: false,
    onPage: false,
  });

  // A superseded run is routinely dropped by its caller; its rejection must not be reported as unhandled.
  const handled = (run: TextDiffRun): TextDiffRun => {
    run.promise.catch(() => undefined);
    return run;
  };

  return {
    diff(request, diffOptions = {}) {
      return handled(startDiff(request, diffOptions));
    },
    prepare,
    dispose() {
      if (disposed) return;
      running?.cancel('shutdown');
      running = null;
      disposed = true;
      cache.length = 0;
      const unused = dropSpare();
      try {
        unused?.terminate();
      } catch {
        // Gone either way.
      }
    },
  };

  function startDiff(request: TextDiffRequest, diffOptions: TextDiffOptions): TextDiffRun {
    if (disposed) return cancelledRun('shutdown');
    running?.cancel('superseded');
    running = null;

    const settingsKey = settingsKeyOf(request);
    const { retryOf } = diffOptions;
    if (retryOf && !retryOf.canRetry) return { promise: Promise.reject(retryOf), cancel: () => undefined, fromCache: false, onPage: false };
    if (retryOf) forget(request, settingsKey);
    const cached = retryOf ? null : lookup(request, settingsKey);
    if (cached !== null) return { promise: fromSettled(cached), cancel: () => undefined, fromCache: true, onPage: false };

    if (
      !retryOf &&
      request.firstResultOfView === true &&
      !hasProfile(request) &&
      !request.structured &&
      request.leftText.length + request.rightText.length <= ON_PAGE_TEXT_DIFF_MAX_CODE_UNITS
    ) {
      let settled: Settled | null;
      try {
        const result = computeLineDiffWithinEditBudget(
          request.leftText,
          request.rightText,
          { ignoreWhitespace: request.ignoreWhitespace },
          ON_PAGE_TEXT_DIFF_MAX_EDIT_LENGTH,
        );
        settled = result === null ? null : { ok: true, result };
      } catch (thrown) {
        settled = { ok: false, failure: textDiffFailureFrom(thrown) };
      }
      if (settled !== null) {
        remember(request, settingsKey, settled);
        return { promise: fromSettled(settled), cancel: () => undefined, fromCache: false, onPage: true };
      }
    }

    const payload: TextDiffPayload = {
      leftText: request.leftText,
      rightText: request.rightText,
      ignoreWhitespace: request.ignoreWhitespace,
    };
    if (hasProfile(request)) payload.profile = request.profile;
    else if (request.structured) payload.structured = request.structured;

    let cancelledWith: CancellationReason | null = null;
    let job: ComparisonWorkerJob<DiffResult> | null = null;
    const control = {
      cancel(reason: CancellationReason) {
        if (cancelledWith !== null) return;
        cancelledWith = reason;
        job?.cancel(reason);
      },
    };
    running = control;

    // Millions of rows are made between pauses of the page, so that it keeps drawing and a
    // cancel (another comparison started meanwhile) still stops the work.
    const pause = async () => {
      await pageTurn();
      if (cancelledWith !== null) throw new ComparisonWorkerCancelledError(cancelledWith);
    };
    const unpackBetweenPauses = async (result: PackedDiffResult): Promise<DiffResult> => {
      let unpacked: unknown;
      try {
        unpacked = await unpackDiffResultInSlices(result, payload, pause);
      } catch (cause) {
        if (cause instanceof ComparisonWorkerCancelledError) throw cause;
        throw new ComparisonWorkerProtocolError(WORKER_RESULT_INVALID_MESSAGE, { cause });
      }
      try {
        return checkTextDiffResult(unpacked);
      } catch (cause) {
        throw new ComparisonWorkerProtocolError(WORKER_RESULT_INVALID_MESSAGE, { cause });
      }
    };

    // Long texts go as UTF-8 in moved buffers, encoded between pauses of the page; the buffers
    // are gone once posted, so every attempt encodes them anew.
    const posted = async (): Promise<{ payload: PostedTextDiffPayload; transfer: Transferable[] }> => {
      const leftText = await toWireTextInSlices(payload.leftText, pause);
      const rightText = await toWireTextInSlices(payload.rightText, pause);
      return { payload: { ...payload, leftText, rightText }, transfer: [...wireTextTransfer(leftText), ...wireTextTransfer(rightText)] };
    };

    const sendsAsIs = payload.leftText.length < WIRE_TEXT_MIN_CODE_UNITS && payload.rightText.length < WIRE_TEXT_MIN_CODE_UNITS;
    const attempt = async (): Promise<DiffResult> => {
      for (let attemptNo = retryOf ? retryOf.attempt + 1 : 1; ; attemptNo++) {
        try {
          const sending = sendsAsIs ? { payload, transfer: [] } : await posted();
          // A cancel while the texts were encoded: nothing is started.
          if (cancelledWith !== null) throw new ComparisonWorkerCancelledError(cancelledWith);
          job = startComparisonWorker<PostedTextDiffPayload, DiffResult | PackedDiffResult>({
            workerKind: TEXT_DIFF_WORKER_KIND,
            createWorker: takeWorker,
            timeoutMs: TEXT_DIFF_TIMEOUT_MS,
            // Packed rows are checked as they are unpacked, below.
            parseResult: (result) => (isPackedDiffResult(result) ? result : checkTextDiffResult(result)),
            onProgress: diffOptions.onProgress,
            ...sending,
          });
          const result = await job.promise;
          if (!isPackedDiffResult(result)) return result;
          return await unpackBetweenPauses(result);
        } catch (thrown) {
          // A cancel that arrived while this attempt was failing wins over the failure.
          if (cancelledWith !== null) throw textDiffFailureFrom(new ComparisonWorkerCancelledError(cancelledWith), attemptNo);
          const failure = textDiffFailureFrom(thrown, attemptNo);
          if (failure.silent || !failure.retryable || attemptNo >= TEXT_DIFF_MAX_ATTEMPTS) throw failure;
        }
      }
    };

    // A tab that needed a worker once is likely to need one again (an option toggled, a retry).
    const promise = attempt().then(
      (result) => {
        if (running === control) running = null;
        remember(request, settingsKey, { ok: true, result });
        startSpare();
        return result;
      },
      (thrown: unknown) => {
        if (running === control) running = null;
        startSpare();
        const failure = textDiffFailureFrom(thrown);
        remember(request, settingsKey, { ok: false, failure });
        throw failure;
      },
    );
    return {
      promise,
      cancel: (reason = 'user') => control.cancel(reason),
      fromCache: false,
      onPage: false,
    };
  }
}

/**
 * The longest the page's timers wait while work goes on in slices. A message to itself comes
 * round sooner than a timer (nested timers wait at least 4 ms each after a few), but WebKit runs
 * such messages ahead of due timers, so a chain of them alone would starve the page's timers.
 */
export const TIMER_TURN_MS = 16;
let lastTimerTurn = -Infinity;

/** Resolves in a task of its own, after the page has had its turn, its timers at least every `TIMER_TURN_MS`. */
function pageTurn(): Promise<void> {
  if (typeof MessageChannel !== 'function' || performance.now() - lastTimerTurn >= TIMER_TURN_MS) {
    return new Promise((resolve) =>
      setTimeout(() => {
        lastTimerTurn = performance.now();
        resolve();
      }, 0),
    );
  }
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}
