// The page side of the comparison protocol: one worker per job, terminated once the job settles.
import {
  cancellationReasonSchema,
  jobIdentitySchema,
  jobIdSchema,
  progressTransitionViolation,
  requestIdSchema,
  workerResponseSchema,
  WORKER_ERROR_MESSAGE_MAX_LENGTH,
  WORKER_PROTOCOL_VERSION,
  type CancellationReason,
  type CancelRequest,
  type ErrorCategory,
  type PipelineStage,
  type StartRequest,
  type WorkerErrorRecord,
  type WorkerProgress,
} from './workerProtocol';

export const WORKER_KIND_MAX_LENGTH = 64;
/** Timers take a signed 32-bit delay and fire at once beyond it. */
const MAX_TIMER_DELAY_MS = 2 ** 31 - 1;

/** What the client needs of a worker; a real Worker fits, and so does a test double. */
export interface WorkerPort {
  postMessage(message: unknown, transfer?: Transferable[]): void;
  addEventListener(type: 'message' | 'messageerror' | 'error', listener: (event: Event) => void): void;
  removeEventListener(type: 'message' | 'messageerror' | 'error', listener: (event: Event) => void): void;
  terminate(): void;
}

export class ComparisonWorkerError extends Error {
  override name = 'ComparisonWorkerError';
}

export class ComparisonWorkerUnavailableError extends ComparisonWorkerError {
  override name = 'ComparisonWorkerUnavailableError';
  constructor(detail: string) {
    super(`Workerを開始できませんでした: ${detail}`);
  }
}

export class ComparisonWorkerProtocolError extends ComparisonWorkerError {
  override name = 'ComparisonWorkerProtocolError';
}

export type WorkerTransportKind = 'postMessage' | 'error' | 'messageerror';

export class ComparisonWorkerTransportError extends ComparisonWorkerError {
  override name = 'ComparisonWorkerTransportError';
  constructor(
    message: string,
    readonly transportKind: WorkerTransportKind,
  ) {
    super(message);
  }
}

export class ComparisonWorkerRemoteError extends ComparisonWorkerError {
  override name = 'ComparisonWorkerRemoteError';
  constructor(readonly error: WorkerErrorRecord) {
    super(error.message);
  }
}

export class ComparisonWorkerCancelledError extends ComparisonWorkerError {
  override name = 'ComparisonWorkerCancelledError';
  constructor(readonly reason: CancellationReason) {
    super(`Workerジョブはキャンセルされました (${reason})`);
  }
}

export class ComparisonWorkerTimeoutError extends ComparisonWorkerError {
  override name = 'ComparisonWorkerTimeoutError';
  readonly reason = 'timeout' as const;
  constructor(readonly timeoutMs: number) {
    super(`Workerジョブが${timeoutMs}ms以内に完了しませんでした`);
  }
}

export const WORKER_TIMEOUT_INVALID_MESSAGE = 'Worker timeoutは正の有限値である必要があります';
export const WORKER_IDENTITY_INVALID_MESSAGE = 'Worker要求のjobIdまたはrequestIdが正しくありません';
export const WORKER_RESPONSE_IDENTITY_MESSAGE = 'Worker応答に有効なprotocol version、jobId、requestIdがありません';
export const WORKER_RESPONSE_PROTOCOL_MESSAGE = 'Worker応答が共通プロトコルに違反しています';
export const WORKER_PROGRESS_MONOTONIC_MESSAGE = 'Worker進捗が単調性の制約に違反しています';
export const WORKER_RESULT_INVALID_MESSAGE = 'Worker結果の形式が正しくありません';
export const WORKER_RUN_FAILED_MESSAGE = 'Workerの実行に失敗しました';
export const WORKER_MESSAGE_UNREADABLE_MESSAGE = 'Worker応答を復元できませんでした';
export const WORKER_POST_FAILED_MESSAGE = 'Workerへ要求を送信できませんでした';

export interface ComparisonWorkerRequest<Payload, Result> {
  workerKind: string;
  createWorker: () => WorkerPort;
  requestId?: number;
  jobId?: string;
  /** Absent means no time limit. */
  timeoutMs?: number;
  signal?: AbortSignal;
  /** Reason sent when `signal` aborts; "superseded" unless told. */
  abortReason?: CancellationReason;
  /** Checks the worker's result; throws when it is not what the caller expects. */
  parseResult?: (result: unknown) => Result;
  onProgress?: (progress: WorkerProgress) => void;
  payload: Payload;
  transfer?: Transferable[];
}

