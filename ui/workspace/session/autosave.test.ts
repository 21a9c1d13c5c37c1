import { describe, expect, it } from 'vitest';
import { BUILT_IN_PROFILES } from '../../diff_engine';
import { freshWorkspace, type WorkspaceRecord } from '../model/workspaceRecord';
import {
  parseStoredSession,
  SESSION_STORAGE_KEY,
  SessionAutosave,
  workspaceOfSession,
  type DurableSessionCopy,
  type KeyValueStorage,
} from './autosave';

class FakeStorage implements KeyValueStorage {
  readonly data = new Map<string, string>();
  failWrites = false;
  failReads = false;
  getItem(key: string) {
    if (this.failReads) throw new Error('SecurityError');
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

const base = {
  v: 1,
  inputStage: 'results',
  leftContent: 'a',
  rightContent: 'b',
  leftFilename: 'a.txt',
  rightFilename: 'b.txt',
  mainTab: 'diff',
  showInlineDiff: true,
  ignoreWhitespace: false,
  showWhitespace: false,
  savedAt: 1,
};

const ws = (patch: Partial<WorkspaceRecord> = {}): WorkspaceRecord => ({
  ...freshWorkspace(),
  leftFile: { content: 'left text', filename: 'l.txt' },
  rightFile: { content: 'right text', filename: 'r.txt' },
  ...patch,
});

function storageWith(value: unknown): FakeStorage {
  const storage = new FakeStorage();
  storage.data.set(SESSION_STORAGE_KEY, typeof value === 'string' ? value : JSON.stringify(value));
  return storage;
}

const stored = (storage: FakeStorage) => JSON.parse(storage.data.get(SESSION_STORAGE_KEY)!);

describe('reading a stored session', () => {
  it.each<[string, string | null, string]>([
    ['nothing stored', null, 'none'],
    ['a valid record', JSON.stringify(base), 'session'],
    ['a record with unknown keys', JSON.stringify({ ...base, later: 1 }), 'session'],
    ['text that is not JSON', '{', 'blocked'],
    ['JSON that is not an object', '[1]', 'blocked'],
    ['null', 'null', 'blocked'],
    ['no v', JSON.stringify({ ...base, v: undefined }), 'blocked'],
    ['v as a string', JSON.stringify({ ...base, v: '1' }), 'blocked'],
    ['another version', JSON.stringify({ ...base, v: 2 }), 'blocked'],
    ['content above 4,000,000 characters', JSON.stringify({ ...base, leftContent: 'x'.repeat(4_000_001) }), 'blocked'],
    ['a file name above 4,096 characters', JSON.stringify({ ...base, rightFilename: 'x'.repeat(4_097) }), 'blocked'],
    ['a negative savedAt', JSON.stringify({ ...base, savedAt: -1 }), 'blocked'],
    ['an unknown screen', JSON.stringify({ ...base, mainTab: 'chart' }), 'blocked'],
    ['a toggle that is not boolean', JSON.stringify({ ...base, showInlineDiff: 'yes' }), 'blocked'],
    ['a built-in profile', JSON.stringify({ ...base, appliedProfile: BUILT_IN_PROFILES[0] }), 'session'],
    ['no profile', JSON.stringify({ ...base, appliedProfile: null }), 'session'],
    ['a profile that is not a profile record', JSON.stringify({ ...base, appliedProfile: { id: 'x' } }), 'blocked'],
    ['a profile of another schema version', JSON.stringify({ ...base, appliedProfile: { ...BUILT_IN_PROFILES[0], schemaVersion: 2 } }), 'blocked'],
  ])('%s → %s', (_reason, text, status) => {
    expect(parseStoredSession(text).status).toBe(status);
  });

  it('builds the first tab from the session: stage defaulting to results, screens the platform lacks fall back to diff', () => {
    const { inputStage: _omitted, ...older } = base;
    const reading = parseStoredSession(JSON.stringify({ ...older, mainTab: 'git', unifiedView: true }));
    if (reading.status !== 'session') throw new Error(reading.status);
    const web = workspaceOfSession(reading.session, { desktop: false });
    expect(web).toMatchObject({ inputStage: 'results', mainTab: 'diff', folderEverOpened: false, unifiedView: true, structuredDiff: false });
    expect(web.leftFile).toEqual({ content: 'a', filename: 'a.txt' });
    expect(workspaceOfSession(reading.session, { desktop: true })).toMatchObject({ mainTab: 'git' });
    // The folder screen is there in both.
    const folder = parseStoredSession(JSON.stringify({ ...older, mainTab: 'folder' }));
    if (folder.status !== 'session') throw new Error(folder.status);
    for (const desktop of [false, true]) {
      expect(workspaceOfSession(folder.session, { desktop })).toMatchObject({ mainTab: 'folder', folderEverOpened: true });
    }
  });

  it('a stored object URL comes back as an empty side, and a results page with nothing to compare opens the intake panel', () => {
    const reading = parseStoredSession(JSON.stringify({ ...base, leftContent: 'blob:http://x/1', leftFilename: 'a.mp4' }));
    if (reading.status !== 'session') throw new Error(reading.status);
    const restored = workspaceOfSession(reading.session, { desktop: false });
    expect(restored.leftFile).toEqual({ content: '', filename: '' });
    expect(restored.inputStage).toBe('editing');
  });
});

describe('saving', () => {
  it('writes the active workspace and reads it back', () => {
    const storage = new FakeStorage();
    const autosave = new SessionAutosave(storage);
    expect(autosave.readAtStart()).toBeNull();
    expect(autosave.save(ws({ unifiedView: true, inputStage: 'editing' }), 42)).toBe('saved');
    const again = new SessionAutosave(storage).readAtStart();
    expect(again).toMatchObject({ v: 1, leftContent: 'left text', rightFilename: 'r.txt', unifiedView: true, inputStage: 'editing', savedAt: 42 });
  });

  it('keeps extension fields and merges them under the known fields', () => {
    const storage = storageWith({ ...base, annotations: [{ line: 3 }], savedAt: 5 });
    const autosave = new SessionAutosave(storage);
    autosave.readAtStart();
    expect(autosave.save(ws(), 99)).toBe('saved');
    expect(stored(storage)).toMatchObject({ annotations: [{ line: 3 }], leftContent: 'left text', savedAt: 99 });
  });

  it.each([
    ['read at start', false],
    ['written by another window meanwhile', true],
  ])('keeps keys named like Object internals as extension fields (%s)', (_label, later) => {
    // JSON.stringify cannot write an own "__proto__" from an object literal, so the record is text.
    const text = `{${JSON.stringify(base).slice(1, -1)},"__proto__":{"polluted":1},"constructor":"c","toString":2}`;
    const storage = storageWith(later ? base : text);
    const autosave = new SessionAutosave(storage);
    autosave.readAtStart();
    if (later) storage.data.set(SESSION_STORAGE_KEY, text);
    expect(autosave.save(ws(), 7)).toBe('saved');
    const written = stored(storage);
    expect(Object.keys(written)).toEqual(expect.arrayContaining(['__proto__', 'constructor', 'toString']));
    expect(Object.getOwnPropertyDescriptor(written, '__proto__')?.value).toEqual({ polluted: 1 });
    expect(written).toMatchObject({ constructor: 'c', toString: 2, leftContent: 'left text', savedAt: 7 });
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    // And a second save keeps them again.
    autosave.save(ws(), 8);
    expect(Object.keys(stored(storage))).toContain('__proto__');
  });

  it('picks up extension fields that another window wrote meanwhile', () => {
    const storage = storageWith(base);
    const autosave = new SessionAutosave(storage);
    autosave.readAtStart();
    storage.data.set(SESSION_STORAGE_KEY, JSON.stringify({ ...base, fromOtherWindow: true }));
    autosave.save(ws(), 2);
    expect(stored(storage).fromOtherWindow).toBe(true);
  });

  it('a reset extension cache drops the fields it held', () => {
    const storage = storageWith({ ...base, annotations: [] });
    const autosave = new SessionAutosave(storage);
    autosave.readAtStart();
    autosave.resetExtensions();
    autosave.save(ws(), 2);
    expect(stored(storage)).not.toHaveProperty('annotations');
  });

  it('a record of version 2 restores nothing and is never overwritten or deleted', () => {
    const text = JSON.stringify({ ...base, v: 2, newer: 'data' });
    const storage = storageWith(text);
    const autosave = new SessionAutosave(storage);
    expect(autosave.readAtStart()).toBeNull();
    expect(autosave.isBlocked).toBe(true);
    expect(autosave.save(ws(), 3)).toBe('blocked');
    autosave.remove();
    expect(storage.data.get(SESSION_STORAGE_KEY)).toBe(text);
  });

  it('a record another window turns unreadable blocks later saves', () => {
    const storage = storageWith(base);
    const autosave = new SessionAutosave(storage);
    autosave.readAtStart();
    storage.data.set(SESSION_STORAGE_KEY, 'garbage');
    expect(autosave.save(ws(), 3)).toBe('blocked');
    expect(storage.data.get(SESSION_STORAGE_KEY)).toBe('garbage');
  });

  it.each<[string, (s: FakeStorage) => void, WorkspaceRecord, string]>([
    ['a serialised record above 4,000,000 characters is tooLarge', () => {}, ws({ leftFile: { content: 'x'.repeat(2_000_000), filename: 'a' }, rightFile: { content: 'y'.repeat(2_000_000), filename: 'b' } }), 'tooLarge'],
    ['storage that throws on write is unavailable', (s) => (s.failWrites = true), ws(), 'unavailable'],
    ['storage that throws on read is unavailable', (s) => (s.failReads = true), ws(), 'unavailable'],
    [
      'nothing is saved while a side is a native source',
      () => {},
      ws({ leftFile: { content: '', filename: 'big.log', nativeSource: { sourceId: 's', filename: 'big.log', size: 1, modifiedMs: null } } }),
      'skipped',
    ],
  ])('%s', (_reason, arrange, workspace, result) => {
    const storage = new FakeStorage();
    const autosave = new SessionAutosave(storage);
    autosave.readAtStart();
    arrange(storage);
    expect(autosave.save(workspace, 1)).toBe(result);
    if (result !== 'saved') expect(storage.data.has(SESSION_STORAGE_KEY)).toBe(false);
  });

  it('a record too large to save removes the older one, so a reload does not bring back stale inputs', () => {
    const storage = storageWith(base);
    const autosave = new SessionAutosave(storage);
    autosave.readAtStart();
    const big = ws({ leftFile: { content: 'x'.repeat(3_000_000), filename: 'a' }, rightFile: { content: 'y'.repeat(1_500_000), filename: 'b' } });
    expect(autosave.save(big, 1)).toBe('tooLarge');
    expect(storage.data.has(SESSION_STORAGE_KEY)).toBe(false);
  });

  it('media sides are written with empty content and name', () => {
    const storage = new FakeStorage();
    const autosave = new SessionAutosave(storage);
    autosave.save(ws({ leftFile: { content: 'blob:http://127.0.0.1/abc', filename: 'clip.mp4' } }), 1);
    expect(stored(storage)).toMatchObject({ leftContent: '', leftFilename: '', rightContent: 'right text' });
  });
});

describe('the durable copy', () => {
  class FakeCopy implements DurableSessionCopy {
    text: string | null = null;
    writes = 0;
    write(text: string) {
      this.text = text;
      this.writes++;
    }
    remove() {
      this.text = null;
    }
    async read() {
      return this.text;
    }
  }
  const record = (savedAt: number, leftContent = 'a') => JSON.stringify({ ...base, leftContent, savedAt });

  it.each<[string, string | null, string, string | null]>([
    ['local storage lost the last write', record(1, 'old'), record(2, 'new'), 'new'],
    ['local storage never got its first record', null, record(2, 'new'), 'new'],
    ['the copy is older', record(3, 'local'), record(2, 'copy'), null],
    ['the copy is as old', record(2, 'local'), record(2, 'copy'), null],
    ['the copy is not a record of this format', record(1, 'local'), JSON.stringify({ ...base, v: 2, savedAt: 9 }), null],
  ])('at start, when %s, gives %s', async (_when, local, copied, restored) => {
    const storage = local === null ? new FakeStorage() : storageWith(local);
    const copy = new FakeCopy();
    copy.text = copied;
    const autosave = new SessionAutosave(storage, copy);
    autosave.readAtStart();
    const newer = await autosave.newerCopyAtStart();
    expect(newer?.leftContent ?? null).toBe(restored);
    // Adopted, the copy is local storage's record again and later saves build on it.
    if (restored !== null) expect(storage.data.get(SESSION_STORAGE_KEY)).toBe(copied);
    else expect(storage.data.get(SESSION_STORAGE_KEY) ?? null).toBe(local);
  });

  it('a blocked record, a save or a deletion since start, or another window meanwhile, wins over the copy', async () => {
    const start = async (local: string, change?: (autosave: SessionAutosave, storage: FakeStorage) => void) => {
      const storage = storageWith(local);
      const copy = new FakeCopy();
      copy.text = record(9, 'copy');
      const autosave = new SessionAutosave(storage, copy);
      autosave.readAtStart();
      change?.(autosave, storage);
      return autosave.newerCopyAtStart();
    };
    expect(await start('not json')).toBeNull();
    expect(await start(record(1), (a) => a.save(ws(), 5))).toBeNull();
    expect(await start(record(1), (a) => a.remove())).toBeNull();
    expect(await start(record(1), (_a, s) => s.data.set(SESSION_STORAGE_KEY, record(4, 'other window')))).toBeNull();
    expect((await start(record(1)))?.leftContent).toBe('copy');
  });

  it('follows every save and deletion of the record, and goes with a record too large to keep', () => {
    const storage = new FakeStorage();
    const copy = new FakeCopy();
    const autosave = new SessionAutosave(storage, copy);
    autosave.readAtStart();
    autosave.save(ws(), 7);
    expect(copy.text).toBe(storage.data.get(SESSION_STORAGE_KEY));
    autosave.save(ws({ leftFile: { content: 'x'.repeat(4_000_001), filename: 'big.txt' } }), 8);
    expect(copy.text).toBeNull();
    autosave.save(ws(), 9);
    autosave.remove();
    expect(copy.text).toBeNull();
    expect(copy.writes).toBe(2);
  });
});
