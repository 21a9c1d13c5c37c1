// The text diff job as the worker loop runs it; kept apart from the worker entry so it can be tested directly.
import { structuredKindOf } from '../structured/json-yaml/structuredKind';
import type { NormalizedSide } from '../structured/json-yaml/structuredNormalize';
import { startLineDiff } from './lineDiff';
import { packDiffResult, packedRowsTransfer, PACKED_ROWS_MIN, type PackedDiffResult } from './packedRows';
import { checkProfileForTextRun, runTextPrecisionProfile } from './precision/profileRun';
import type { DiffResult } from './types';
import type { TextDiffPayload } from './textDiffPayload';
import type { WorkerJobContext, WorkerLoopConfig } from './workerLoop';
import { fromWireText, isWireText, toWireText } from './wireText';

export const TEXT_PAYLOAD_NOT_OBJECT_MESSAGE = 'テキスト比較payloadはobjectである必要があります';
export const TEXT_PAYLOAD_INVALID_MESSAGE = 'テキスト比較payloadの形式が正しくありません';
export const TEXT_DIFF_PROGRESS_MESSAGE = 'テキスト差分を計算しています';
/** Work units (diagonals visited plus lines compared) the search runs between two looks at the clock. */
export const TEXT_DIFF_SLICE_WORK = 2_000_000;
/** How long the search runs before it lets the worker read its messages and posts its progress. */
export const TEXT_DIFF_YIELD_INTERVAL_MS = 100;
/** Searches stop at this percent: 99 belongs to the finished diff. */
const SEARCH_MAX_PERCENT = 98;

export function textDiffSearchMessage(editCost: number): string {
  return `テキスト差分を計算しています（編集距離 ${editCost} 行まで探索済み）`;
}

/** Thrown out of a cancelled search; the loop posts nothing after a cancel, so it is never seen. */
class TextDiffCancelled extends Error {
  override readonly name = 'TextDiffCancelled';
}

export interface TextDiffJobClock {
  now(): number;
  /** Lets the worker handle its messages (a cancel among them) before the search goes on. */
  yieldToMessages(): Promise<void>;
}

export const defaultTextDiffClock: TextDiffJobClock = {
  now: () => performance.now(),
  yieldToMessages: () => new Promise((resolve) => setTimeout(resolve, 0)),
};

/**
 * One side's canonical text computed on another thread. That thread belongs to this worker, so
 * the page's ending this worker on a cancel ends it too.
 */
export type NormalizeAside = (content: string, fileName: string) => Promise<NormalizedSide>;

export interface TextDiffJobOptions {
  /** Where the right side of a large structured pair is read while the left one is read here. */
  normalizeAside?: NormalizeAside;
}

/**
 * A right side at least this long (in code units) is read on a thread of its own. Below it the
 * extra worker's start and the copies of the texts cost more than the overlap saves.
 */
