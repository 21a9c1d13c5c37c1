// The text diff viewer: the tab's browser comparison shown in the diff view.
import { useEffect, useMemo, useState } from 'react';
import { DiffView, type DiffViewOptions } from '../diff-view';
import { structuredKindOf } from '../../structured/json-yaml/structuredKind';
import { structuredRowTitles, structuredRowTitlesInSlices, type PackedRowLines } from '../../structured/json-yaml/structuredPaths';
import { EQUAL_ROW_CODE, rowFactsOf, type DiffResult } from '../../diff_engine';
import type { TextDiffFailure, WorkerProgress } from '../../diff_engine';
import type { RowTitle } from '../diff-view/DiffRows';
import { attemptLine, failureStageLine, type ComparisonState } from '../comparison/textComparison';
import type { ViewerProps } from '../viewers';
import { diffViewOptionsOf, displayTogglesOf } from '../viewerOptions';
import { useTextComparison } from './hooks';

export const CANCEL_COMPARISON_LABEL = '比較をキャンセル';
export const COMPARE_AS_LARGE_TEXT = '大容量テキストで比較';

/** The waiting notice: how far the worker's search has come, and the way out. */
export function ComparisonWaiting({ progress, onCancel }: { progress: WorkerProgress | null; onCancel?: () => void }) {
  const percent = progress?.percent ?? 0;
  return (
    <div className="ws-notice" role="status" aria-busy="true">
      <p className="ws-notice-title">ブラウザで差分を計算しています…</p>
      <p className="ws-notice-description">完了するまで表示・出力・2-wayマージを待機します。</p>
      <div
        className="ws-progress"
        role="progressbar"
        aria-label="差分の計算"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
        aria-valuetext={`${percent}%`}
      >
        <div className="ws-progress-fill" style={{ width: `${percent}%` }} />
      </div>
      {progress?.message ? <p className="ws-muted">{progress.message}</p> : null}
      {onCancel ? (
        <button type="button" className="ws-button" aria-label={CANCEL_COMPARISON_LABEL} onClick={onCancel}>
          キャンセル
        </button>
      ) : null}
    </div>
  );
}

function durationText(ms: number): string {
  return ms >= 60_000 && ms % 60_000 === 0 ? `${ms / 60_000} 分` : `${Math.round(ms / 1000).toLocaleString('en-US')} 秒`;
}

/** What happened at a time-out, in the user's words. */
export function timeoutSummary(timeoutMs: number): string {
  return `${durationText(timeoutMs)}たっても差分の計算が終わらなかったため、中止しました。`;
}

/** What a time-out means for the user, in their words; the worker's own text goes to the details line. */
export function timeoutExplanation(timeoutMs: number, desktop: boolean): string {
  const what = `${timeoutSummary(timeoutMs)}入力はそのまま残っています。`;
  return desktop
    ? `${what}「${COMPARE_AS_LARGE_TEXT}」を選ぶと、ファイルをウィンドウに読み込まずに端末内で比較します。`
    : `${what}違いの多い大きなテキストは、デスクトップ版の「大容量テキスト」で比較できます。`;
}

function RetryButton({ failure, onRetry }: { failure: TextDiffFailure; onRetry: () => void }) {
  return failure.canRetry ? (
    <button type="button" className="ws-button" onClick={onRetry}>
      再試行
    </button>
  ) : (
    <button type="button" className="ws-button" disabled>
      再試行不可
    </button>
  );
}

