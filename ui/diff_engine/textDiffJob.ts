// The text diff job as the worker loop runs it; kept apart from the worker entry so it can be tested directly.
import { computeLineDiff } from './lineDiff';
import { checkProfileForTextRun, runTextPrecisionProfile } from './precision/profileRun';
import type { DiffResult } from './types';
import type { TextDiffPayload } from './textDiffPayload';
import type { WorkerJobContext, WorkerLoopConfig } from './workerLoop';

export const TEXT_PAYLOAD_NOT_OBJECT_MESSAGE = 'テキスト比較payloadはobjectである必要があります';
export const TEXT_PAYLOAD_INVALID_MESSAGE = 'テキスト比較payloadの形式が正しくありません';
export const TEXT_DIFF_PROGRESS_MESSAGE = 'テキスト差分を計算しています';

const EMPTY_RESULT: DiffResult = computeLineDiff('', '');

const PAYLOAD_KEYS = new Set(['leftText', 'rightText', 'ignoreWhitespace', 'profile']);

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
  // null is how a page says "no profile" as well as leaving the field out.
  if (record.profile !== undefined && record.profile !== null) {
    const check = checkProfileForTextRun(record.profile);
    if (!check.ok) throw new Error(check.message);
    payload.profile = check.profile;
  }
  return payload;
}

/** A search the job runs in slices, reporting how far it has come between them. */
export interface SlicedSearch {
  /** Runs about `work` units of the search; true once it has settled. */
  advance(work: number): boolean;
  /** The edit cost every script has been searched to; it only grows. */
  readonly editCost: number;
  /** The largest edit cost the search may reach. */
  readonly maxEditCost: number;
}

/** A line diff started but not finished: its search (null when none is needed) and the rows at the end. */
export interface LineDiffInProgress {
  readonly search: SlicedSearch | null;
  /** The rows; null only when an edit bound was exceeded, which the job never sets. */
  finish(): DiffResult | null;
}

/**
 * Units of search (diagonals visited plus lines compared) between two looks at the
 * message queue: a few milliseconds, so a progress post or a cancel waits no longer.
 */
export const SEARCH_SLICE_WORK = 2_000_000;
export const TEXT_DIFF_SEARCH_STAGE = 'searching';
export const TEXT_DIFF_UNBOUNDED_FAILED_MESSAGE = 'テキスト差分の計算が完了しませんでした';

/**
 * The search's share of the bar, 1 to 98 (0 and 99 are the job's first and last reports).
 * A round of the search costs about its edit cost, so the work done grows with its square:
 * for texts that share nothing, which search to the end, the bar then moves with the time.
 */
export function searchPercent(editCost: number, maxEditCost: number): number {
  if (!(maxEditCost > 0)) return 1;
  const reached = Math.min(1, Math.max(0, editCost / maxEditCost));
  return Math.min(98, 1 + Math.floor(97 * reached * reached));
}

export function searchMessage(editCost: number): string {
  return `テキスト差分を計算しています（${editCost.toLocaleString('en-US')} 行の違いまで探索済み）`;
}

/** How the job reaches the message queue between slices; a test passes its own. */
export type YieldToMessages = () => Promise<void>;

/** Lets queued messages (a cancel) run; a message channel, since nested timers are held back by at least 4 ms. */
export const yieldToMessages: YieldToMessages = () =>
  new Promise<void>((resolve) => {
    if (typeof MessageChannel === 'undefined') {
      setTimeout(resolve, 0);
      return;
    }
    const { port1, port2 } = new MessageChannel();
    port1.onmessage = () => {
      port1.close();
      resolve();
    };
    port2.postMessage(null);
  });

/**
 * Runs a search slice by slice, posting progress whenever its share of the bar grows (the
 * protocol's monotone rule holds: percent and edit cost only grow, the total never changes).
 * False when the job was cancelled between slices.
 */
export async function runSearch(
  search: SlicedSearch,
  context: Pick<WorkerJobContext, 'reportProgress' | 'isCancellationRequested'>,
  totalUnits: number,
  pause: YieldToMessages = yieldToMessages,
): Promise<boolean> {
  let shown = 0;
  while (!search.advance(SEARCH_SLICE_WORK)) {
    const percent = searchPercent(search.editCost, search.maxEditCost);
    if (percent > shown) {
      shown = percent;
      context.reportProgress({
        percent,
        pipelineStage: 'compare',
        stage: TEXT_DIFF_SEARCH_STAGE,
        completedUnits: 0,
        totalUnits,
        message: searchMessage(search.editCost),
      });
    }
    await pause();
    if (context.isCancellationRequested()) return false;
  }
  return true;
}

/**
 * The default line diff of a payload, ready to be searched in slices. The line diff
 * computes in one piece for now: its search gives no slices, so the bar goes from the
 * first report to the last.
 */
export function startTextLineDiff(payload: TextDiffPayload): LineDiffInProgress {
  return { search: null, finish: () => computeLineDiff(payload.leftText, payload.rightText, { ignoreWhitespace: payload.ignoreWhitespace }) };
}

export const textDiffWorkerConfig: WorkerLoopConfig<TextDiffPayload, DiffResult> = {
  parsePayload: parseTextDiffPayload,
  async run(payload, context) {
    const totalUnits = payload.leftText.length + payload.rightText.length;
    context.reportProgress({
      percent: 0,
      pipelineStage: 'compare',
      stage: 'diffing',
      completedUnits: 0,
      totalUnits,
      message: TEXT_DIFF_PROGRESS_MESSAGE,
    });
    let result: DiffResult | null;
    if (payload.profile !== undefined) {
      // A profile run is one piece; a cancel stops it by terminating the worker.
      result = runTextPrecisionProfile({
        leftText: payload.leftText,
        rightText: payload.rightText,
        profile: payload.profile,
        ignoreWhitespace: payload.ignoreWhitespace,
      });
    } else {
      const diff = startTextLineDiff(payload);
      // A cancelled job's result is never posted; the loop only needs it to end.
      if (diff.search && !(await runSearch(diff.search, context, totalUnits))) return EMPTY_RESULT;
      result = diff.finish();
    }
    if (result === null) throw new Error(TEXT_DIFF_UNBOUNDED_FAILED_MESSAGE);
    context.reportProgress({
      percent: 99,
      pipelineStage: 'compare',
      stage: 'diffComplete',
      completedUnits: totalUnits,
      totalUnits,
      message: null,
    });
    return result;
  },
  errorDefaults: {
    code: 'TEXT_DIFF_FAILED',
    category: 'engine',
    pipelineStage: 'compare',
    retryable: false,
    details: { operation: 'textDiff' },
  },
};
