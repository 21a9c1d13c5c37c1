// Writes a library entry whenever a tab shows the results of a pair, and once
// more when the comparison's counts are known; the check of a file picked to
// reopen an entry.
import { isPresent } from '../intake/kinds';
import type { InputRecord, Side, SourceMetadata, WorkspaceRecord } from '../model/workspaceRecord';
import type { WorkspaceStore } from '../store/workspaceStore';
import type { Notifier } from '../toast/notifier';
import { LIBRARY_UNSAVED_TITLE, recoveryDifferences, recoveryQuestion, type Counts } from './library';
import type { LibraryStore } from './libraryStore';

function countsOf(store: WorkspaceStore, tabId: string): Counts | null {
  const runtime = store.runtimeOf(tabId);
  const comparison = runtime.comparison.getSnapshot();
  if (comparison.status === 'done') {
    const { added, removed, modified } = comparison.result.stats;
    return { added, removed, modified };
  }
  const summary = runtime.getSnapshot().summary;
  return summary ? { added: summary.added, removed: summary.removed, modified: summary.modified } : null;
}

function recordable(workspace: WorkspaceRecord): boolean {
  return (
    workspace.inputStage === 'results' &&
    workspace.mainTab === 'diff' &&
    workspace.pendingRecovery === null &&
    isPresent(workspace.leftFile) &&
    isPresent(workspace.rightFile)
  );
}

export class LibraryRecorder {
  private readonly recorded = new Map<string, { left: InputRecord; right: InputRecord; entryId: string; counted: boolean }>();
  private readonly failuresShown = new Set<string>();
  private readonly stops: Array<() => void> = [];
  private readonly watched = new Set<string>();

  constructor(
    private readonly store: WorkspaceStore,
    private readonly library: LibraryStore,
    private readonly notifier: Notifier,
  ) {
    this.stops.push(store.subscribe(() => this.check()));
    this.check();
  }

  dispose(): void {
    for (const stop of this.stops.splice(0)) stop();
  }

  private check(): void {
    const open = new Set<string>();
    for (const tab of this.store.tabSet.tabs) {
      open.add(tab.id);
      this.watch(tab.id);
      const w = tab.workspace;
      if (!recordable(w)) continue;
      const before = this.recorded.get(tab.id);
      const counts = countsOf(this.store, tab.id);
      if (before && before.left === w.leftFile && before.right === w.rightFile) {
        if (before.counted || counts === null) continue;
        before.counted = true;
        this.write(tab.id, w, counts, before.entryId);
        continue;
      }
      this.write(tab.id, w, counts, null);
    }
    for (const id of [...this.recorded.keys()]) if (!open.has(id)) this.recorded.delete(id);
  }

  /** Counts arrive with the comparison, after the tab went to its results. */
  private watch(tabId: string): void {
    if (this.watched.has(tabId)) return;
    this.watched.add(tabId);
    const runtime = this.store.runtimeOf(tabId);
    this.stops.push(runtime.comparison.subscribe(() => this.check()), runtime.subscribe(() => this.check()));
  }

  private write(tabId: string, workspace: WorkspaceRecord, counts: Counts | null, replaceId: string | null): void {
    // Marked first: a failure is not retried on every change of the page.
    const mark = { left: workspace.leftFile, right: workspace.rightFile, entryId: replaceId ?? '', counted: counts !== null };
    this.recorded.set(tabId, mark);
    try {
      mark.entryId = this.library.record(workspace, counts, replaceId) ?? '';
    } catch (error) {
      const reason = error instanceof Error ? error.message : String(error);
      if (this.failuresShown.has(reason)) return;
      this.failuresShown.add(reason);
      this.notifier.show({ kind: 'warning', title: LIBRARY_UNSAVED_TITLE, description: reason });
    }
  }
}

/**
 * The check of a file picked to reopen an entry: the same file is taken at once, one that differs
 * from the record (name, size, modification time) only when the user confirms it.
 */
export function libraryRecoveryCheck(confirm: (question: string) => boolean) {
  return async (_side: Side, picked: SourceMetadata, expected: SourceMetadata): Promise<boolean> => {
    const differences = recoveryDifferences(picked, expected);
    return differences.length === 0 || confirm(recoveryQuestion(picked, differences));
  };
}
