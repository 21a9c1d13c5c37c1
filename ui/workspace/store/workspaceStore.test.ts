import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DiffResult } from '../../diff_engine';
import { computeLineDiff } from '../../diff_engine';
import { fakeTextDiffService } from '../comparison/fakeTextDiffService';
import { getActiveTab } from '../model/tabSet';
import { freshWorkspace } from '../model/workspaceRecord';
import { createNativeEngine } from '../native/nativeEngine';
import { FakeNativeBackend, fakeId, type FakeHandler } from '../native/fakeNativeBackend';
import { pickNativeSource, releaseNativeSource } from '../native/nativePicking';
import { AUTOSAVE_WARNING_TITLE, SESSION_STORAGE_KEY, type KeyValueStorage } from '../session/autosave';
import type { Notice, Notifier } from '../toast/notifier';
import { cancellationReasonOf, extractWorkbookText } from '../../structured/spreadsheet/parseWorkbook';
import { registerDocumentExtractor } from '../intake/readFiles';
import { BLOCKED_SESSION_TITLE, WorkspaceStore, type WorkspaceDependencies } from './workspaceStore';

class FakeStorage implements KeyValueStorage {
  readonly data = new Map<string, string>();
  failWrites = false;
  getItem(key: string) {
    return this.data.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    if (this.failWrites) throw new DOMException('quota', 'QuotaExceededError');
    this.data.set(key, value);
  }
  removeItem(key: string) {
    this.data.delete(key);
  }
}

class RecordingNotifier implements Notifier {
  readonly notices: Notice[] = [];
  dismissed = 0;
  show(notice: Notice) {
    this.notices.push(notice);
  }
  dismissAll() {
    this.dismissed += 1;
  }
  titles() {
    return this.notices.map((n) => n.title);
  }
}

const pageDiff = () => fakeTextDiffService(async (r) => computeLineDiff(r.leftText, r.rightText, r));

let n = 0;
function makeStore(patch: Partial<WorkspaceDependencies> = {}) {
  const notifier = new RecordingNotifier();
  const storage = new FakeStorage();
  const released: string[] = [];
  const revoked: string[] = [];
  const deps: WorkspaceDependencies = {
    storage,
    notifier,
    desktop: false,
    releaseNativeSource: async (id) => void released.push(id),
    revokeObjectURL: (url) => void revoked.push(url),
    createObjectURL: () => `blob:http://127.0.0.1/${++n}`,
    confirm: () => true,
    makeTextDiffService: pageDiff,
    generateTabId: () => `comparison-${++n}`,
    ...patch,
  };
  const store = new WorkspaceStore(deps);
  return { store, notifier, storage: (patch.storage as FakeStorage | undefined) ?? storage, released, revoked };
}

const active = (store: WorkspaceStore) => getActiveTab(store.tabSet).workspace;
const file = (name: string, bytes: BlobPart) => new File([bytes], name, { lastModified: 1_700_000_000_000 });
const SJIS_NIHONGO = Uint8Array.from([0x93, 0xfa, 0x96, 0x7b, 0x8c, 0xea]);

