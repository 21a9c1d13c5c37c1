// The text diff viewer: the tab's browser comparison shown in the diff view.
import { DiffView, type DiffViewOptions } from '../diff-view';
import { attemptLine, failureStageLine, type ComparisonState } from '../comparison/textComparison';
import type { ViewerProps } from '../viewers';
import { diffViewOptionsOf, displayTogglesOf } from '../viewerOptions';
import { useTextComparison } from './hooks';

export function ComparisonWaiting() {
  return (
    <div className="ws-notice" role="status" aria-busy="true">
      <p className="ws-notice-title">ブラウザで差分を計算しています…</p>
      <p className="ws-notice-description">完了するまで表示・出力・2-wayマージを待機します。</p>
    </div>
  );
}

export function ComparisonFailurePanel({ state, onRetry }: { state: Extract<ComparisonState, { status: 'failed' }>; onRetry: () => void }) {
  const { failure } = state;
  return (
    <div className="ws-notice ws-notice-error" role="alert">
      <p className="ws-notice-title">ブラウザでの比較に失敗しました</p>
      {failure.message ? <p className="ws-notice-description">{failure.message}</p> : null}
      <p className="ws-muted">{failureStageLine(failure)}</p>
      <p className="ws-muted">{attemptLine(failure)}</p>
      {failure.canRetry ? (
        <button type="button" className="ws-button" onClick={onRetry}>
          再試行
        </button>
      ) : (
        <button type="button" className="ws-button" disabled>
          再試行不可
        </button>
      )}
    </div>
  );
}

export function TextDiffViewer({ tab, header }: ViewerProps) {
  const comparison = useTextComparison(tab.comparison);
  if (comparison.status !== 'done') {
    return (
      <div className="ws-results">
        {header}
        <div className="ws-results-body">
          {comparison.status === 'failed' ? (
            <ComparisonFailurePanel state={comparison} onRetry={() => tab.comparison.retry()} />
          ) : (
            <ComparisonWaiting />
          )}
        </div>
      </div>
    );
  }
  const options = diffViewOptionsOf(tab.options);
  const onOptionsChange = (next: DiffViewOptions) => tab.updateOptions(displayTogglesOf(next));
  return (
    <div className="ws-results ws-results-diff">
      <DiffView result={comparison.result} options={options} onOptionsChange={onOptionsChange} header={header} place={tab.viewPlace} />
    </div>
  );
}
