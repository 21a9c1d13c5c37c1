import { describe, expect, it } from 'vitest';
import { freshWorkspace } from '../model/workspaceRecord';
import type { ViewerSummary } from '../viewers';
import { createTabPort } from './tabPort';
import { WorkspaceStore } from './workspaceStore';

function store() {
  let n = 0;
  return new WorkspaceStore({
    storage: null,
    notifier: { show: () => {}, dismissAll: () => {} },
    desktop: false,
    releaseNativeSource: async () => {},
    generateTabId: () => `tab-${++n}`,
  });
}

describe('tab port', () => {
  it('gives the tab’s current inputs and options, with operations that keep their identity as the workspace changes', () => {
    const s = store();
    const tabId = s.activeTabId;
    const before = createTabPort(s, tabId, s.workspaceOf(tabId)!);
    s.openWorkspace({ ...freshWorkspace(), leftFile: { content: 'a\n', filename: 'a.txt' }, unifiedView: true }, tabId);
    const after = createTabPort(s, tabId, s.workspaceOf(tabId)!);
    expect([after.inputs.left.filename, after.options.unifiedView]).toEqual(['a.txt', true]);
    for (const key of ['publishSummary', 'publishNavigator', 'updateOptions', 'openFilePair', 'comparison', 'viewPlace'] as const) {
      expect(after[key]).toBe(before[key]);
    }
  });

  it('publishes into its own tab and changes only the options it is given', () => {
    const s = store();
    const first = s.activeTabId;
    const second = s.addTab()!;
    const summary: ViewerSummary = { added: 1, removed: 0, modified: 2, unit: 'セル' };
    createTabPort(s, second, s.workspaceOf(second)!).publishSummary(summary);
    createTabPort(s, second, s.workspaceOf(second)!).updateOptions({ showWhitespace: true });
    expect([s.runtimeOf(first).getSnapshot().summary, s.runtimeOf(second).getSnapshot().summary]).toEqual([null, summary]);
    expect([s.workspaceOf(first)!.showWhitespace, s.workspaceOf(second)!.showWhitespace]).toEqual([false, true]);
  });

  it('keeps the spreadsheet comparison’s status with its tab, redraws nothing for a repeated report, and clearing resets it', () => {
    const s = store();
    const first = s.activeTabId;
    const second = s.addTab()!;
    const port = createTabPort(s, second, s.workspaceOf(second)!);
    port.reportExcelStatus({ token: second, computing: true, error: null });
    const kept = s.workspaceOf(second)!;
    expect([s.workspaceOf(first)!.excelComparisonStatus, kept.excelComparisonStatus]).toEqual([null, { token: second, computing: true, error: null }]);
    port.reportExcelStatus({ token: second, computing: true, error: null });
    expect(s.workspaceOf(second)).toBe(kept);
    port.reportExcelStatus({ token: second, computing: false, error: null });
    expect(s.workspaceOf(second)!.excelComparisonStatus?.computing).toBe(false);
    s.clearComparison(second);
    expect(s.workspaceOf(second)!.excelComparisonStatus).toBeNull();
  });
});
