// The worker side of the comparison protocol: one job at a time, every failure posted as an envelope.
import {
  errorCategorySchema,
  identityOf,
  jobIdentitySchema,
  progressTransitionViolation,
  sameJob,
  workerErrorSchema,
  workerProgressSchema,
  workerRequestSchema,
  WORKER_ERROR_CODE_MAX_LENGTH,
  WORKER_ERROR_MESSAGE_MAX_LENGTH,
  type CancellationReason,
  type ErrorCategory,
  type JobIdentity,
  type PipelineStage,
  type StartRequest,
  type WorkerErrorRecord,
  type WorkerProgress,
  type WorkerResponse,
} from './workerProtocol';

export const WORKER_BUSY_MESSAGE = 'Workerは別の要求を処理中です';
export const WORKER_UNEXPECTED_ERROR_MESSAGE = 'Workerで予期しないエラーが発生しました';
export const WORKER_EMPTY_ERROR_MESSAGE = 'Workerでエラーが発生しました';
export const WORKER_REQUEST_INVALID_MESSAGE = 'Worker要求が共通プロトコルに違反しています';
export const WORKER_PROGRESS_INVALID_MESSAGE = 'Worker進捗の形式が正しくありません';

export class WorkerProgressTransitionError extends Error {
  override readonly name = 'WorkerProgressTransitionError';
  constructor(readonly violation: string) {
    super(`worker progress transition rejected: ${violation}`);
  }
}

export interface WorkerErrorDefaults {
  code: string;
  category?: ErrorCategory;
  pipelineStage?: PipelineStage | null;
  retryable?: boolean;
  details?: Record<string, unknown>;
}

export interface WorkerJobContext {
  identity: JobIdentity;
  /** Throws WorkerProgressTransitionError when the report would move backwards. */
  reportProgress(progress: WorkerProgress): void;
  isCancellationRequested(): boolean;
}

export interface WorkerLoopConfig<Payload, Result> {
  /** Validates the start payload; throws with the message to send back. */
  parsePayload(payload: unknown): Payload;
  run(payload: Payload, context: WorkerJobContext): Result | Promise<Result>;
  errorDefaults: WorkerErrorDefaults;
  /** Buffers to move rather than copy with the result. */
  resultTransfer?(result: Result): Transferable[];
}

export type PostResponse = (response: WorkerResponse, transfer?: Transferable[]) => void;

export interface WorkerLoop {
  handleMessage(data: unknown): void;
  /** Whether a job is running; for tests and diagnostics. */
  isBusy(): boolean;
}

interface CurrentJob {
  identity: JobIdentity;
  cancelled: boolean;
  lastProgress: WorkerProgress | null;
}

/**
 * The loop is built apart from any worker global so that it can be driven by hand;
 * `startWorkerLoop` attaches it to the worker it runs in.
 */
export function createWorkerLoop<Payload, Result>(config: WorkerLoopConfig<Payload, Result>, post: PostResponse): WorkerLoop {
  let current: CurrentJob | null = null;

  // Posting can fail (a result that cannot be cloned); the loop must survive it.
  const safePost = (response: WorkerResponse, transfer?: Transferable[]): boolean => {
    try {
      post(response, transfer);
      return true;
    } catch {
      return false;
    }
  };

  const postError = (identity: JobIdentity, error: WorkerErrorRecord): void => {
    safePost({ ...identityOf(identity), kind: 'error', error });
  };

  const finishJob = async (job: CurrentJob, payload: Payload): Promise<void> => {
    const context: WorkerJobContext = {
      identity: job.identity,
      isCancellationRequested: () => job.cancelled,
      reportProgress(progress) {
        if (job.cancelled || current !== job) return;
        const parsed = workerProgressSchema.safeParse(progress);
        if (!parsed.success) throw new TypeError(`${WORKER_PROGRESS_INVALID_MESSAGE}: ${parsed.error.issues[0]?.message ?? ''}`);
        const violation = progressTransitionViolation(job.lastProgress, parsed.data);
        if (violation !== null) throw new WorkerProgressTransitionError(violation);
        job.lastProgress = parsed.data;
        safePost({ ...identityOf(job.identity), kind: 'progress', progress: parsed.data });
      },
    };
    try {
      const result = await config.run(payload, context);
      if (job.cancelled) return;
      let transfer: Transferable[] | undefined;
      try {
        transfer = config.resultTransfer?.(result);
      } catch {
        transfer = undefined;
      }
      try {
        post({ ...identityOf(job.identity), kind: 'result', result }, transfer);
      } catch (postFailure) {
        postError(job.identity, errorRecordFromThrown(postFailure, config.errorDefaults));
      }
    } catch (thrown) {
      // After a cancel the page has settled on "cancelled"; nothing else may follow it.
      if (!job.cancelled) postError(job.identity, errorRecordFromThrown(thrown, config.errorDefaults));
    } finally {
      if (current === job) current = null;
    }
  };

  const handleStart = (request: StartRequest): void => {
    if (current !== null) {
      postError(request, {
        code: 'WORKER_BUSY',
        category: 'resourceLimit',
        message: WORKER_BUSY_MESSAGE,
        pipelineStage: null,
        retryable: true,
        details: { boundary: 'dispatch' },
      });
      return;
    }
    let payload: Payload;
    try {
      payload = config.parsePayload(request.payload);
    } catch (thrown) {
      postError(request, {
        ...errorRecordFromThrown(thrown, { code: 'WORKER_PAYLOAD_INVALID' }),
        code: 'WORKER_PAYLOAD_INVALID',
        category: 'input',
        retryable: false,
        details: { boundary: 'payload' },
      });
      return;
    }
    const job: CurrentJob = { identity: identityOf(request), cancelled: false, lastProgress: null };
    current = job;
    // Started on a microtask so that no job code runs inside the message handler itself.
    void Promise.resolve().then(() => finishJob(job, payload));
  };

  const handleCancel = (identity: JobIdentity, reason: CancellationReason): void => {
    const job = current;
    if (job === null || !sameJob(job.identity, identity) || job.cancelled) return;
    job.cancelled = true;
    safePost({ ...identityOf(job.identity), kind: 'cancelled', reason });
  };

  return {
    isBusy: () => current !== null,
    handleMessage(data) {
      try {
        const parsed = workerRequestSchema.safeParse(data);
        if (!parsed.success) {
          const identity = jobIdentitySchema.safeParse(data);
          if (identity.success) {
            postError(identity.data, {
              code: 'WORKER_PROTOCOL_ERROR',
              category: 'input',
              message: WORKER_REQUEST_INVALID_MESSAGE,
              pipelineStage: null,
              retryable: false,
              details: { boundary: 'request' },
            });
          }
          return;
        }
        if (parsed.data.kind === 'start') handleStart(parsed.data);
        else handleCancel(parsed.data, parsed.data.reason);
      } catch {
        // Nothing a message carries may take the loop down.
      }
    },
  };
}

