// The results of a tab: the header with the input pills and the back button, then the selected viewer.
import { useCallback, useEffect, useMemo, useRef, useSyncExternalStore } from 'react';
import { folderCompareUnavailableReason } from '../../platform/directoryInput';
import { isGuessedEncoding } from '../intake/encoding';
import { isEditableText, isPresent, kindOf } from '../intake/kinds';
import { selectView, usesBrowserTextDiff } from '../intake/viewSelection';
import type { WorkspaceRecord } from '../model/workspaceRecord';
import { STRUCTURED_OPTION_LABEL, STRUCTURED_STOP_LABEL, structuredStatusText } from '../../structured/json-yaml/structuredAdvisories';
import { NavigatorPanel, useHeldWhileWithdrawn } from '../navigator/NavigatorPanel';
import { pageNavigatorPanel, useNavigatorOpen } from '../navigator/navigatorPanelState';
import { SharePanelButton, shareSourceOf } from '../share/SharePanel';
import { createTabPort } from '../store/tabPort';
import type { Profile } from '../../diff_engine';
import { ProfileControls } from '../profiles/ProfileControls';
import type { WorkspaceStore } from '../store/workspaceStore';
import { unavailableViewerMessage, viewerFor, type ViewerProps } from '../viewers';
import { DisplayFooter } from './DisplayFooter';
import { EncodingBadge } from './EncodingBadge';
import { FileIntake } from './FileIntake';
import { useComparison, useTabRuntime, useWorkspace } from './hooks';
import { ComparisonFailurePanel, ComparisonWaiting } from './TextDiffViewer';

export function backButtonLabel(workspace: WorkspaceRecord): string {
  if (workspace.cameFromFolder) return 'フォルダ一覧へ';
  return isEditableText(workspace.leftFile) && isEditableText(workspace.rightFile) ? '編集に戻る' : '入力へ戻る';
}

/** Encoding badges belong in the results header only when a text pair was not plainly UTF-8. */
export function showsHeaderBadges(workspace: WorkspaceRecord): boolean {
  const { leftFile, rightFile } = workspace;
  if (kindOf(leftFile) !== 'text' || kindOf(rightFile) !== 'text') return false;
  return [leftFile, rightFile].some((f) => f.encoding && (f.encoding.encoding !== 'utf-8' || isGuessedEncoding(f.encoding)));
}

function ResultsHeader({ store, tabId, workspace }: { store: WorkspaceStore; tabId: string; workspace: WorkspaceRecord }) {
  const backRef = useRef<HTMLButtonElement>(null);
  const { focus } = useWorkspace(store);
  const comparison = useComparison(store, tabId);
  useEffect(() => {
    if (focus?.target === 'back' && focus.tabId === tabId) backRef.current?.focus();
  }, [focus, tabId]);
  const back = (
    <button ref={backRef} type="button" className="ws-button ws-back-button" onClick={() => store.backToInputs(tabId)}>
      {backButtonLabel(workspace)}
    </button>
  );
  // The repository screen shows git's patches, not the tab's two inputs or their comparison options.
  if (workspace.mainTab === 'git') return <div className="ws-results-header">{back}</div>;
  return (
    <div className="ws-results-header">
      {back}
      <FileIntake store={store} tabId={tabId} side="left" appearance="pill" />
      <span className="ws-muted" aria-hidden="true">
        ↔
      </span>
      <FileIntake store={store} tabId={tabId} side="right" appearance="pill" />
      {usesBrowserTextDiff(workspace) ? (
        <label className="ws-toggle">
          <input
            type="checkbox"
            checked={workspace.ignoreWhitespace}
            onChange={(event) => store.updateOptions(tabId, { ignoreWhitespace: event.currentTarget.checked })}
          />
          空白を無視
        </label>
      ) : null}
      {usesBrowserTextDiff(workspace) ? (
        <ProfileControls
          appliedProfile={workspace.appliedProfile as Profile | null}
          ignoreWhitespace={workspace.ignoreWhitespace}
          result={comparison.status === 'done' ? comparison.result : null}
          onApply={(patch) => store.applyProfile(tabId, patch)}
        />
      ) : null}
      {usesBrowserTextDiff(workspace) ? (
        <label className="ws-toggle" title="Alt+O">
          <input
            type="checkbox"
            checked={workspace.structuredDiff}
            onChange={(event) => store.updateOptions(tabId, { structuredDiff: event.currentTarget.checked })}
          />
          {STRUCTURED_OPTION_LABEL}
        </label>
      ) : null}
      {showsHeaderBadges(workspace) ? (
        <span className="ws-header-badges">
          <EncodingBadge store={store} tabId={tabId} side="left" input={workspace.leftFile} />
          <EncodingBadge store={store} tabId={tabId} side="right" input={workspace.rightFile} />
        </span>
      ) : null}
      <span className="ws-results-header-end">
        <SharePanelButton source={shareSourceOf(workspace)} desktop={store.desktop} />
      </span>
      {workspace.structuredDiff && usesBrowserTextDiff(workspace) && structuredStatusText(workspace.structuredErrors) ? (
        <div className="ws-structured-status" role="status">
          <span>{structuredStatusText(workspace.structuredErrors)}</span>
          <button type="button" className="ws-button ws-button-small" onClick={() => store.updateOptions(tabId, { structuredDiff: false })}>
            {STRUCTURED_STOP_LABEL}
          </button>
        </div>
      ) : null}
    </div>
  );
}