export const PARALLEL_NORMALIZE_MIN_CODE_UNITS = 2_000_000;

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
    !isWireText(record.leftText) ||
    !isWireText(record.rightText) ||
    typeof record.ignoreWhitespace !== 'boolean' ||
    Object.keys(record).some((key) => !PAYLOAD_KEYS.has(key))
  ) {
    throw new Error(TEXT_PAYLOAD_INVALID_MESSAGE);
  }
  let leftText: string;
  let rightText: string;
  try {
    leftText = fromWireText(record.leftText);
    rightText = fromWireText(record.rightText);
  } catch (cause) {
    throw new Error(TEXT_PAYLOAD_INVALID_MESSAGE, { cause });
  }
  const payload: TextDiffPayload = { leftText, rightText, ignoreWhitespace: record.ignoreWhitespace };
  if (record.structured !== undefined && record.structured !== null) {
    if (!isStructuredSides(record.structured) || (record.profile !== undefined && record.profile !== null)) throw new Error(TEXT_PAYLOAD_INVALID_MESSAGE);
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

/** The default line diff, its search run in slices with progress and a cancellation check between them. */
async function runDefaultLineDiff(payload: TextDiffPayload, context: WorkerJobContext, totalUnits: number, clock: TextDiffJobClock): Promise<DiffResult> {
  const run = startLineDiff(payload.leftText, payload.rightText, { ignoreWhitespace: payload.ignoreWhitespace });
  const search = run.search;
  if (search !== null) {
    let sliceStart = clock.now();
    let lastPercent = 0;
    let lastCost = -1;
    while (!search.advance(TEXT_DIFF_SLICE_WORK)) {
      if (clock.now() - sliceStart < TEXT_DIFF_YIELD_INTERVAL_MS) continue;
      const cost = search.editCost;
      // The edit cost only grows, and so does its share of the largest possible one.
      const percent = Math.max(lastPercent, Math.min(SEARCH_MAX_PERCENT, Math.floor((cost / Math.max(1, search.maxEditCost)) * 100)));
      if (cost !== lastCost) {
        context.reportProgress({
          percent,
          pipelineStage: 'compare',
          stage: 'searching',
          completedUnits: null,
          totalUnits,
          message: textDiffSearchMessage(cost),
        });
        lastPercent = percent;
        lastCost = cost;
      }
      await clock.yieldToMessages();
      if (context.isCancellationRequested()) throw new TextDiffCancelled();
      sliceStart = clock.now();
    }
  }
  return run.finish() as DiffResult;
}

/**
 * Both sides' canonical texts, here in the worker so that a large file's parse never holds up
 * the page. The YAML library is loaded only for a comparison that asks for canonical texts.
 */
async function canonicalSides(
  given: TextDiffPayload & { structured: NonNullable<TextDiffPayload['structured']> },
  context: WorkerJobContext,
  normalizeAside: NormalizeAside | undefined,
): Promise<{ left: NormalizedSide; right: NormalizedSide }> {
  const { normalizeStructured } = await import('../structured/json-yaml/structuredNormalize');
  const { leftName, rightName } = given.structured;
  const parsesBoth = structuredKindOf(leftName) !== null && structuredKindOf(rightName) !== null;
  const aside =
    normalizeAside && parsesBoth && given.rightText.length >= PARALLEL_NORMALIZE_MIN_CODE_UNITS ? normalizeAside(given.rightText, rightName) : null;
  const left = normalizeStructured(given.leftText, leftName);
  if (aside === null) return { left, right: normalizeStructured(given.rightText, rightName) };
  let right: NormalizedSide;
  try {
    right = await aside;
  } catch {
    // The helper could not run (no nested workers, a failed start): the same text, read here.
    if (context.isCancellationRequested()) throw new TextDiffCancelled();
    right = normalizeStructured(given.rightText, rightName);
  }
  return { left, right };
}

export function createTextDiffWorkerConfig(
  clock: TextDiffJobClock = defaultTextDiffClock,
  options: TextDiffJobOptions = {},
): WorkerLoopConfig<TextDiffPayload, DiffResult | PackedDiffResult> {
  return {
    parsePayload: parseTextDiffPayload,
    async run(given, context) {
      const sides = given.structured ? await canonicalSides({ ...given, structured: given.structured }, context, options.normalizeAside) : null;
      if (context.isCancellationRequested()) throw new TextDiffCancelled();
      const left = sides?.left ?? null;
      const right = sides?.right ?? null;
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
      // A profile run is bounded by its own work budgets and stays one synchronous call;
      // cancelling it terminates the worker.
      const result =
        payload.profile !== undefined
          ? runTextPrecisionProfile({
              leftText: payload.leftText,
              rightText: payload.rightText,
              profile: payload.profile,
              ignoreWhitespace: payload.ignoreWhitespace,
            })
          : await runDefaultLineDiff(payload, context, totalUnits, clock);
      context.reportProgress({
        percent: 99,
        pipelineStage: 'compare',
        stage: 'diffComplete',
        completedUnits: totalUnits,
        totalUnits,
        message: null,
      });
      const advisory = (side: NormalizedSide) => ({ ok: side.ok, error: side.error, warning: side.warning });
      const full = left && right ? { ...result, structured: { left: advisory(left), right: advisory(right) } } : result;
      // A profile run's rows carry more than lines and are few; a large default diff's rows
      // travel packed, with the canonical texts when the page does not hold them.
      if (payload.profile !== undefined || full.lines.length < PACKED_ROWS_MIN) return full;
      return packDiffResult(full, left && right ? { leftText: toWireText(payload.leftText), rightText: toWireText(payload.rightText) } : undefined);
    },
    resultTransfer: packedRowsTransfer,
    errorDefaults: {
      code: 'TEXT_DIFF_FAILED',
      category: 'engine',
      pipelineStage: 'compare',
      retryable: false,
      details: { operation: 'textDiff' },
    },
  };
}

export const textDiffWorkerConfig = createTextDiffWorkerConfig();