describe('file intake', () => {
  it('three files at once are refused and nothing changes', async () => {
    const { store, notifier } = makeStore();
    const before = store.tabSet;
    await store.intakeFiles('left', [file('a.txt', 'a'), file('b.txt', 'b'), file('c.txt', 'c')]);
    expect(notifier.titles()).toEqual(['ファイルは2つまで選んでください']);
    expect(store.tabSet).toBe(before);
  });

  it('a text with a NUL character is refused, the slot stops loading and the inputs stay', async () => {
    const { store, notifier } = makeStore();
    store.changeInputText('left', 'kept');
    await store.intakeFiles('left', [file('bin.dat', 'a\u0000b')]);
    expect(notifier.notices.at(-1)).toMatchObject({
      kind: 'error',
      title: 'bin.dat を読み込めませんでした',
      description: 'テキストとして読み込めない形式です。対応するファイルを選んでください。',
    });
    expect(active(store).leftFile.content).toBe('kept');
    expect(active(store).inputLoading).toEqual({ left: false, right: false });
  });

  it('two files dropped on the right slot fill left and right in the order given', async () => {
    const { store, notifier } = makeStore();
    await store.intakeFiles('right', [file('first.txt', 'one'), file('second.txt', 'two')]);
    expect(active(store).leftFile).toMatchObject({ filename: 'first.txt', content: 'one' });
    expect(active(store).rightFile).toMatchObject({ filename: 'second.txt', content: 'two' });
    expect(active(store).leftFile.sourceMetadata).toEqual({ name: 'first.txt', sizeBytes: 3, modifiedAt: '2023-11-14T22:13:20.000Z', picker: 'web' });
    expect(notifier.titles()).toContain('first.txt を読み込みました');
  });

  it('a Shift_JIS file is decoded by guess and can be read again with a chosen encoding', async () => {
    const { store, notifier } = makeStore();
    await store.intakeFiles('left', [file('sjis.txt', SJIS_NIHONGO)]);
    expect(active(store).leftFile).toMatchObject({ content: '日本語', encoding: { encoding: 'shift_jis', source: 'heuristic' } });
    await store.changeEncoding('left', 'utf-8');
    expect(active(store).leftFile.encoding).toEqual({ encoding: 'utf-8', source: 'manual' });
    expect(active(store).leftFile.content).toContain('\uFFFD');
    expect(notifier.titles().at(-1)).toBe('UTF-8 で読み直しました');
  });

  it('typing over a side while its file is read abandons the read and ends the loading state', async () => {
    const { store, notifier } = makeStore();
    let finish!: (bytes: ArrayBuffer) => void;
    const slow = { name: 'slow.txt', size: 3, lastModified: 0, arrayBuffer: () => new Promise<ArrayBuffer>((r) => (finish = r)) } as unknown as File;
    const reading = store.intakeFiles('left', [slow]);
    expect(active(store).inputLoading.left).toBe(true);
    expect(store.runtimeOf(store.activeTabId).getSnapshot().busy.left).toBe('slow.txt を読み込み中…');
    store.changeInputText('left', 'typed');
    finish(new TextEncoder().encode('old').buffer as ArrayBuffer);
    await reading;
    expect(active(store).leftFile.content).toBe('typed');
    expect(active(store).inputLoading.left).toBe(false);
    expect(store.runtimeOf(store.activeTabId).getSnapshot().busy.left).toBeNull();
    expect(notifier.notices).toEqual([]);
  });

  it('the user’s cancel stops both readers of a workbook pair as the user’s and keeps the inputs that were there', async () => {
    const { store, notifier } = makeStore();
    const reasons: string[] = [];
    registerDocumentExtractor('excel', (_file, { signal }) => new Promise<string>((_resolve, reject) => {
      signal.addEventListener('abort', () => {
        reasons.push(cancellationReasonOf(signal.reason));
        reject(signal.reason);
      });
    }));
    try {
      await store.intakeFiles('left', [file('old.txt', 'old')]);
      const reading = store.intakeFiles('left', [file('前.xlsx', 'PK'), file('後.xlsx', 'PK')]);
      expect(store.runtimeOf(store.activeTabId).getSnapshot().busy.left).toBe('前.xlsx を読み込み中…');
      store.cancelRead('left');
      await reading;
    } finally {
      registerDocumentExtractor('excel', extractWorkbookText);
    }
    expect(reasons).toEqual(['user', 'user']);
    expect([active(store).leftFile.filename, active(store).rightFile.filename, active(store).inputLoading.left]).toEqual(['old.txt', '', false]);
    expect(store.runtimeOf(store.activeTabId).getSnapshot().busy.left).toBeNull();
    expect(notifier.titles()).toEqual(['old.txt を読み込みました']);
  });

  it('a second read in the same slot supersedes the first without a notice', async () => {
    const { store, notifier } = makeStore();
    let finish!: (bytes: ArrayBuffer) => void;
    const slow = { name: 'slow.txt', size: 3, lastModified: 0, arrayBuffer: () => new Promise<ArrayBuffer>((r) => (finish = r)) } as unknown as File;
    const first = store.intakeFiles('left', [slow]);
    await store.intakeFiles('left', [file('fast.txt', 'fast')]);
    finish(new TextEncoder().encode('slow').buffer as ArrayBuffer);
    await first;
    expect(active(store).leftFile.filename).toBe('fast.txt');
    expect(active(store).inputLoading.left).toBe(false);
    expect(notifier.titles()).toEqual(['fast.txt を読み込みました']);
  });

  it('a file above 200 MiB is refused before reading', async () => {
    const { store, notifier } = makeStore();
    const huge = { name: 'huge.txt', size: 201 * 1024 * 1024, lastModified: 0, arrayBuffer: () => Promise.reject(new Error('read')) } as unknown as File;
    await store.intakeFiles('left', [huge]);
    expect(notifier.notices).toEqual([
      { kind: 'error', title: 'huge.txt は大きすぎます (201.0 MB)', description: '上限は 200.0 MB です。小さいファイルで試してください。' },
    ]);
    expect(active(store).leftFile.content).toBe('');
  });

  it('declining the confirmation for a large file reads nothing', async () => {
    const { store, notifier } = makeStore({ confirm: () => false });
    const big = { name: 'big.log', size: 21 * 1024 * 1024, lastModified: 0 } as unknown as File;
    await store.intakeFiles('left', [big]);
    expect(notifier.notices).toEqual([]);
  });
});

