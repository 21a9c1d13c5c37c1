import { describe, expect, it } from 'vitest';
import { computeLineDiff } from '../../diff_engine';
import { fakeTextDiffService } from '../comparison/fakeTextDiffService';
import { freshWorkspace, type InputRecord, type WorkspaceRecord } from '../model/workspaceRecord';
import type { KeyValueStorage } from '../session/autosave';
import type { Notice } from '../toast/notifier';
import { WorkspaceStore } from '../store/workspaceStore';
import {
  deleteEntry,
  LIBRARY_STORAGE_KEY,
  LIBRARY_UNREADABLE_TITLE,
  MAX_LIBRARY_CONTENT_CHARS,
  MAX_RECENT_ENTRIES,
  parseLibrary,
  recordComparison,
  recoveryDifferences,
  renameEntry,
  setSaved,
  workspaceOfEntry,
  type LibraryEntry,
} from './library';
import { LibraryRecorder, libraryRecoveryCheck } from './libraryRecorder';
import { LibraryStore } from './libraryStore';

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

const meta = (name: string, sizeBytes = 10, modifiedAt: string | null = '2026-12-01T00:00:00.000Z') => ({ name, sizeBytes, modifiedAt, picker: 'web' as const });
const file = (name: string, content = 'x\n', m = meta(name)): InputRecord => ({ content, filename: name, sourceMetadata: m });
const pair = (left: InputRecord, right: InputRecord): WorkspaceRecord => ({ ...freshWorkspace(), inputStage: 'results', leftFile: left, rightFile: right });

let ids = 0;
const record = (entries: LibraryEntry[], workspace: WorkspaceRecord, replaceId?: string) =>
  recordComparison(entries, { workspace, counts: null, now: 1_000 + ids, makeId: () => `recent-${++ids}`, replaceId });

describe('library entries', () => {
  it('records names, kinds, sizes, times and texts; the same pair again keeps its entry, name and saved mark', () => {
    let entries = record([], pair(file('a.txt', 'old\n'), file('b.txt', 'new\n')));
    expect(entries[0]).toMatchObject({ left: { name: 'a.txt', kind: 'text', metadata: meta('a.txt'), content: 'old\n' }, saved: false, title: null });
    const id = entries[0].id;
    entries = setSaved(renameEntry(entries, id, '  営業時間の比較 '), id, true);
    entries = record(entries, pair(file('c.png', 'data:x', meta('c.png')), file('d.png', 'data:y', meta('d.png'))));
    entries = record(entries, pair(file('a.txt', 'old\n'), file('b.txt', 'new\n')));
    expect(entries.map((e) => e.id)).toEqual([id, entries[1].id]);
    expect(entries[0]).toMatchObject({ title: '営業時間の比較', saved: true });
    // An image's data URL is not kept: reopening asks for the file.
    expect(entries[1].left).toMatchObject({ kind: 'image', content: null });
    expect(deleteEntry(entries, id).map((e) => e.id)).toEqual([entries[1].id]);
  });

  it('a reopened entry is written again in place even when the files picked differ', () => {
    let entries = record([], pair(file('a.txt'), file('b.txt')));
    const id = entries[0].id;
    entries = record(entries, pair(file('other.txt'), file('b.txt')));
    entries = record(entries, pair(file('a2.txt'), file('b.txt')), id);
    expect(entries.map((e) => e.left.name)).toEqual(['a2.txt', 'other.txt']);
    expect(entries[0].id).toBe(id);
  });

  it('keeps the saved entries and the newest recent ones, and texts only within the budget', () => {
    let entries: LibraryEntry[] = [];
    for (let i = 0; i < MAX_RECENT_ENTRIES + 5; i++) entries = record(entries, pair(file(`l${i}.txt`), file(`r${i}.txt`)));
    expect(entries).toHaveLength(MAX_RECENT_ENTRIES);
    const big = 'y'.repeat(MAX_LIBRARY_CONTENT_CHARS / 2 + 1);
    entries = record(entries, pair(file('big1.txt', big), file('small.txt')));
    entries = record(entries, pair(file('big2.txt', big), file('small.txt')));
    expect(entries[0].left.content).toBe(big);
    // The older big pair no longer fits; its names stay and reopening asks for the files.
    expect(entries[1].left.content).toBeNull();
    expect(workspaceOfEntry(entries[1]).pendingRecovery?.left.expected).toEqual(meta('big1.txt'));
    expect(workspaceOfEntry(entries[0])).toMatchObject({ inputStage: 'results', leftFile: { content: big, filename: 'big2.txt' } });
  });

  it('native sources and media keep no text', () => {
    const native: InputRecord = { content: '', filename: 'huge.log', sourceMetadata: { ...meta('huge.log'), picker: 'native' }, nativeSource: { sourceId: 's', filename: 'huge.log', size: 10, modifiedMs: 1 } };
    const entries = record([], pair(native, { content: 'blob:http://x/1', filename: 'v.mp4' }));
    expect(entries[0].left).toMatchObject({ content: null, metadata: { picker: 'native' } });
    expect(entries[0].right).toMatchObject({ kind: 'video', content: null });
  });

  it.each([
    ['not JSON', '{', 'blocked'],
    ['another version', JSON.stringify({ v: 2, entries: [] }), 'blocked'],
    ['an entry without its sides', JSON.stringify({ v: 1, entries: [{ id: 'x' }] }), 'blocked'],
    ['an empty library', JSON.stringify({ v: 1, entries: [] }), 'library'],
  ])('a stored %s reads as %s', (_why, text, status) => {
    expect(parseLibrary(text).status).toBe(status);
  });

  it('tells what differs between a picked file and the recorded one', () => {
    expect(recoveryDifferences(meta('a.txt'), meta('a.txt'))).toEqual([]);
    expect(recoveryDifferences(meta('a.txt', 11, '2026-12-02T00:00:00.000Z'), meta('a.txt'))).toEqual(['大きさが記録と違います', '記録の後に変更されています']);
    expect(recoveryDifferences(meta('b.txt'), meta('a.txt'))).toEqual(['名前が違います（記録: a.txt）']);
  });
});

