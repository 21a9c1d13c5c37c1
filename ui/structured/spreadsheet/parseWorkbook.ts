// The page side of reading a workbook: the size gate, then one reader worker per file.
import {
  ComparisonWorkerTimeoutError,
  ComparisonWorkerUnavailableError,
  startComparisonWorker,
  type WorkerPort,
} from '../../diff_engine/workerClient';
import { cancellationReasonSchema, type CancellationReason } from '../../diff_engine/workerProtocol';
import { prepareExcelDiffWorker } from './excelDiffClient';
import { XLSX_PARSE_WORKER_KIND, type XlsxParsePayload } from './xlsxParseProtocol';

export const MAX_WORKBOOK_BYTES = 5 * 1024 * 1024;
/** A workbook within the size limit reads in under two seconds; four times that means it never will. */
export const XLSX_PARSE_TIMEOUT_MS = 8_000;

export const WORKBOOK_TOO_LARGE_MESSAGE = 'Excel ファイルは 5.0 MB まで対応しています。小さいファイルに分割して比較してください。';
export const XLSX_PARSE_TIMEOUT_MESSAGE = 'Excel ファイルの解析がタイムアウトしました。小さいファイルに分割して比較してください。';
export const XLSX_RESULT_NOT_TEXT_MESSAGE = 'XLSX解析結果が文字列ではありません';

export function createXlsxParseWorker(): Worker {
  return new Worker(new URL('./xlsxParseWorker.ts', import.meta.url), { type: 'module' });
}

/** The caller's abort reason as the protocol knows it; anything unknown counts as superseded. */
export function cancellationReasonOf(reason: unknown): CancellationReason {
  const named = typeof reason === 'object' && reason !== null && 'reason' in reason ? (reason as { reason: unknown }).reason : reason;
  const parsed = cancellationReasonSchema.safeParse(named);
  return parsed.success ? parsed.data : 'superseded';
}

function checkRecordText(result: unknown): string {
  if (typeof result !== 'string') throw new Error(XLSX_RESULT_NOT_TEXT_MESSAGE);
  return result;
}

export interface ParseWorkbookOptions {
  signal?: AbortSignal;
  createWorker?: () => Worker | WorkerPort;
  timeoutMs?: number;
}

/**
 * The workbook record text of a file. Failures reject with an error whose message is the
 * one to show; when the caller's signal aborts, the rejection is the signal's reason.
 */
export async function parseWorkbookFile(file: Blob, options: ParseWorkbookOptions = {}): Promise<string> {
  if (file.size > MAX_WORKBOOK_BYTES) throw new Error(WORKBOOK_TOO_LARGE_MESSAGE);
  const { signal } = options;
  // The worker loads the reader while the file's bytes are read, not after.
  let worker: Worker | WorkerPort;
  try {
    worker = (options.createWorker ?? createXlsxParseWorker)();
  } catch (thrown) {
    throw new ComparisonWorkerUnavailableError(thrown instanceof Error ? thrown.message : String(thrown));
  }
  let buffer: ArrayBuffer;
  try {
    buffer = await file.arrayBuffer();
    if (signal?.aborted) throw signal.reason;
  } catch (failure) {
    worker.terminate();
    throw failure;
  }
  const job = startComparisonWorker<XlsxParsePayload, string>({
    workerKind: XLSX_PARSE_WORKER_KIND,
    createWorker: () => worker,
    timeoutMs: options.timeoutMs ?? XLSX_PARSE_TIMEOUT_MS,
    parseResult: checkRecordText,
    payload: { buffer },
    // Moved, not copied: a 5 MiB workbook would otherwise live twice in the page.
    transfer: [buffer],
  });
  const onAbort = () => job.cancel(cancellationReasonOf(signal?.reason));
  signal?.addEventListener('abort', onAbort, { once: true });
  try {
    return await job.promise;
  } catch (failure) {
    if (signal?.aborted) throw signal.reason;
    if (failure instanceof ComparisonWorkerTimeoutError) throw new Error(XLSX_PARSE_TIMEOUT_MESSAGE, { cause: failure });
    throw failure;
  } finally {
    signal?.removeEventListener('abort', onAbort);
  }
}

/**
 * The workspace's extractor for Excel files. The reader reports no progress of its own. A
 * workbook loaded here is about to be compared: the comparison's worker is made meanwhile.
 */
export function extractWorkbookText(file: File, options: { signal: AbortSignal; onProgress?: (message: string) => void }): Promise<string> {
  prepareExcelDiffWorker();
  return parseWorkbookFile(file, { signal: options.signal });
}