describe('clearing and undo', () => {
  it('clearing offers 元に戻す, which puts the inputs back', () => {
    const { store, notifier } = makeStore();
    store.loadSample();
    const loaded = active(store);
    store.clearComparison();
    expect(active(store).leftFile.content).toBe('');
    const notice = notifier.notices.at(-1)!;
    expect(notice).toMatchObject({ title: '比較をクリアしました', description: '左右のファイル・タブ・構造化エラーをリセットしました。' });
    notice.action!.onClick();
    expect(active(store).leftFile).toBe(loaded.leftFile);
    expect(active(store).rightFile).toBe(loaded.rightFile);
  });

  it('clearing an empty workspace says nothing', () => {
    const { store, notifier } = makeStore();
    store.clearComparison();
    expect(notifier.notices).toEqual([]);
  });

  it('clearing media revokes its URL and offers no undo', async () => {
    const { store, notifier, revoked } = makeStore();
    await store.intakeFiles('left', [file('clip.mp4', 'x')]);
    const url = active(store).leftFile.content;
    store.clearComparison();
    expect(notifier.notices.at(-1)).toMatchObject({ description: '一時メディアURLを解放しました。再度選択すると比較できます。' });
    expect(notifier.notices.at(-1)?.action).toBeUndefined();
    // The undo snapshot of the clear is gone too, so nothing refers to the URL any more.
    expect(revoked).toEqual([url]);
  });
});

describe('tabs and resources', () => {
  it('closing a tab revokes the object URLs only it referred to', async () => {
    const { store, revoked } = makeStore();
    await store.intakeFiles('left', [file('clip.mp4', 'x')]);
    const url = active(store).leftFile.content;
    store.addTab();
    expect(revoked).toEqual([]);
    store.closeTab(store.tabSet.tabs[0].id);
    expect(revoked).toEqual([url]);
  });

  it('switching tabs dismisses toasts; adding and closing are announced', () => {
    const { store, notifier } = makeStore();
    const first = store.activeTabId;
    store.addTab();
    expect(store.getSnapshot().announcement.text).toBe('新しい比較 2を開きました');
    store.activateTab(first);
    expect(notifier.dismissed).toBeGreaterThanOrEqual(2);
    store.closeTab(first);
    expect(store.getSnapshot().announcement.text).toBe('新しい比較 1を閉じました');
  });

  it('the ninth tab is refused with the warning', () => {
    const { store, notifier } = makeStore();
    for (let i = 0; i < 7; i += 1) store.addTab();
    expect(store.addTab()).toBeNull();
    expect(notifier.notices.at(-1)).toEqual({ kind: 'warning', title: '比較タブは最大 8 件までです' });
  });
});