describe('library store and recorder', () => {
  const setup = (stored?: string) => {
    const storage = new FakeStorage();
    if (stored !== undefined) storage.data.set(LIBRARY_STORAGE_KEY, stored);
    const notices: Notice[] = [];
    const notifier = { show: (n: Notice) => void notices.push(n), dismissAll() {} };
    let n = 0;
    const library = new LibraryStore(storage, notifier, () => 5_000, () => `recent-${++n}`);
    const asked: string[] = [];
    const store = new WorkspaceStore({
      storage: null,
      notifier,
      desktop: false,
      releaseNativeSource: async () => {},
      generateTabId: () => `comparison-${++n}`,
      makeTextDiffService: () => fakeTextDiffService(async (r) => computeLineDiff(r.leftText, r.rightText, r)),
      recoveryCheck: libraryRecoveryCheck((q) => (asked.push(q), true)),
      recordRecentComparison: async (w, replaceId) => void library.record(w, null, replaceId),
    });
    const recorder = new LibraryRecorder(store, library, notifier);
    return { storage, notices, library, store, recorder, asked };
  };

  it('records a comparison when it reaches its results, then its counts; reopening it restores the texts', async () => {
    const { library, store, storage } = setup();
    store.changeInputText('left', 'a\nb\n');
    store.changeInputText('right', 'a\nc\nd\n');
    expect(library.getSnapshot().entries).toEqual([]);
    store.startComparison();
    await new Promise((r) => setTimeout(r, 0));
    const [entry] = library.getSnapshot().entries;
    expect(entry).toMatchObject({ left: { name: '変更前.txt', content: 'a\nb\n' }, counts: { added: 1, removed: 0, modified: 1 } });
    expect(JSON.parse(storage.data.get(LIBRARY_STORAGE_KEY)!).entries).toHaveLength(1);
    store.addTab();
    store.openWorkspace(workspaceOfEntry(entry), store.activeTabId);
    expect(store.workspaceOf(store.activeTabId)).toMatchObject({ inputStage: 'results', rightFile: { content: 'a\nc\nd\n' } });
    expect(library.getSnapshot().entries).toHaveLength(1);
  });

  it('a reopened file pair waits for its files, checks each, and is written again under its id', async () => {
    const { library, store, asked } = setup(
      JSON.stringify({
        v: 1,
        entries: [{ id: 'recent-old', title: '月次', saved: true, recordedAt: 1, counts: null, left: { name: 'a.txt', kind: 'text', metadata: meta('a.txt', 2), content: null }, right: { name: 'b.txt', kind: 'text', metadata: meta('b.txt', 2), content: null } }],
      }),
    );
    store.openWorkspace(workspaceOfEntry(library.getSnapshot().entries[0]), store.activeTabId);
    const lastModified = Date.parse('2026-12-01T00:00:00.000Z');
    await store.intakeFiles('left', [new File(['a\n'], 'a.txt', { lastModified })]);
    expect(asked).toEqual([]);
    await store.intakeFiles('right', [new File(['changed\n'], 'b.txt', { lastModified: lastModified + 1000 })]);
    expect(asked).toHaveLength(1);
    expect(asked[0]).toContain('大きさが記録と違います');
    expect(store.workspaceOf(store.activeTabId)).toMatchObject({ inputStage: 'results', pendingRecovery: null });
    await new Promise((r) => setTimeout(r, 0));
    const entries = library.getSnapshot().entries;
    expect(entries).toHaveLength(1);
    expect(entries[0]).toMatchObject({ id: 'recent-old', title: '月次', saved: true, right: { metadata: { sizeBytes: 8 } } });
  });

  it('an unreadable library warns once, records nothing and is never overwritten', () => {
    const { storage, notices, store, library } = setup('{"v":1,"entries":[{}]}');
    store.changeInputText('left', 'a');
    store.changeInputText('right', 'b');
    store.startComparison();
    library.rename('x', 'y');
    expect(storage.data.get(LIBRARY_STORAGE_KEY)).toBe('{"v":1,"entries":[{}]}');
    expect(notices.map((n) => n.title)).toEqual([LIBRARY_UNREADABLE_TITLE]);
  });

  it('a storage that refuses writes says so once, with the reason', () => {
    const { storage, notices, store } = setup();
    storage.failWrites = true;
    store.changeInputText('left', 'a');
    store.changeInputText('right', 'b');
    store.startComparison();
    store.addTab();
    store.changeInputText('left', 'c');
    store.changeInputText('right', 'd');
    store.startComparison();
    expect(notices.filter((n) => n.title === '最近使った比較を記録できませんでした')).toHaveLength(1);
  });
});