export interface ComparisonWorkerJob<Result> {
  jobId: string;
  requestId: number;
  promise: Promise<Result>;
  /** Cancels the job unless it has already settled; "user" unless told. */
  cancel(reason?: CancellationReason): boolean;
  isActive(): boolean;
}

let lastRequestId = 0;

export function nextRequestId(): number {
  lastRequestId = lastRequestId >= Number.MAX_SAFE_INTEGER ? 1 : lastRequestId + 1;
  return lastRequestId;
}

/** For tests of the wrap-around only. */
export function setLastRequestIdForTesting(value: number): void {
  lastRequestId = value;
}

export function defaultJobId(workerKind: string, requestId: number, now: number = Date.now()): string {
  const kind = workerKind.replace(/[^A-Za-z0-9_-]/g, '-').slice(0, WORKER_KIND_MAX_LENGTH) || 'comparison';
  return `worker:${kind}:${now}:${requestId}`;
}

function describe(thrown: unknown): string {
  if (thrown instanceof Error && thrown.message) return thrown.message;
  if (typeof thrown === 'string' && thrown) return thrown;
  return String(thrown);
}

export function startComparisonWorker<Payload, Result = unknown>(
  request: ComparisonWorkerRequest<Payload, Result>,
): ComparisonWorkerJob<Result> {
  const requestId = request.requestId ?? nextRequestId();
  const jobId = request.jobId ?? defaultJobId(request.workerKind, requestId);
  const identity = { protocolVersion: WORKER_PROTOCOL_VERSION, jobId, requestId } as const;

  let active = true;
  let worker: WorkerPort | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let lastProgress: WorkerProgress | null = null;
  let resolvePromise!: (value: Result) => void;
  let rejectPromise!: (reason: unknown) => void;
  const promise = new Promise<Result>((resolve, reject) => {
    resolvePromise = resolve;
    rejectPromise = reject;
  });

  const onMessage = (event: Event): void => handleResponse((event as MessageEvent).data);
  const onMessageError = (): void => fail(new ComparisonWorkerTransportError(WORKER_MESSAGE_UNREADABLE_MESSAGE, 'messageerror'));
  const onError = (event: Event): void => {
    // Without this the failure would also surface as an uncaught error of the page.
    event.preventDefault?.();
    const message = (event as ErrorEvent).message;
    fail(new ComparisonWorkerTransportError(typeof message === 'string' && message ? message : WORKER_RUN_FAILED_MESSAGE, 'error'));
  };
  const onAbort = (): void => {
    cancel(request.abortReason ?? 'superseded');
  };

  // A longer limit is waited out in steps that each fit a timer.
  const armTimeout = (remainingMs: number): void => {
    timer = setTimeout(() => {
      if (remainingMs > MAX_TIMER_DELAY_MS) armTimeout(remainingMs - MAX_TIMER_DELAY_MS);
      else cancel('timeout');
    }, Math.min(remainingMs, MAX_TIMER_DELAY_MS));
  };

  const settle = (): boolean => {
    if (!active) return false;
    active = false;
    if (timer !== null) clearTimeout(timer);
    request.signal?.removeEventListener('abort', onAbort);
    if (worker !== null) {
      worker.removeEventListener('message', onMessage);
      worker.removeEventListener('messageerror', onMessageError);
      worker.removeEventListener('error', onError);
      try {
        worker.terminate();
      } catch {
        // The worker is gone either way.
      }
    }
    return true;
  };
  const fail = (error: unknown): void => {
    if (settle()) rejectPromise(error);
  };
  const succeed = (value: Result): void => {
    if (settle()) resolvePromise(value);
  };

  function cancel(reason: CancellationReason = 'user'): boolean {
    if (!active) return false;
    const parsedReason = cancellationReasonSchema.safeParse(reason);
    const sent: CancellationReason = parsedReason.success ? parsedReason.data : 'user';
    try {
      const message: CancelRequest = { ...identity, kind: 'cancel', reason: sent };
      worker?.postMessage(message);
    } catch {
      // The worker is terminated below; a lost cancel changes nothing.
    }
    fail(sent === 'timeout' ? new ComparisonWorkerTimeoutError(request.timeoutMs ?? 0) : new ComparisonWorkerCancelledError(sent));
    return true;
  }

  function handleResponse(data: unknown): void {
    if (!active) return;
    const id = jobIdentitySchema.safeParse(data);
    if (!id.success) {
      fail(new ComparisonWorkerProtocolError(WORKER_RESPONSE_IDENTITY_MESSAGE));
      return;
    }
    if (id.data.jobId !== jobId || id.data.requestId !== requestId) return;
    const parsed = workerResponseSchema.safeParse(data);
    if (!parsed.success) {
      fail(new ComparisonWorkerProtocolError(WORKER_RESPONSE_PROTOCOL_MESSAGE));
      return;
    }
    const response = parsed.data;
    switch (response.kind) {
      case 'progress': {
        if (progressTransitionViolation(lastProgress, response.progress) !== null) {
          fail(new ComparisonWorkerProtocolError(WORKER_PROGRESS_MONOTONIC_MESSAGE));
          return;
        }
        lastProgress = response.progress;
        try {
          request.onProgress?.(response.progress);
        } catch {
          // A faulty progress display must not fail the comparison.
        }
        return;
      }
      case 'result': {
        let value: Result;
        try {
          value = request.parseResult ? request.parseResult(response.result) : (response.result as Result);
        } catch (cause) {
          const error = new ComparisonWorkerProtocolError(WORKER_RESULT_INVALID_MESSAGE, { cause });
          fail(error);
          return;
        }
        succeed(value);
        return;
      }
      case 'error':
        fail(new ComparisonWorkerRemoteError(response.error));
        return;
      case 'cancelled':
        fail(new ComparisonWorkerCancelledError(response.reason));
        return;
    }
  }

  const begin = (): void => {
    if (!jobIdSchema.safeParse(jobId).success || !requestIdSchema.safeParse(requestId).success) {
      fail(new ComparisonWorkerProtocolError(WORKER_IDENTITY_INVALID_MESSAGE));
      return;
    }
    const { timeoutMs } = request;
    if (timeoutMs !== undefined && !(typeof timeoutMs === 'number' && Number.isFinite(timeoutMs) && timeoutMs > 0)) {
      fail(new ComparisonWorkerProtocolError(WORKER_TIMEOUT_INVALID_MESSAGE));
      return;
    }
    if (request.signal?.aborted) {
      cancel(request.abortReason ?? 'superseded');
      return;
    }
    try {
      worker = request.createWorker();
    } catch (thrown) {
      fail(new ComparisonWorkerUnavailableError(describe(thrown)));
      return;
    }
    worker.addEventListener('message', onMessage);
    worker.addEventListener('messageerror', onMessageError);
    worker.addEventListener('error', onError);
    request.signal?.addEventListener('abort', onAbort, { once: true });
    if (timeoutMs !== undefined) armTimeout(timeoutMs);
    try {
      const message: StartRequest = { ...identity, kind: 'start', payload: request.payload };
      worker.postMessage(message, request.transfer ?? []);
    } catch (thrown) {
      fail(new ComparisonWorkerTransportError(`${WORKER_POST_FAILED_MESSAGE}: ${describe(thrown)}`, 'postMessage'));
    }
  };
  begin();

  return { jobId, requestId, promise, cancel, isActive: () => active };
}

export interface DisplayErrorOptions {
  code: string;
  pipelineStage: PipelineStage | null;
  details?: WorkerErrorRecord['details'];
}

/**
 * The error object shown for a failed job. The worker's own error is kept as it came;
 * page-side failures get the caller's code. Only a worker that never started or broke the
 * protocol is not worth retrying; a timeout is not either, since the same input would run
 * as long again.
 */
export function workerFailureToErrorRecord(failure: unknown, options: DisplayErrorOptions): WorkerErrorRecord {
  if (failure instanceof ComparisonWorkerRemoteError) return failure.error;
  const protocol = failure instanceof ComparisonWorkerProtocolError;
  const category: ErrorCategory = protocol ? 'security' : 'engine';
  const retryable = !(
    failure instanceof ComparisonWorkerUnavailableError ||
    protocol ||
    failure instanceof ComparisonWorkerTimeoutError
  );
  const raw = failure instanceof Error ? failure.message : typeof failure === 'string' ? failure : '';
  const message = (raw || WORKER_RUN_FAILED_MESSAGE).slice(0, WORKER_ERROR_MESSAGE_MAX_LENGTH);
  return { code: options.code, category, message, pipelineStage: options.pipelineStage, retryable, details: options.details ?? {} };
}
