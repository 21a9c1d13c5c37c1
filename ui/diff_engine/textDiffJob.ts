// The text diff job as the worker loop runs it; kept apart from the worker entry so it can be tested directly.
import { normalizeStructured } from '../structured/json-yaml/structuredNormalize';
import { computeLineDiff } from './lineDiff';
import { checkProfileForTextRun, runTextPrecisionProfile } from './precision/profileRun';
import type { DiffResult } from './types';
import type { TextDiffPayload } from './textDiffPayload';
import type { WorkerLoopConfig } from './workerLoop';

export const TEXT_PAYLOAD_NOT_OBJECT_MESSAGE = 'テキスト比較payloadはobjectである必要があります';
export const TEXT_PAYLOAD_INVALID_MESSAGE = 'テキスト比較payloadの形式が正しくありません';
export const TEXT_DIFF_PROGRESS_MESSAGE = 'テキスト差分を計算しています';

const PAYLOAD_KEYS = new Set(['leftText', 'rightText', 'ignoreWhitespace', 'profile', 'structured']);

function isStructuredSides(value: unknown): value is { leftName: string; rightName: string } {
  if (typeof value !== 'object' || value === null) return false;
  const { leftName, rightName } = value as Record<string, unknown>;
  return typeof leftName === 'string' && typeof rightName === 'string' && Object.keys(value).length === 2;
}

export function parseTextDiffPayload(value: unknown): TextDiffPayload {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) throw new Error(TEXT_PAYLOAD_NOT_OBJECT_MESSAGE);
  const record = value as Record<string, unknown>;
  if (
    typeof record.leftText !== 'string' ||
    typeof record.rightText !== 'string' ||
    typeof record.ignoreWhitespace !== 'boolean' ||
    Object.keys(record).some((key) => !PAYLOAD_KEYS.has(key))
  ) {
    throw new Error(TEXT_PAYLOAD_INVALID_MESSAGE);
  }
  const payload: TextDiffPayload = { leftText: record.leftText, rightText: record.rightText, ignoreWhitespace: record.ignoreWhitespace };
  if (record.structured !== undefined && record.structured !== null) {
    if (!isStructuredSides(record.structured) || record.profile !== undefined && record.profile !== null) throw new Error(TEXT_PAYLOAD_INVALID_MESSAGE);
    payload.structured = { leftName: record.structured.leftName, rightName: record.structured.rightName };
  }
  // null is how a page says "no profile" as well as leaving the field out.
  if (record.profile !== undefined && record.profile !== null) {
    const check = checkProfileForTextRun(record.profile);
    if (!check.ok) throw new Error(check.message);
    payload.profile = check.profile;
  }
  return payload;
}

export const textDiffWorkerConfig: WorkerLoopConfig<TextDiffPayload, DiffResult> = {
  parsePayload: parseTextDiffPayload,
  run(given, context) {
    // Canonical texts first, here in the worker: a large file's parse never holds up the page.
    const left = given.structured ? normalizeStructured(given.leftText, given.structured.leftName) : null;
    const right = given.structured ? normalizeStructured(given.rightText, given.structured.rightName) : null;
    const payload = left && right ? { ...given, leftText: left.normalized, rightText: right.normalized } : given;
    const totalUnits = payload.leftText.length + payload.rightText.length;
    context.reportProgress({
      percent: 0,
      pipelineStage: 'compare',
      stage: 'diffing',
      completedUnits: 0,
      totalUnits,
      message: TEXT_DIFF_PROGRESS_MESSAGE,
    });
    // No progress or cancellation checks inside: a cancelled job is stopped by terminating its worker.
    const result =
      payload.profile !== undefined
        ? runTextPrecisionProfile({
            leftText: payload.leftText,
            rightText: payload.rightText,
            profile: payload.profile,
            ignoreWhitespace: payload.ignoreWhitespace,
          })
        : computeLineDiff(payload.leftText, payload.rightText, { ignoreWhitespace: payload.ignoreWhitespace });
    context.reportProgress({
      percent: 99,
      pipelineStage: 'compare',
      stage: 'diffComplete',
      completedUnits: totalUnits,
      totalUnits,
      message: null,
    });
    if (!left || !right) return result;
    const advisory = (side: typeof left) => ({ ok: side.ok, error: side.error, warning: side.warning });
    return { ...result, structured: { left: advisory(left), right: advisory(right) } };
  },
  errorDefaults: {
    code: 'TEXT_DIFF_FAILED',
    category: 'engine',
    pipelineStage: 'compare',
    retryable: false,
    details: { operation: 'textDiff' },
  },
};
