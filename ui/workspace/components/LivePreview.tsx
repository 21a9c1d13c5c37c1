// The preview under the intake slots: recomputed once typing pauses, the last result dimmed while a new one runs.
import { useEffect, useRef, useState } from 'react';
import type { DiffResult } from '../../diff_engine';
import { DiffView, type DiffViewOptions } from '../diff-view';
import { previewEligibility, previewTooLongNote } from '../intake/viewSelection';
import type { WorkspaceRecord } from '../model/workspaceRecord';
import type { WorkspaceStore } from '../store/workspaceStore';
import { diffViewOptionsOf, displayTogglesOf } from '../viewerOptions';
import { useComparison, useTabRuntime } from './hooks';
import { timeoutSummary } from './TextDiffViewer';

export function previewCounts(result: DiffResult): { text: string; spoken: string } {
  const { added, removed, modified } = result.stats;
  if (added === 0 && removed === 0 && modified === 0) return { text: '差分なし', spoken: '差分なし' };
  return { text: `+${added} −${removed} ~${modified}`, spoken: `追加 ${added}・削除 ${removed}・変更 ${modified} 行` };
}

export function LivePreview({ store, tabId, workspace }: { store: WorkspaceStore; tabId: string; workspace: WorkspaceRecord }) {
  const runtime = useTabRuntime(store, tabId);
  const comparison = useComparison(store, tabId);
  const eligibility = previewEligibility(workspace);
  // The tab's one set of display settings: what is chosen here is what the results open with.
  const options = diffViewOptionsOf(workspace);
  const setOptions = (next: DiffViewOptions) => store.updateOptions(tabId, displayTogglesOf(next));
  const [spoken, setSpoken] = useState('');
  const lastSpoken = useRef('');

  const result = comparison.status === 'done' ? comparison.result : comparison.status === 'running' || comparison.status === 'failed' ? comparison.previous : null;
  const stale = comparison.status !== 'done' || runtime.previewWaiting;

  useEffect(() => {
    if (comparison.status !== 'done') return;
    const next = previewCounts(comparison.result).spoken;
    if (next !== lastSpoken.current) {
      lastSpoken.current = next;
      setSpoken(next);
    }
  }, [comparison]);

  if (!eligibility.on) {
    if (eligibility.tooLongCount === undefined) return null;
    return (
      <section className="ws-preview" aria-label="プレビュー">
        <header className="ws-preview-header">
          <span className="ws-preview-title">プレビュー</span>
          <span className="ws-preview-note">{previewTooLongNote(eligibility.tooLongCount)}</span>
        </header>
      </section>
    );
  }

  const note = runtime.previewWaiting
    ? '入力が止まると更新します'
    : comparison.status === 'running'
      ? '計算しています…'
      : comparison.status === 'failed'
        ? '計算に失敗しました'
        : '';
  const counts = result ? previewCounts(result) : null;

  return (
    <section className="ws-preview" aria-label="プレビュー" data-state={comparison.status}>
      <header className="ws-preview-header">
        <span className="ws-preview-title">プレビュー</span>
        {note ? <span className="ws-preview-note">{note}</span> : null}
        {counts ? (
          <span className="ws-preview-counts" data-stale={stale ? 'true' : 'false'} aria-label={counts.spoken}>
            {counts.text}
          </span>
        ) : null}
        <span className="ws-visually-hidden" aria-live="polite">
          {spoken}
        </span>
      </header>
      {comparison.status === 'failed' ? (
        <div className="ws-preview-failure" role="alert">
          {/* The user's words first; the worker's own text and the code are for a report. */}
          <p>{comparison.failure.timeoutMs !== null ? timeoutSummary(comparison.failure.timeoutMs) : comparison.failure.userMessage}</p>
          <p className="ws-muted ws-preview-failure-detail">
            {[comparison.failure.message, comparison.failure.code].filter((part) => part && part !== comparison.failure.userMessage).join(' · ')}
          </p>
          {comparison.failure.canRetry ? (
            <button
              type="button"
              className="ws-button ws-button-small"
              onClick={() => {
                // The result that follows is announced even when its counts equal the last ones.
                lastSpoken.current = '';
                setSpoken('プレビューを再計算しています');
                store.retryComparison(tabId);
              }}
            >
              再試行
            </button>
          ) : (
            <button type="button" className="ws-button ws-button-small" disabled>
              再試行不可
            </button>
          )}
        </div>
      ) : null}
      {result ? (
        <div className="ws-preview-body" data-stale={stale ? 'true' : 'false'}>
          <DiffView result={result} options={options} onOptionsChange={setOptions} documentKeys={false} ariaLabel="プレビュー" />
        </div>
      ) : null}
    </section>
  );
}
