import { describe, expect, it } from 'vitest';
import { computeLineDiff } from '../../diff_engine';
import { fakeTextDiffService } from '../comparison/fakeTextDiffService';
import { getActiveTab } from '../model/tabSet';
import type { Notice, Notifier } from '../toast/notifier';
import { WorkspaceStore } from '../store/workspaceStore';
import { OPEN_FAILED_TITLE, startShellOpens, type OpenRequest, type ShellOpenPorts } from './shellOpen';
import { CONFIRM_OTHER_BYTES } from '../intake/sizeCheck';

const id = (prefix: string, n: number) => `${prefix}-${n.toString(16).padStart(32, '0')}`;
const source = (n: number, filename: string, size: number) => ({ sourceId: id('source', n), filename, size, modifiedMs: 1_700_000_000_000 });

class FakeShell implements ShellOpenPorts {
  queued: OpenRequest[] = [];
  files = new Map<string, string>();
  closedIds: string[] = [];
  released: string[] = [];
  /** [tab, request] of each folder comparison started; a reason here makes the next one fail. */
  folderComparisons: [string, string][] = [];
  folderFailure: string | null = null;
  private more: (() => void) | null = null;
  async take() {
    const all = this.queued;
    this.queued = [];
    return all;
  }
  async closed(requestId: string) {
    this.closedIds.push(requestId);
  }
  async readBytes(requestId: string, side: 'left' | 'right') {
    const text = this.files.get(`${requestId}/${side}`);
    if (text === undefined) throw new Error('開いた後に変更されました');
    return new TextEncoder().encode(text);
  }
  async releaseSource(sourceId: string) {
    this.released.push(sourceId);
  }
  async compareFolders(tabId: string, requestId: string) {
    this.folderComparisons.push([tabId, requestId]);
    if (this.folderFailure) throw new Error(this.folderFailure);
  }
  onMore(callback: () => void) {
    this.more = callback;
    return () => (this.more = null);
  }
  arrive(request: OpenRequest, files: Record<string, string> = {}) {
    for (const [side, text] of Object.entries(files)) this.files.set(`${request.requestId}/${side}`, text);
    this.queued.push(request);
    this.more?.();
  }
}

function setUp() {
  const notices: Notice[] = [];
  const notifier: Notifier = { show: (n) => void notices.push(n), dismissAll: () => {} };
  let n = 0;
  const store = new WorkspaceStore({
    storage: null,
    notifier,
    desktop: true,
    releaseNativeSource: async () => {},
    makeTextDiffService: () => fakeTextDiffService(async (r) => computeLineDiff(r.leftText, r.rightText, r)),
    generateTabId: () => `comparison-${++n}`,
  });
  const shell = new FakeShell();
  const stop = startShellOpens(store, shell);
  return { store, shell, notices, stop };
}

const settle = () => new Promise((r) => setTimeout(r, 20));
const active = (store: WorkspaceStore) => getActiveTab(store.tabSet).workspace;

describe('comparisons opened from the command line', () => {
  it('opens each kind of request as a new tab in its results', async () => {
    const { store, shell } = setUp();
    const big = CONFIRM_OTHER_BYTES + 1;
    const cases: { why: string; request: OpenRequest; files?: Record<string, string>; expect: (w: ReturnType<typeof active>) => void }[] = [
      {
        why: 'two small files are read by the page',
        request: { requestId: id('open', 1), kind: 'files', left: source(1, 'a.txt', 4), right: source(2, 'b.txt', 4) },
        files: { left: 'x\ny\n', right: 'x\nz\n' },
        expect: (w) => {
          expect(w.inputStage).toBe('results');
          expect([w.leftFile.content, w.rightFile.content]).toEqual(['x\ny\n', 'x\nz\n']);
          expect(w.leftFile.nativeSource).toBeUndefined();
        },
      },
      {
        why: 'a pair past the size the page would ask about goes to the native engine unread',
        request: { requestId: id('open', 2), kind: 'files', left: source(3, 'big.log', big), right: source(4, 'big2.log', 10) },
        expect: (w) => {
          expect(w.inputStage).toBe('results');
          expect(w.leftFile.nativeSource?.sourceId).toBe(id('source', 3));
          expect(w.rightFile.nativeSource?.sourceId).toBe(id('source', 4));
        },
      },
      {
        why: 'a patch file',
        request: { requestId: id('open', 3), kind: 'patch', left: source(5, 'fix.patch', 30) },
        files: { left: '--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n+b\n' },
        expect: (w) => {
          expect(w.inputStage).toBe('results');
          expect(w.leftFile.filename).toBe('fix.patch');
        },
      },
      {
        why: 'two folders open the folder screen, whose comparison starts in that tab',
        request: { requestId: id('open', 4), kind: 'folders', left: { path: '/a', name: 'a' }, right: { path: '/b', name: 'b' } },
        expect: (w) => {
          expect(w).toMatchObject({ mainTab: 'folder', folderEverOpened: true });
          expect(shell.folderComparisons).toEqual([[store.activeTabId, id('open', 4)]]);
        },
      },
    ];
    for (const c of cases) {
      const before = store.tabSet.tabs.length;
      shell.arrive(c.request, c.files);
      await settle();
      expect(store.tabSet.tabs.length, c.why).toBe(before + 1);
      c.expect(active(store));
    }
    // Sources the page read itself are given back; the native pair's stay with its tab.
    expect(shell.released.sort()).toEqual([id('source', 1), id('source', 2), id('source', 5)]);
    expect(shell.closedIds).toEqual([]);
  });

  it('reports a closed tab, and a request that could not open, so a waiting command returns', async () => {
    const { store, shell, notices } = setUp();
    const request: OpenRequest = { requestId: id('open', 7), kind: 'files', left: source(1, 'a.txt', 2), right: source(2, 'b.txt', 2) };
    shell.arrive(request, { left: 'a\n', right: 'b\n' });
    await settle();
    store.closeTab(store.activeTabId);
    await settle();
    expect(shell.closedIds).toEqual([id('open', 7)]);

    const changed: OpenRequest = { requestId: id('open', 8), kind: 'files', left: source(3, 'c.txt', 2), right: source(4, 'd.txt', 2) };
    shell.arrive(changed, { left: 'c\n' });
    await settle();
    expect(notices.map((n) => [n.title, n.description])).toContainEqual([OPEN_FAILED_TITLE, '開いた後に変更されました']);
    expect(shell.closedIds).toEqual([id('open', 7), id('open', 8)]);
    expect(shell.released).toEqual(expect.arrayContaining([id('source', 3), id('source', 4)]));

    // Folders that can no longer be listed: the message, and the tab stays on its folder screen until closed.
    shell.folderFailure = 'フォルダが見つかりません。移動または削除された可能性があります。';
    const folders: OpenRequest = { requestId: id('open', 9), kind: 'folders', left: { path: '/a', name: 'a' }, right: { path: '/b', name: 'b' } };
    shell.arrive(folders);
    await settle();
    expect(notices.map((n) => [n.title, n.description])).toContainEqual([OPEN_FAILED_TITLE, shell.folderFailure]);
    expect(active(store).mainTab).toBe('folder');
    expect(shell.closedIds).toEqual([id('open', 7), id('open', 8)]);
    store.closeTab(store.activeTabId);
    await settle();
    expect(shell.closedIds).toEqual([id('open', 7), id('open', 8), id('open', 9)]);
  });
});
