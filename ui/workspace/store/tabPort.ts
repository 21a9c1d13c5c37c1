// The port a viewer gets of its tab: made from the store for one tab and one
// state of its workspace, so a viewer never holds the store itself. The
// operations are made once per tab and keep their identity across changes of
// the workspace, so a viewer may list them as effect dependencies.
import type { WorkspaceRecord } from '../model/workspaceRecord';
import type { TabPort } from '../viewers';
import type { TabRuntime } from './tabRuntime';
import type { WorkspaceStore } from './workspaceStore';

type TabOperations = Omit<TabPort, 'tabId' | 'inputs' | 'pdfSources' | 'options'>;

const operationsOfRuntime = new WeakMap<TabRuntime, TabOperations>();

function operationsOf(store: WorkspaceStore, tabId: string): TabOperations {
  const runtime = store.runtimeOf(tabId);
  let operations = operationsOfRuntime.get(runtime);
  if (!operations) {
    operations = {
      desktop: store.desktop,
      notifier: store.notifier,
      comparison: runtime.comparison,
      viewPlace: runtime.viewPlace,
      updateOptions: (patch) => store.updateOptions(tabId, patch),
      publishSummary: (summary) => runtime.publishSummary(summary),
      publishNavigator: (navigator) => runtime.publishNavigator(navigator),
      reportExcelStatus: (status) => store.setExcelComparisonStatus(tabId, status),
      openFilePair: (left, right) => store.openFromFolder(left, right, tabId),
      keep: (key, make) => runtime.attachment(key, make),
    };
    operationsOfRuntime.set(runtime, operations);
  }
  return operations;
}

export function createTabPort(store: WorkspaceStore, tabId: string, workspace: WorkspaceRecord): TabPort {
  return {
    ...operationsOf(store, tabId),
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
  };
}
