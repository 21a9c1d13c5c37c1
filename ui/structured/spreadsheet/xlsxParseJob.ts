// The reader worker's job: payload check, the freeze guard, then the workbook's record text.
import type { WorkerLoopConfig } from '../../diff_engine/workerLoop';
import { workbookRecordTextOf } from './xlsxParse';
import type { XlsxParsePayload } from './xlsxParseProtocol';

export { XLSX_PARSE_WORKER_KIND, type XlsxParsePayload } from './xlsxParseProtocol';
export const XLSX_PARSE_PAYLOAD_MESSAGE = 'XLSX解析要求にArrayBufferがありません';

/**
 * The objects a crafted workbook could reach through `__proto__` or `constructor` keys.
 * Freezing them before anything is read makes such a write fail instead of changing how
 * every later object of the worker behaves. RegExp.prototype is left alone: engines run
 * regular expressions on their fast path only while it is untouched, and with it frozen the
 * reader, which lives on regular expressions, took four to five times as long (2.1 s → 10 s
 * for a 5 MiB workbook in V8). A workbook's keys reach it only through a RegExp object.
 */
const BASE_OBJECTS: readonly object[] = [
  Object,
  Object.prototype,
  Function.prototype,
  Array,
  Array.prototype,
  String.prototype,
  Number.prototype,
  Boolean.prototype,
  Date.prototype,
  Map.prototype,
  Set.prototype,
  Promise.prototype,
  JSON,
  Math,
];

export function freezeBaseObjects(): void {
  for (const base of BASE_OBJECTS) Object.freeze(base);
}

function isByteBuffer(value: unknown): value is ArrayBuffer {
  return value instanceof ArrayBuffer || Object.prototype.toString.call(value) === '[object ArrayBuffer]';
}

export function parseXlsxPayload(payload: unknown): XlsxParsePayload {
  if (typeof payload !== 'object' || payload === null || !isByteBuffer((payload as { buffer?: unknown }).buffer)) {
    throw new Error(XLSX_PARSE_PAYLOAD_MESSAGE);
  }
  return { buffer: (payload as XlsxParsePayload).buffer };
}

/** `freeze` is the worker's guard; tests of the job in a shared process pass their own. */
export function xlsxParseWorkerConfig(freeze: () => void = freezeBaseObjects): WorkerLoopConfig<XlsxParsePayload, string> {
  return {
    parsePayload: parseXlsxPayload,
    run(payload) {
      freeze();
      return workbookRecordTextOf(new Uint8Array(payload.buffer));
    },
    errorDefaults: {
      code: 'XLSX_PARSE_FAILED',
      category: 'engine',
      pipelineStage: 'decode',
      retryable: false,
      details: { operation: 'xlsxParse' },
    },
  };
}