describe('recovery of a recent comparison', () => {
  const expected = (name: string) => ({ name, sizeBytes: 1, modifiedAt: '2023-11-14T22:13:20.000Z', picker: 'web' as const });

  it('loading both expected files opens the results and records the comparison again; a failure is told once', async () => {
    const recorded: string[] = [];
    const { store, notifier } = makeStore({
      recordRecentComparison: async (_w, replaceId) => {
        recorded.push(replaceId);
        throw new Error('容量不足');
      },
    });
    store.openWorkspace(
      { ...active(store), pendingRecovery: { recentComparisonId: 'recent-7', left: { expected: expected('a.txt'), recovered: false }, right: { expected: expected('b.txt'), recovered: false } } },
      store.activeTabId,
    );
    expect(store.getSnapshot().tabSet.tabs).toHaveLength(1);
    await store.intakeFiles('left', [file('a.txt', 'a')]);
    expect(active(store).inputStage).toBe('editing');
    await store.intakeFiles('right', [file('b.txt', 'b')]);
    expect(active(store)).toMatchObject({ inputStage: 'results', pendingRecovery: null });
    await Promise.resolve();
    await Promise.resolve();
    expect(recorded).toEqual(['recent-7']);
    expect(notifier.notices.filter((n) => n.title === '最近使った比較を記録できませんでした')).toEqual([
      { kind: 'warning', title: '最近使った比較を記録できませんでした', description: '容量不足' },
    ]);
  });

  it.each([
    ['refuses', async () => false, { kind: 'info', title: 'ファイルを変更せず、復旧待ちのままにしました' }],
    ['fails', async () => Promise.reject(new Error('確認できませんでした')), { kind: 'error', title: 'a.txt を読み込めませんでした', description: '確認できませんでした' }],
  ])('a recovery check that %s leaves the recovery waiting and the slot free', async (_how, recoveryCheck, notice) => {
    const { store, notifier } = makeStore({ recoveryCheck });
    store.openWorkspace(
      { ...active(store), pendingRecovery: { recentComparisonId: 'r', left: { expected: expected('a.txt'), recovered: false }, right: { expected: expected('b.txt'), recovered: false } } },
      store.activeTabId,
    );
    await expect(store.intakeFiles('left', [file('a.txt', 'other')])).resolves.toBeUndefined();
    expect(notifier.notices).toEqual([notice]);
    expect(active(store)).toMatchObject({ inputLoading: { left: false, right: false }, leftFile: { content: '' } });
    expect(active(store).pendingRecovery?.left.recovered).toBe(false);
    expect(store.runtimeOf(store.activeTabId).getSnapshot().busy.left).toBeNull();
  });

  it('two files at once during a recovery are refused', async () => {
    const { store, notifier } = makeStore();
    store.openWorkspace(
      { ...active(store), pendingRecovery: { recentComparisonId: 'r', left: { expected: expected('a.txt'), recovered: false }, right: { expected: expected('b.txt'), recovered: false } } },
      store.activeTabId,
    );
    await store.intakeFiles('left', [file('a.txt', 'a'), file('b.txt', 'b')]);
    expect(notifier.titles()).toEqual(['ファイルは1つずつ選んでください']);
  });
});

describe('the back button', () => {
  it.each([
    // The folder screen runs in browsers too, so both go back to the list.
    [true, { mainTab: 'folder', inputStage: 'results' }],
    [false, { mainTab: 'folder', inputStage: 'results' }],
  ])('after a pair opened from the folder comparison (desktop %s) returns to %o', (desktop, expected) => {
    const { store } = makeStore({ desktop });
    store.openFromFolder({ content: 'a', filename: 'a.txt' }, { content: 'b', filename: 'b.txt' });
    expect(active(store)).toMatchObject({ mainTab: 'diff', inputStage: 'results', cameFromFolder: true });
    store.backToInputs();
    expect(active(store)).toMatchObject(expected);
  });
});

describe('new tabs', () => {
  it('open as the given factory makes them: the first tab, an added one, and the one left by closing the last', () => {
    const { store } = makeStore({ newWorkspace: () => ({ ...freshWorkspace(), unifiedView: true }) });
    expect(active(store).unifiedView).toBe(true);
    store.updateOptions(store.activeTabId, { unifiedView: false });
    store.addTab();
    expect(active(store).unifiedView).toBe(true);
    const second = store.activeTabId;
    store.closeTab(second);
    expect(active(store).unifiedView).toBe(false); // the first tab keeps what the user chose
    store.closeTab(store.activeTabId);
    expect(store.tabSet.tabs).toHaveLength(1);
    expect(active(store).unifiedView).toBe(true);
  });
});