/** Reads one property of a thrown value; a throwing getter or proxy reads as absent. */
function propertyOf(thrown: object, key: string): unknown {
  try {
    return (thrown as Record<string, unknown>)[key];
  } catch {
    return undefined;
  }
}

function messageOf(thrown: unknown): string {
  const message = typeof thrown === 'string' ? thrown : typeof thrown === 'object' && thrown !== null ? propertyOf(thrown, 'message') : undefined;
  if (typeof message !== 'string') return WORKER_UNEXPECTED_ERROR_MESSAGE;
  if (message.length === 0) return WORKER_EMPTY_ERROR_MESSAGE;
  return message.length > WORKER_ERROR_MESSAGE_MAX_LENGTH ? message.slice(0, WORKER_ERROR_MESSAGE_MAX_LENGTH) : message;
}

/**
 * An error that describes itself (a string code, a known category and a retryable flag,
 * as the engine's resource-limit errors do) keeps that description; anything else takes
 * the worker's defaults.
 */
function selfDescription(thrown: unknown): Pick<WorkerErrorRecord, 'code' | 'category' | 'retryable'> | null {
  if (typeof thrown !== 'object' || thrown === null) return null;
  const code = propertyOf(thrown, 'code');
  const category = propertyOf(thrown, 'category');
  const retryable = propertyOf(thrown, 'retryable');
  if (typeof code !== 'string' || code.length === 0 || code.length > WORKER_ERROR_CODE_MAX_LENGTH) return null;
  const parsedCategory = errorCategorySchema.safeParse(category);
  if (!parsedCategory.success || typeof retryable !== 'boolean') return null;
  return { code, category: parsedCategory.data, retryable };
}

export function errorRecordFromThrown(thrown: unknown, defaults: WorkerErrorDefaults): WorkerErrorRecord {
  const record: WorkerErrorRecord = {
    code: defaults.code,
    category: defaults.category ?? 'engine',
    message: messageOf(thrown),
    pipelineStage: defaults.pipelineStage ?? null,
    retryable: defaults.retryable ?? true,
    details: (defaults.details ?? {}) as WorkerErrorRecord['details'],
    ...selfDescription(thrown),
  };
  // Defaults come from code, not from the wire, but a bad one must not produce an envelope the page rejects.
  return workerErrorSchema.safeParse(record).success
    ? record
    : { ...record, code: record.code.slice(0, WORKER_ERROR_CODE_MAX_LENGTH) || 'WORKER_FAILED', details: {} };
}

interface WorkerScope {
  postMessage(message: unknown, transfer?: Transferable[]): void;
  addEventListener(type: 'message', listener: (event: MessageEvent) => void): void;
}

/** Runs the loop in the current dedicated worker. */
export function startWorkerLoop<Payload, Result>(
  config: WorkerLoopConfig<Payload, Result>,
  scope: WorkerScope = self as unknown as WorkerScope,
): WorkerLoop {
  const loop = createWorkerLoop(config, (response, transfer) => scope.postMessage(response, transfer ?? []));
  scope.addEventListener('message', (event) => loop.handleMessage(event.data));
  return loop;
}
