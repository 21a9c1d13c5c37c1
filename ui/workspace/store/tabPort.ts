// The port a viewer gets of its tab: made from the store for one tab and one
// state of its workspace, so a viewer never holds the store itself.
import type { WorkspaceRecord } from '../model/workspaceRecord';
import type { TabPort } from '../viewers';
import type { WorkspaceStore } from './workspaceStore';

export function createTabPort(store: WorkspaceStore, tabId: string, workspace: WorkspaceRecord): TabPort {
  const runtime = store.runtimeOf(tabId);
  return {
    tabId,
    inputs: { left: workspace.leftFile, right: workspace.rightFile, base: workspace.baseFile },
    pdfSources: workspace.pdfSources,
    options: {
      unifiedView: workspace.unifiedView,
      showInlineDiff: workspace.showInlineDiff,
      showWhitespace: workspace.showWhitespace,
      changesOnly: workspace.changesOnly,
      foldUnchanged: workspace.foldUnchanged,
      foldContext: workspace.foldContext,
      ignoreWhitespace: workspace.ignoreWhitespace,
      structuredDiff: workspace.structuredDiff,
      appliedProfile: workspace.appliedProfile,
      profileRun: workspace.profileRun,
    },
    desktop: store.desktop,
    notifier: store.notifier,
    comparison: runtime.comparison,
    viewPlace: runtime.viewPlace,
    updateOptions: (patch) => store.updateOptions(tabId, patch),
    publishSummary: (summary) => runtime.publishSummary(summary),
    publishNavigator: (navigator) => runtime.publishNavigator(navigator),
    openFilePair: (left, right) => store.openFromFolder(left, right, tabId),
    keep: (key, make) => runtime.attachment(key, make),
  };
}
