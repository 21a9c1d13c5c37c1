// The intake panel of a tab in the editing stage.
import { folderCompareUnavailableReason } from '../../platform/directoryInput';
import type { KeyboardEvent } from 'react';
import { INTAKE_FORMATS, intakeFormatOf, isPresent } from '../intake/kinds';
import { canStartComparison, intakeStatusLine, kindMismatchAlert } from '../intake/viewSelection';
import type { WorkspaceRecord } from '../model/workspaceRecord';
import { pickerFor, type WorkspaceStore } from '../store/workspaceStore';
import { FileIntake } from './FileIntake';
import { isModKey, modLabel } from './hooks';
import { LivePreview } from './LivePreview';
import { RecentChips, RecoveryBanner, useHasRecent } from '../library/LibraryRoot';

export function IntakePanel({ store, tabId, workspace }: { store: WorkspaceStore; tabId: string; workspace: WorkspaceRecord }) {
  const format = INTAKE_FORMATS[intakeFormatOf(workspace)];
  const mismatch = kindMismatchAlert(workspace);
  const ready = canStartComparison(workspace);
  const nothingLoaded = !isPresent(workspace.leftFile) && !isPresent(workspace.rightFile);
  const desktop = store.desktop;
  const hasRecent = useHasRecent();
  const folderCompare = folderCompareUnavailableReason(desktop) === null;

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.nativeEvent.isComposing || store.runtimeOf(tabId).isComposing) return;
    if (event.key === 'Enter' && isModKey(event) && !event.altKey) {
      event.preventDefault();
      store.startComparison(tabId);
    } else if (event.altKey && !event.ctrlKey && !event.metaKey && (event.key === 's' || event.key === 'S' || event.code === 'KeyS')) {
      event.preventDefault();
      store.swapFiles(tabId);
    }
  };

  return (
    <div className="ws-intake" onKeyDown={onKeyDown}>
      <div className="ws-intake-head">
        <div>
          <h2 className="ws-intake-heading">貼り付けるか、ファイルを置いてください。</h2>
          <p className="ws-intake-lead">テキスト、コード、Word、PDF、Excel、CSV、画像、パッチ。すべてこの端末の中で比較します。</p>
          <p className="ws-intake-format">
            <span className="ws-format-title">{format.title}</span> <span className="ws-muted">{format.hint}</span>
          </p>
        </div>
        <button type="button" className="ws-button" title="変更前と変更後を入れ替え (Alt+S)" onClick={() => store.swapFiles(tabId)}>
          入れ替え
        </button>
      </div>
      <RecoveryBanner store={store} tabId={tabId} workspace={workspace} />
      <div className="ws-slots">
        <FileIntake store={store} tabId={tabId} side="left" appearance="slot" />
        <FileIntake store={store} tabId={tabId} side="right" appearance="slot" />
      </div>
      {mismatch ? (
        <div className="ws-alert" role="alert">
          <p>{mismatch}</p>
          <button type="button" className="ws-button ws-button-small" onClick={() => pickerFor(store, tabId, 'left')?.openFilePicker()}>
            変更前を選び直す
          </button>
          <button type="button" className="ws-button ws-button-small" onClick={() => pickerFor(store, tabId, 'right')?.openFilePicker()}>
            変更後を選び直す
          </button>
        </div>
      ) : null}
      {nothingLoaded && !workspace.pendingRecovery ? <RecentChips tabId={tabId} /> : null}
      <div className="ws-intake-actions">
        {workspace.inputUndo ? (
          <button type="button" className="ws-button ws-button-quiet" onClick={() => store.undoInput(tabId)}>
            元に戻す
          </button>
        ) : null}
        {!nothingLoaded ? (
          <button type="button" className="ws-button ws-button-quiet" onClick={() => store.clearComparison(tabId)}>
            比較をクリア
          </button>
        ) : null}
        <span className="ws-status-line" role="status" data-ready={ready ? 'true' : 'false'}>
          {intakeStatusLine(workspace)}
        </span>
        <button
          type="button"
          className="ws-button ws-button-primary"
          disabled={!ready}
          aria-keyshortcuts={modLabel('Enter').replace('⌘', 'Meta+')}
          title={modLabel('Enter')}
          onClick={() => store.startComparison(tabId)}
        >
          比較する
        </button>
      </div>
      <LivePreview store={store} tabId={tabId} workspace={workspace} />
      <div className="ws-hints">
        {nothingLoaded && !hasRecent ? (
          <ul className="ws-hint-list">
            <li>
              テキストを貼り付け <kbd>{modLabel('V')}</kbd>
            </li>
            <li>2 ファイルを同時に置くと選んだ順に入ります</li>
            <li>
              すべての操作 <kbd>{modLabel('K')}</kbd>
            </li>
          </ul>
        ) : (
          <p className="ws-muted">ファイルは端末内で比較します</p>
        )}
        <div className="ws-entry-points">
          <button type="button" className="ws-link-button" onClick={() => store.loadSample(tabId)}>
            サンプルで試す
          </button>
          <button
            type="button"
            className="ws-link-button"
            disabled={!folderCompare}
            onClick={() => store.openScreen('folder', tabId)}
          >
            フォルダを比較
          </button>
          <button type="button" className="ws-link-button" disabled={!desktop} onClick={() => store.openScreen('git', tabId)}>
            Git の変更を見る
          </button>
          {!desktop ? <span className="ws-muted ws-desktop-note">{folderCompare ? 'Git はデスクトップ版' : 'フォルダと Git はデスクトップ版'}</span> : null}
        </div>
      </div>
    </div>
  );
}