export function ComparisonFailurePanel({
  state,
  onRetry,
  onCompareAsLargeText,
}: {
  state: Extract<ComparisonState, { status: 'failed' }>;
  onRetry: () => void;
  /** Offered after a time-out where large-text comparison exists (the desktop). */
  onCompareAsLargeText?: () => void;
}) {
  const { failure } = state;
  if (failure.timeoutMs !== null) {
    return (
      <div className="ws-notice ws-notice-error" role="alert">
        <p className="ws-notice-title">ブラウザでの比較が時間内に終わりませんでした</p>
        <p className="ws-notice-description">{timeoutExplanation(failure.timeoutMs, onCompareAsLargeText !== undefined)}</p>
        <p className="ws-notice-actions">
          {onCompareAsLargeText ? (
            <button type="button" className="ws-button ws-button-primary" onClick={onCompareAsLargeText}>
              {COMPARE_AS_LARGE_TEXT}
            </button>
          ) : null}
          <RetryButton failure={failure} onRetry={onRetry} />
        </p>
        <p className="ws-muted ws-failure-details">
          詳細: {failure.message} · {failureStageLine(failure)} · {attemptLine(failure)}
        </p>
      </div>
    );
  }
  return (
    <div className="ws-notice ws-notice-error" role="alert">
      <p className="ws-notice-title">ブラウザでの比較に失敗しました</p>
      {failure.message ? <p className="ws-notice-description">{failure.message}</p> : null}
      <p className="ws-muted">{failureStageLine(failure)}</p>
      <p className="ws-muted">{attemptLine(failure)}</p>
      <RetryButton failure={failure} onRetry={onRetry} />
    </div>
  );
}

/**
 * Results with at least this many rows get their row titles built between pauses of the page:
 * reading the paths of millions of lines holds it for seconds. The titles come a moment after
 * the rows there; smaller results have them with their first drawing.
 */
export const SLICED_ROW_TITLES_MIN_ROWS = 200_000;

/** The rows of a large result as the worker packed them, when it did. */
function packedRowLinesOf(result: DiffResult): PackedRowLines | undefined {
  const facts = rowFactsOf(result.lines);
  return facts && { ...facts, equalCode: EQUAL_ROW_CODE };
}

/** With key order ignored, a changed row names where it sits in the document. */
function useRowTitles(done: DiffResult | null, structured: boolean, leftName: string, rightName: string): RowTitle | undefined {
  const large = done !== null && done.lines.length >= SLICED_ROW_TITLES_MIN_ROWS;
  const kinds = useMemo(() => ({ left: structuredKindOf(leftName), right: structuredKindOf(rightName) }), [leftName, rightName]);
  const atOnce = useMemo(
    () => (done && structured && !large ? (structuredRowTitles(done, kinds, packedRowLinesOf(done)) ?? undefined) : undefined),
    [done, structured, large, kinds],
  );
  const [sliced, setSliced] = useState<{ result: DiffResult; titles: RowTitle | undefined } | null>(null);
  useEffect(() => {
    if (!done || !structured || !large) return;
    let stopped = false;
    const pause = () =>
      new Promise<void>((resolve, reject) => setTimeout(() => (stopped ? reject(new Error('stopped')) : resolve()), 0));
    // Begun after a pause of its own, not in the task that draws the result.
    pause()
      .then(() => structuredRowTitlesInSlices(done, kinds, pause, packedRowLinesOf(done)))
      .then(
        (titles) => {
          if (!stopped) setSliced({ result: done, titles: titles ?? undefined });
        },
        () => undefined,
      );
    return () => {
      stopped = true;
    };
  }, [done, structured, large, kinds]);
  if (!large) return atOnce;
  return structured && sliced?.result === done ? sliced.titles : undefined;
}

export function TextDiffViewer({ tab, header }: ViewerProps) {
  const comparison = useTextComparison(tab.comparison);
  const done = comparison.status === 'done' ? comparison.result : null;
  const leftName = tab.inputs.left.filename;
  const rightName = tab.inputs.right.filename;
  const rowTitle = useRowTitles(done, tab.options.structuredDiff === true, leftName, rightName);
  if (comparison.status !== 'done') {
    return (
      <div className="ws-results">
        {header}
        <div className="ws-results-body">
          {comparison.status === 'failed' ? (
            <ComparisonFailurePanel state={comparison} onRetry={() => tab.comparison.retry()} />
          ) : (
            <ComparisonWaiting progress={comparison.status === 'running' ? comparison.progress : null} />
          )}
        </div>
      </div>
    );
  }
  const options = diffViewOptionsOf(tab.options);
  const onOptionsChange = (next: DiffViewOptions) => tab.updateOptions(displayTogglesOf(next));
  return (
    <div className="ws-results ws-results-diff">
      <DiffView result={comparison.result} options={options} onOptionsChange={onOptionsChange} header={header} place={tab.viewPlace} rowTitle={rowTitle} />
    </div>
  );
}
