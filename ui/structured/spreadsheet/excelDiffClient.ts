// The page side of a spreadsheet comparison: one worker per job, the result check, the
// failure as the view shows it, and the attempts of one pair of contents.
import {
  ComparisonWorkerCancelledError,
  ComparisonWorkerUnavailableError,
  startComparisonWorker,
  workerFailureToErrorRecord,
  type WorkerPort,
} from '../../diff_engine/workerClient';
import type { CancellationReason, WorkerErrorRecord, WorkerProgress } from '../../diff_engine/workerProtocol';
import type { AlignmentMode, WorkbookDiff } from './excelDiff';
import { EXCEL_DIFF_WORKER_KIND, type ExcelDiffPayload } from './excelDiffJob';

export const EXCEL_DIFF_TIMEOUT_MS = 120_000;
/** Attempts in all for one pair of contents, the first included. */
export const EXCEL_DIFF_MAX_ATTEMPTS = 3;
export const EXCEL_DIFF_RESULT_MALFORMED_MESSAGE = 'excel diff result is malformed';
export const EXCEL_CONTENT_INVALID_MESSAGE = 'ファイルをもう一度ドロップし直すか、内容が Excel 形式か確認してください。';

function newExcelDiffWorker(): Worker {
  return new Worker(new URL('./excelDiffWorker.ts', import.meta.url), { type: 'module' });
}

/** How long a worker made ahead waits for its comparison before it is let go. */
export const SPARE_WORKER_IDLE_MS = 60_000;

/**
 * One comparison worker made ahead while workbooks are read, so that the comparison that
 * follows does not wait for the worker's code to load (about 80 ms in WebKit). It has no
 * job until one takes it; one that failed to load is dropped, not handed out.
 */
let spare: { worker: Worker; dispose(): void } | null = null;

export function prepareExcelDiffWorker(): void {
  if (spare !== null || typeof Worker === 'undefined') return;
  let worker: Worker;
  try {
    worker = newExcelDiffWorker();
  } catch {
    return;
  }
  const drop = () => {
    if (spare?.worker !== worker) return;
    spare.dispose();
    spare = null;
    worker.terminate();
  };
  const timer = setTimeout(drop, SPARE_WORKER_IDLE_MS);
  worker.addEventListener('error', drop);
  spare = {
    worker,
    dispose() {
      clearTimeout(timer);
      worker.removeEventListener('error', drop);
    },
  };
}

export function createExcelDiffWorker(): Worker {
  if (spare !== null) {
    const { worker } = spare;
    spare.dispose();
    spare = null;
    return worker;
  }
  return newExcelDiffWorker();
}

/** Null is a valid answer (a content that is not a workbook); anything else must look like a comparison. */
export function checkExcelDiffResult(value: unknown): WorkbookDiff | null {
  if (value === null) return null;
  const record = value as Partial<Record<keyof WorkbookDiff, unknown>>;
  if (
    typeof value !== 'object' ||
    Array.isArray(value) ||
    !Array.isArray(record.sheets) ||
    typeof record.totalMismatched !== 'number' ||
    typeof record.totalCells !== 'number'
  ) {
    throw new Error(EXCEL_DIFF_RESULT_MALFORMED_MESSAGE);
  }
  return value as WorkbookDiff;
}

export const EXCEL_CONTENT_INVALID_ERROR: WorkerErrorRecord = {
  code: 'EXCEL_CONTENT_INVALID',
  category: 'input',
  message: EXCEL_CONTENT_INVALID_MESSAGE,
  pipelineStage: 'decode',
  retryable: false,
  details: { operation: 'excelDiff' },
};

export function excelDiffErrorOf(failure: unknown): WorkerErrorRecord {
  const code = failure instanceof ComparisonWorkerUnavailableError ? 'EXCEL_DIFF_WORKER_UNAVAILABLE' : 'EXCEL_DIFF_WORKER_FAILED';
  return workerFailureToErrorRecord(failure, { code, pipelineStage: 'decode', details: { operation: 'excelDiff' } });
}

/** A cancellation the page asked for itself: nothing to show. */
export function isQuietCancel(failure: unknown): boolean {
  return failure instanceof ComparisonWorkerCancelledError && failure.reason !== 'timeout';
}

export type ExcelDiffOutcome = { ok: true; diff: WorkbookDiff } | { ok: false; error: WorkerErrorRecord } | { ok: false; cancelled: true };

export interface ExcelDiffRun {
  jobId: string;
  promise: Promise<ExcelDiffOutcome>;
  cancel(reason: CancellationReason): void;
}

export interface ExcelDiffRequest {
  leftContent: string;
  rightContent: string;
  alignment: AlignmentMode;
  onProgress?: (progress: WorkerProgress) => void;
  createWorker?: () => Worker | WorkerPort;
}

/** One job; never rejects: every ending is an outcome. */
export function runExcelDiffJob(request: ExcelDiffRequest): ExcelDiffRun {
  const payload: ExcelDiffPayload = { leftContent: request.leftContent, rightContent: request.rightContent };
  if (request.alignment.mode !== 'positional') payload.alignment = request.alignment;
  const job = startComparisonWorker<ExcelDiffPayload, WorkbookDiff | null>({
    workerKind: EXCEL_DIFF_WORKER_KIND,
    createWorker: request.createWorker ?? createExcelDiffWorker,
    timeoutMs: EXCEL_DIFF_TIMEOUT_MS,
    parseResult: checkExcelDiffResult,
    onProgress: request.onProgress,
    payload,
  });
  const promise = job.promise.then(
    (diff): ExcelDiffOutcome => (diff === null ? { ok: false, error: EXCEL_CONTENT_INVALID_ERROR } : { ok: true, diff }),
    (failure: unknown): ExcelDiffOutcome => (isQuietCancel(failure) ? { ok: false, cancelled: true } : { ok: false, error: excelDiffErrorOf(failure) }),
  );
  return { jobId: job.jobId, promise, cancel: (reason) => job.cancel(reason) };
}

export type RetryState = '再試行可能' | '再試行回数の上限' | '再試行不可';

export function retryStateOf(error: WorkerErrorRecord, attempt: number): RetryState {
  if (!error.retryable) return '再試行不可';
  return attempt < EXCEL_DIFF_MAX_ATTEMPTS ? '再試行可能' : '再試行回数の上限';
}

export function failureStageLine(error: WorkerErrorRecord, attempt: number): string {
  return `工程: ${error.pipelineStage ?? '不明'} · ${retryStateOf(error, attempt)} · ${error.code}`;
}
