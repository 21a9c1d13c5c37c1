import { describe, expect, it } from 'vitest';
import { createResourceTracker } from './resourceTracker';
import { createTabSet, updateTab, type TabSet } from './tabSet';
import { freshWorkspace } from './workspaceRecord';

function harness() {
  const revoked: string[] = [];
  const released: string[] = [];
  const errors: unknown[] = [];
  const deferred: Array<() => void> = [];
  const tracker = createResourceTracker({
    revokeObjectURL: (url) => void revoked.push(url),
    releaseNativeSource: async (id) => {
      released.push(id);
      if (id === 'bad') throw new Error('release failed');
    },
    onError: (error) => errors.push(error),
    defer: (run) => deferred.push(run),
  });
  return { tracker, revoked, released, errors, flush: () => deferred.splice(0).forEach((run) => run()) };
}

const withLeft = (set: TabSet, content: string, sourceId?: string) =>
  updateTab(set, set.activeTabId, (w) => ({
    ...w,
    leftFile: { content, filename: 'x', ...(sourceId ? { nativeSource: { sourceId, filename: 'x', size: 1, modifiedMs: null } } : {}) },
  })).set;

describe('resource tracker', () => {
  it('keeps what the undo snapshot still refers to and releases what nothing refers to', () => {
    const { tracker, revoked } = harness();
    let set = withLeft(createTabSet(freshWorkspace(), () => 'comparison-1'), 'blob:one');
    tracker.sync(set);
    const undo = set.tabs[0].workspace.leftFile;
    set = updateTab(set, set.activeTabId, (w) => ({ ...w, leftFile: { content: 'text', filename: 'a' }, inputUndo: { leftFile: undo, rightFile: w.rightFile, pdfSources: w.pdfSources, pendingRecovery: null } })).set;
    tracker.sync(set);
    expect(revoked).toEqual([]);
    set = updateTab(set, set.activeTabId, (w) => ({ ...w, inputUndo: null })).set;
    tracker.sync(set);
    expect(revoked).toEqual(['blob:one']);
  });

  it('an adopted resource survives a sync until a tab takes it, and a discarded one is released', () => {
    const { tracker, revoked } = harness();
    const set = createTabSet(freshWorkspace(), () => 'comparison-1');
    tracker.adopt({ kind: 'objectUrl', url: 'blob:pending' });
    tracker.sync(set);
    expect(revoked).toEqual([]);
    tracker.discard({ kind: 'objectUrl', url: 'blob:pending' });
    expect(revoked).toEqual(['blob:pending']);
  });

  it('native releases go through the given function; their errors reach the callback only', async () => {
    const { tracker, released, errors } = harness();
    let set = withLeft(createTabSet(freshWorkspace(), () => 'comparison-1'), '', 'bad');
    tracker.sync(set);
    set = withLeft(set, 'plain');
    tracker.sync(set);
    await Promise.resolve();
    await Promise.resolve();
    expect(released).toEqual(['bad']);
    expect(errors).toHaveLength(1);
  });

  it('disposal is deferred, skipped by a remount, and refuses later adoption', () => {
    const { tracker, revoked, flush } = harness();
    tracker.sync(withLeft(createTabSet(freshWorkspace(), () => 'comparison-1'), 'blob:kept'));
    tracker.scheduleDispose();
    tracker.mounted();
    flush();
    expect(revoked).toEqual([]);
    tracker.scheduleDispose();
    flush();
    expect(revoked).toEqual(['blob:kept']);
    expect(tracker.adopt({ kind: 'objectUrl', url: 'blob:late' })).toBe(false);
  });
});
