// The workspace's viewer for a pair of large-text sources: the tab's inputs
// and display toggles fed to the large-text view.
import type { ViewerProps } from '../viewers';
import { NativeLargeTextView, type NativeDisplay } from './NativeLargeTextView';
import { NATIVE_MIXED_INPUT_PROBLEM } from './nativeTexts';

export function NativeTextViewer({ tab, header }: ViewerProps) {
  const { options } = tab;
  const left = tab.inputs.left.nativeSource;
  const right = tab.inputs.right.nativeSource;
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
    layout: options.unifiedView ? 'unified' : 'split',
    showWhitespace: options.showWhitespace,
    showInlineDiff: options.showInlineDiff,
  };
  return (
    <div className="ws-results ws-results-diff">
      <NativeLargeTextView
        left={left}
        right={right}
        ignoreWhitespace={options.ignoreWhitespace}
        ownerId={tab.tabId}
        notifier={tab.notifier}
        header={header}
        display={display}
        onDisplayChange={(next) =>
          tab.updateOptions({ unifiedView: next.layout === 'unified', showWhitespace: next.showWhitespace, showInlineDiff: next.showInlineDiff ?? true })
        }
      />
    </div>
  );
}
