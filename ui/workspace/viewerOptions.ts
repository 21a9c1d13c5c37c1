// The tab's display toggles as the diff view's options, and back.
import type { DiffViewOptions } from './diff-view';
import type { WorkspaceRecord } from './model/workspaceRecord';

type DisplayToggles = Pick<WorkspaceRecord, 'unifiedView' | 'showInlineDiff' | 'showWhitespace' | 'changesOnly' | 'foldUnchanged' | 'foldContext'>;

export function diffViewOptionsOf(workspace: DisplayToggles): DiffViewOptions {
  return {
    layout: workspace.unifiedView ? 'unified' : 'split',
    showInlineDiff: workspace.showInlineDiff,
    showWhitespace: workspace.showWhitespace,
    changesOnly: workspace.changesOnly,
    foldUnchanged: workspace.foldUnchanged,
    foldContext: workspace.foldContext,
  };
}

export function displayTogglesOf(options: DiffViewOptions): DisplayToggles {
  return {
    unifiedView: options.layout === 'unified',
    showInlineDiff: options.showInlineDiff,
    showWhitespace: options.showWhitespace,
    changesOnly: options.changesOnly,
    foldUnchanged: options.foldUnchanged,
    foldContext: options.foldContext,
  };
}
