// The workspace's viewer for a pair of large-text sources: the tab's inputs
// and display toggles fed to the large-text view.
import { toasts } from '../toast';
import type { Notifier } from '../store/notifier';
import type { ViewerProps } from '../viewers';
import { NativeLargeTextView, type NativeDisplay } from './NativeLargeTextView';
import { NATIVE_MIXED_INPUT_PROBLEM } from './nativeTexts';

const toastNotifier: Notifier = {
  show: (notice) => toasts.show({ ...notice, kind: notice.kind === 'info' ? 'success' : notice.kind }),
  dismissAll: () => toasts.dismissAll(),
};

export function NativeTextViewer({ tabId, workspace, store, header }: ViewerProps) {
  const left = workspace.leftFile.nativeSource;
  const right = workspace.rightFile.nativeSource;
  if (!left || !right) {
    return (
      <div className="ws-results">
        {header}
        <div className="ws-notice" role="status">
          <p className="ws-notice-title">{NATIVE_MIXED_INPUT_PROBLEM}</p>
        </div>
      </div>
    );
  }
  const display: NativeDisplay = {
    layout: workspace.unifiedView ? 'unified' : 'split',
    showWhitespace: workspace.showWhitespace,
    showInlineDiff: workspace.showInlineDiff,
  };
  return (
    <div className="ws-results ws-results-diff">
      <NativeLargeTextView
        left={left}
        right={right}
        ignoreWhitespace={workspace.ignoreWhitespace}
        ownerId={tabId}
        notifier={toastNotifier}
        header={header}
        display={display}
        onDisplayChange={(next) =>
          store.updateOptions(tabId, { unifiedView: next.layout === 'unified', showWhitespace: next.showWhitespace, showInlineDiff: next.showInlineDiff ?? true })
        }
      />
    </div>
  );
}
