// One side's canonical JSON or YAML text, read on a thread of its own: the text diff worker
// hands a large right side here and reads the left one itself, so the two parses overlap.
import type { NormalizedSide } from '../structured/json-yaml/structuredNormalize';
import type { WorkerLoopConfig } from './workerLoop';

export const STRUCTURED_SIDE_WORKER_KIND = 'structured-side';
export const STRUCTURED_SIDE_PAYLOAD_MESSAGE = '構造化データの読み取り要求の形式が正しくありません';
export const STRUCTURED_SIDE_RESULT_MESSAGE = '構造化データの読み取り結果の形式が正しくありません';

export interface StructuredSidePayload {
  content: string;
  fileName: string;
}

export function parseStructuredSidePayload(value: unknown): StructuredSidePayload {
  const record = value as Partial<Record<keyof StructuredSidePayload, unknown>> | null;
  if (typeof record !== 'object' || record === null || typeof record.content !== 'string' || typeof record.fileName !== 'string') {
    throw new Error(STRUCTURED_SIDE_PAYLOAD_MESSAGE);
  }
  return { content: record.content, fileName: record.fileName };
}

const nullableString = (value: unknown): boolean => value === null || typeof value === 'string';

export function parseStructuredSideResult(value: unknown): NormalizedSide {
  const record = value as Partial<Record<keyof NormalizedSide, unknown>> | null;
  if (
    typeof record !== 'object' ||
    record === null ||
    typeof record.normalized !== 'string' ||
    typeof record.ok !== 'boolean' ||
    !nullableString(record.error) ||
    !nullableString(record.warning)
  ) {
    throw new Error(STRUCTURED_SIDE_RESULT_MESSAGE);
  }
  return { normalized: record.normalized, ok: record.ok, error: record.error as string | null, warning: record.warning as string | null };
}

export function structuredSideWorkerConfig(): WorkerLoopConfig<StructuredSidePayload, NormalizedSide> {
  return {
    parsePayload: parseStructuredSidePayload,
    async run({ content, fileName }) {
      const { normalizeStructured } = await import('../structured/json-yaml/structuredNormalize');
      return normalizeStructured(content, fileName);
    },
    errorDefaults: {
      code: 'STRUCTURED_SIDE_FAILED',
      category: 'engine',
      pipelineStage: 'compare',
      retryable: false,
      details: { operation: 'structuredSide' },
    },
  };
}