describe('native sources', () => {
  const meta = (id: string) => ({ sourceId: id, filename: 'big.log', size: 10, modifiedMs: 5 });

  it('a loaded source deletes the saved session; closing the tab releases it', async () => {
    const { store, storage, released } = makeStore({ pickNativeSource: async () => meta('source-a') });
    storage.data.set(SESSION_STORAGE_KEY, 'x');
    await store.pickNative('left');
    expect(active(store).leftFile).toMatchObject({ filename: 'big.log', content: '', nativeSource: meta('source-a') });
    expect(storage.data.has(SESSION_STORAGE_KEY)).toBe(false);
    store.closeTab(store.activeTabId);
    await Promise.resolve();
    expect(released).toEqual(['source-a']);
  });

  it('switching to a tab that holds a source keeps the saved session of the text tab', async () => {
    vi.useFakeTimers();
    try {
      const { store, storage } = makeStore({ pickNativeSource: async () => meta('source-a') });
      const textTab = store.activeTabId;
      store.addTab();
      await store.pickNative('left');
      expect(storage.data.has(SESSION_STORAGE_KEY)).toBe(false);
      store.activateTab(textTab);
      store.changeInputText('left', 'kept');
      vi.advanceTimersByTime(500);
      const saved = storage.data.get(SESSION_STORAGE_KEY);
      expect(saved).toContain('kept');
      const nativeTab = store.tabSet.tabs.find((t) => t.id !== textTab)!.id;
      store.activateTab(nativeTab);
      vi.advanceTimersByTime(1000);
      store.activateTab(textTab);
      store.activateTab(nativeTab);
      vi.advanceTimersByTime(1000);
      expect(storage.data.get(SESSION_STORAGE_KEY)).toBe(saved);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a source picked after the slot moved on is released at once', async () => {
    let answer!: (m: ReturnType<typeof meta>) => void;
    const { store, released } = makeStore({ pickNativeSource: () => new Promise((resolve) => (answer = resolve)) });
    const picking = store.pickNative('left');
    store.changeInputText('left', 'typed meanwhile');
    answer(meta('source-b'));
    await picking;
    expect(released).toEqual(['source-b']);
    expect(active(store).leftFile.nativeSource).toBeUndefined();
  });

  it('a failing dialog shows its message', async () => {
    const { store, notifier } = makeStore({ pickNativeSource: () => Promise.reject(new Error('ダイアログを開けません')) });
    await store.pickNative('right');
    expect(notifier.notices.at(-1)).toEqual({ kind: 'error', title: '大容量テキストを開けませんでした', description: 'ダイアログを開けません' });
  });
});

describe('picking a large-text file through the engine', () => {
  const SOURCE = { sourceId: fakeId('source', 5), filename: 'big.log', size: 1_073_741_824, modifiedMs: 1_767_000_000_000 };
  const failedTitle = '大容量テキストを開けませんでした';
  const pending = (name: string) => ({ name, sizeBytes: 1, modifiedAt: '2023-11-14T22:13:20.000Z', picker: 'native' as const });

  afterEach(() => vi.unstubAllGlobals());

  interface Case {
    label: string;
    pick: FakeHandler;
    recoveryCheck?: WorkspaceDependencies['recoveryCheck'];
    kept: boolean;
    released: boolean;
    notices?: Array<Partial<Notice>>;
  }
  const cases: Case[] = [
    { label: 'accepted', pick: () => SOURCE, kept: true, released: false },
    { label: 'cancelled dialog', pick: () => null, kept: false, released: false },
    {
      label: 'the backend refuses the file',
      pick: () => {
        throw 'ネイティブテキスト比較の1ファイル上限（2 GiB）を超えています';
      },
      kept: false,
      released: false,
      notices: [{ kind: 'error', title: failedTitle, description: 'ネイティブテキスト比較の1ファイル上限（2 GiB）を超えています' }],
    },
    {
      label: 'a malformed answer',
      pick: () => ({ sourceId: 'x', filename: 'a' }),
      kept: false,
      released: false,
      notices: [{ kind: 'error', title: failedTitle, description: expect.stringContaining('バックエンドの応答が不正です') }],
    },
    {
      label: 'refused by the recovery check',
      pick: () => SOURCE,
      recoveryCheck: async () => false,
      kept: false,
      released: true,
      notices: [{ kind: 'info', title: 'ファイルを変更せず、復旧待ちのままにしました' }],
    },
    {
      label: 'the recovery check fails while taking it',
      pick: () => SOURCE,
      recoveryCheck: () => Promise.reject(new Error('確認できませんでした')),
      kept: false,
      released: true,
      notices: [{ kind: 'error', title: failedTitle, description: '確認できませんでした' }],
    },
  ];

  it.each(cases)('$label', async ({ pick, recoveryCheck, kept, released, notices = [] }) => {
    const busyDuringDialog: Array<string | null> = [];
    let store!: WorkspaceStore;
    const backend = new FakeNativeBackend({
      native_pick_source: (args) => {
        busyDuringDialog.push(store.runtimeOf(store.activeTabId).getSnapshot().busy.right);
        return pick(args);
      },
      native_release_source: () => null,
    });
    vi.stubGlobal('window', { velmarisBridge: backend.bridge });
    const engine = createNativeEngine();
    const made = makeStore({
      pickNativeSource: (side) => pickNativeSource(side, engine),
      releaseNativeSource: (id) => releaseNativeSource(id, engine),
      recoveryCheck,
    });
    store = made.store;
    if (recoveryCheck) {
      store.openWorkspace(
        { ...active(store), pendingRecovery: { recentComparisonId: 'r', left: { expected: pending('a.log'), recovered: false }, right: { expected: pending('big.log'), recovered: false } } },
        store.activeTabId,
      );
    }
    const before = active(store).rightFile;
    await store.pickNative('right');
    await Promise.resolve();
    expect(backend.callsOf('native_pick_source')).toEqual([{ side: 'right' }]);
    expect(backend.callsOf('native_release_source')).toEqual(released ? [{ sourceId: SOURCE.sourceId }] : []);
    expect(busyDuringDialog).toEqual(['Korvanでファイルを登録中…']);
    expect(store.runtimeOf(store.activeTabId).getSnapshot().busy.right).toBeNull();
    expect(made.notifier.notices.filter((n) => n.kind !== 'success')).toEqual(notices);
    if (kept) expect(active(store).rightFile).toMatchObject({ filename: 'big.log', content: '', nativeSource: SOURCE });
    else expect(active(store).rightFile).toBe(before);
  });

  it('outside the desktop picking changes nothing and tells nothing', async () => {
    const { store, notifier } = makeStore({ pickNativeSource: (side) => pickNativeSource(side) });
    const before = store.tabSet;
    await store.pickNative('left');
    expect(notifier.notices).toEqual([]);
    expect(store.tabSet).toBe(before);
  });
});

describe('autosave', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('saves 500 ms after the last change and restores into a new page', () => {
    const { store, storage } = makeStore();
    store.changeInputText('left', 'a');
    store.changeInputText('right', 'b');
    vi.advanceTimersByTime(499);
    expect(storage.data.has(SESSION_STORAGE_KEY)).toBe(false);
    vi.advanceTimersByTime(1);
    const restored = makeStore({ storage });
    expect(active(restored.store)).toMatchObject({ leftFile: { content: 'a', filename: '変更前.txt' }, inputStage: 'editing' });
  });

  it('clearing deletes the saved session and does not write the empty inputs back', () => {
    const { store, storage } = makeStore();
    store.changeInputText('left', 'a');
    vi.advanceTimersByTime(500);
    expect(storage.data.has(SESSION_STORAGE_KEY)).toBe(true);
    store.clearComparison();
    vi.advanceTimersByTime(1000);
    expect(storage.data.has(SESSION_STORAGE_KEY)).toBe(false);
  });

  it('a session restored in the results stage is compared at once', async () => {
    const { store, storage } = makeStore();
    store.changeInputText('left', 'a\n');
    store.changeInputText('right', 'b\n');
    store.startComparison();
    vi.advanceTimersByTime(500);
    const restored = makeStore({ storage }).store;
    expect(active(restored).inputStage).toBe('results');
    await vi.waitFor(() => expect(restored.runtimeOf(restored.activeTabId).comparison.getSnapshot().status).toBe('done'));
  });

  it('warns once per page when the storage refuses writes', () => {
    const { store, storage, notifier } = makeStore();
    storage.failWrites = true;
    store.changeInputText('left', 'a');
    vi.advanceTimersByTime(500);
    store.changeInputText('left', 'ab');
    vi.advanceTimersByTime(500);
    expect(notifier.titles().filter((t) => t === AUTOSAVE_WARNING_TITLE)).toHaveLength(1);
    expect(active(store).leftFile.content).toBe('ab');
  });

  it('an unreadable stored session starts fresh, warns, and is left as it was', async () => {
    const storage = new FakeStorage();
    storage.data.set(SESSION_STORAGE_KEY, '{broken');
    const { store, notifier } = makeStore({ storage });
    await Promise.resolve();
    expect(notifier.titles()).toEqual([BLOCKED_SESSION_TITLE]);
    store.changeInputText('left', 'a');
    vi.advanceTimersByTime(1000);
    expect(storage.data.get(SESSION_STORAGE_KEY)).toBe('{broken');
  });
});