export function Notice({ title, description, children }: { title: string; description?: string; children?: React.ReactNode }) {
  return (
    <div className="ws-notice" role="status">
      <p className="ws-notice-title">{title}</p>
      {description ? <p className="ws-notice-description">{description}</p> : null}
      {children}
    </div>
  );
}

/** The navigator of the tab's viewer, drawn beside it; it follows what the viewer publishes on its own. */
function TabNavigator({ store, tabId, active }: { store: WorkspaceStore; tabId: string; active: boolean }) {
  const { navigator, summary } = useTabRuntime(store, tabId);
  const open = useNavigatorOpen();
  const onOpenChange = useCallback((next: boolean) => pageNavigatorPanel().setOpen(next), []);
  return <NavigatorPanel navigator={navigator} summary={summary} open={open} onOpenChange={onOpenChange} active={active} />;
}

/** True while the navigator panel draws this tab's published items; the viewer may then leave its own list out. */
function useNavigatorShown(store: WorkspaceStore, tabId: string, active: boolean): boolean {
  const runtime = store.runtimeOf(tabId);
  const published = useSyncExternalStore(runtime.subscribe, () => runtime.getSnapshot().navigator !== null || null);
  // Held as the panel holds the navigator itself, so that the two agree.
  const held = useHeldWhileWithdrawn(published, active);
  return useNavigatorOpen() && held === true;
}

export function ResultsView({ store, tabId, workspace, active }: { store: WorkspaceStore; tabId: string; workspace: WorkspaceRecord; active: boolean }) {
  const comparison = useComparison(store, tabId);
  const navigatorShown = useNavigatorShown(store, tabId, active);
  const tab = useMemo(() => createTabPort(store, tabId, workspace), [store, tabId, workspace]);
  const header = <ResultsHeader store={store} tabId={tabId} workspace={workspace} />;
  const selection = selectView(workspace, { desktop: store.desktop, folderCompare: folderCompareUnavailableReason(store.desktop) === null });
  const standalone = (body: React.ReactNode) => (
    <div className="ws-results">
      {header}
      <div className="ws-results-body">{body}</div>
    </div>
  );
  if (selection.type === 'notice') {
    const missing = isPresent(workspace.leftFile) !== isPresent(workspace.rightFile) ? (isPresent(workspace.leftFile) ? 'right' : 'left') : null;
    return standalone(
      <Notice title={selection.title} description={selection.description}>
        {missing && workspace.mainTab === 'diff' ? <FileIntake store={store} tabId={tabId} side={missing} appearance="dropzone" /> : null}
      </Notice>,
    );
  }
  const viewer = selection.viewer;
  const textBased = viewer === 'text' || viewer === 'markdown' || viewer === 'pdf';
  if (textBased && usesBrowserTextDiff(workspace)) {
    if (comparison.status === 'running' || comparison.status === 'idle') {
      const progress = comparison.status === 'running' ? comparison.progress : null;
      return standalone(<ComparisonWaiting progress={progress} onCancel={() => store.cancelComparison(tabId)} />);
    }
    if (comparison.status === 'failed') {
      return standalone(
        <ComparisonFailurePanel
          state={comparison}
          onRetry={() => store.retryComparison(tabId)}
          onCompareAsLargeText={store.desktop ? () => void store.compareAsLargeText(tabId) : undefined}
        />,
      );
    }
  }
  const props: ViewerProps = { tab, header, active, navigatorShown };
  const withNavigator = (body: React.ReactNode) => (
    <div className="ws-with-navigator">
      <TabNavigator store={store} tabId={tabId} active={active} />
      <div className="ws-navigator-main">{body}</div>
    </div>
  );
  // A text pair's rows get the footer with its encodings, language and line counts.
  const withFooter = (body: React.ReactNode) =>
    textBased && usesBrowserTextDiff(workspace) ? (
      <div className="ws-results-with-footer">
        {body}
        <DisplayFooter store={store} tabId={tabId} workspace={workspace} />
      </div>
    ) : (
      body
    );
  const Viewer = viewerFor(viewer);
  if (Viewer) return withNavigator(withFooter(<Viewer {...props} />));
  // Markdown and PDF pairs are text once read: the text diff stands in for the view this build lacks.
  const TextViewer = textBased ? viewerFor('text') : undefined;
  if (TextViewer) {
    return withNavigator(
      <div className="ws-results-with-note">
        <p className="ws-inline-note" role="note">
          {unavailableViewerMessage(viewer)}
        </p>
        {withFooter(<TextViewer {...props} />)}
      </div>,
    );
  }
  return standalone(<Notice title={unavailableViewerMessage(viewer)} />);
}
