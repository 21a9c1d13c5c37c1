import { describe, expect, it } from 'vitest';
import {
  createProfileStore,
  listAvailableProfiles,
  MAX_USER_PROFILES,
  PROFILE_STORAGE_KEY,
  type ProfileStorage,
  type StoreResult,
} from './profileStore';
import { BUILT_IN_PROFILES, defaultSettings, type Profile } from './profiles';

class MemoryStorage implements ProfileStorage {
  readonly items = new Map<string, string>();
  failWrites = false;
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    if (this.failWrites) throw new Error('QuotaExceededError');
    this.items.set(key, value);
  }
}

function setup() {
  const storage = new MemoryStorage();
  let ids = 0;
  let notified = 0;
  let clock = Date.parse('2026-03-01T00:00:00.000Z');
  const store = createProfileStore(storage, {
    newId: () => `profile-${++ids}`,
    now: () => new Date((clock += 1000)).toISOString(),
    notify: () => notified++,
  });
  return { storage, store, notified: () => notified };
}

function ok<T>(result: StoreResult<T>): T {
  if (!result.ok) throw new Error(result.message);
  return result.value;
}

describe('profile store', () => {
  it('creates, updates with revisions and deletes, announcing every write', () => {
    const { store, storage, notified } = setup();
    const created = ok(store.create({ name: '議事録' }));
    expect(created).toMatchObject({ id: 'profile-1', revision: 1, origin: 'user', readOnly: false, appliesTo: ['text'] });
    const updated = ok(store.update(created.id, 1, { name: '議事録（改）' }));
    expect(updated.revision).toBe(2);
    expect(Date.parse(updated.updatedAt)).toBeGreaterThan(Date.parse(updated.createdAt));
    expect(store.update(created.id, 1, { name: '古い画面から' })).toEqual({
      ok: false,
      message: '別の画面で更新されています。選び直して最新の内容を確認してください。',
    });
    expect(store.remove(created.id, 1).ok).toBe(false);
    expect(ok(store.remove(created.id, 2))).toBeNull();
    expect(ok(store.list())).toEqual([]);
    expect(JSON.parse(storage.getItem(PROFILE_STORAGE_KEY)!)).toEqual({ schemaVersion: 1, profiles: [] });
    expect(notified()).toBe(3);
  });

  it('refuses to change built-in and read-only profiles, and offers duplicates instead', () => {
    const { store } = setup();
    const builtIn = '組み込みプロファイルは変更・削除できません。複製して編集してください。';
    expect(store.update('builtin-text-smart', 1, { name: 'x' })).toEqual({ ok: false, message: builtIn });
    expect(store.remove('builtin-runtime-text-exact', 1)).toEqual({ ok: false, message: builtIn });
    const copy = ok(store.duplicate('builtin-text-word'));
    expect(copy).toMatchObject({ name: '単語単位 のコピー', origin: 'user', readOnly: false, revision: 1 });
    expect(copy.settings.precision).toBe('word');
    const [imported] = ok(store.importProfiles([{ ...BUILT_IN_PROFILES[0], readOnly: true }]));
    expect(store.update(imported.id, 1, { name: 'x' })).toEqual({ ok: false, message: '読み取り専用のプロファイルは変更できません。' });
  });

  it('cuts a long name before adding the copy suffix', () => {
    const { store } = setup();
    const created = ok(store.create({ name: 'あ'.repeat(512) }));
    expect(ok(store.duplicate(created.id)).name).toBe(`${'あ'.repeat(500)} のコピー`);
  });

  it.each([
    ['an empty name', { name: '  ' }, 'プロファイル名を入力してください。'],
    [
      'duplicate ignore rule ids',
      {
        name: 'n',
        settings: {
          ...defaultSettings(),
          ignore: {
            ...defaultSettings().ignore,
            patterns: [1, 2].map(() => ({ id: 'same', pattern: 'x', flags: '', scope: 'content' as const, enabled: true })),
          },
        },
      },
      '無視ルールの ID が重複しています。',
    ],
    [
      'duplicate normalisation rule ids',
      {
        name: 'n',
        settings: {
          ...defaultSettings(),
          normalizationRules: [1, 2].map(() => ({ id: 'same', name: 'u', enabled: true, kind: 'unicode' as const, form: 'NFC' as const })),
        },
      },
      '正規化ルールの ID が重複しています。',
    ],
  ])('refuses %s', (_why, draft, message) => {
    const { store } = setup();
    expect(store.create(draft)).toEqual({ ok: false, message });
  });

  it('holds at most 100 profiles and at most 2,000,000 bytes', () => {
    const { store } = setup();
    for (let i = 0; i < MAX_USER_PROFILES; i++) ok(store.create({ name: `p${i}` }));
    expect(store.create({ name: 'one more' })).toEqual({ ok: false, message: 'プロファイルは最大 100 件です。' });

    const big = setup();
    const description = '長'.repeat(4096);
    let result: StoreResult<Profile> = { ok: true, value: undefined as unknown as Profile };
    for (let i = 0; i < MAX_USER_PROFILES && result.ok; i++) result = big.store.create({ name: `p${i}`, description, settings: { ...defaultSettings(), extensions: { pad: 'x'.repeat(30_000) } } });
    expect(result).toEqual({ ok: false, message: 'プロファイルの保存データが上限の 2,000,000 バイトを超えます。' });
  });

  it('imports valid records under new ids and refuses invalid ones', () => {
    const { store } = setup();
    const source = { ...BUILT_IN_PROFILES[2], name: '持ち込み' };
    const [imported] = ok(store.importProfiles([source]));
    expect(imported).toMatchObject({ id: 'profile-1', origin: 'imported', revision: 1, name: '持ち込み' });
    expect(store.importProfiles([{ ...source, settings: { ...source.settings, precision: 'fuzzy' } }])).toEqual({
      ok: false,
      message: '比較プロファイルの形式が正しくありません。',
    });
    expect(ok(store.list())).toHaveLength(1);
  });

  it('reports unreadable storage and write failures instead of overwriting or throwing', () => {
    const { store, storage } = setup();
    storage.items.set(PROFILE_STORAGE_KEY, '{"schemaVersion":2,"profiles":[]}');
    expect(store.list()).toEqual({ ok: false, message: '保存されたプロファイルを読み込めませんでした。' });
    expect(store.create({ name: 'x' }).ok).toBe(false);
    expect(storage.items.get(PROFILE_STORAGE_KEY)).toBe('{"schemaVersion":2,"profiles":[]}');
    storage.items.clear();
    storage.failWrites = true;
    expect(store.create({ name: 'x' })).toEqual({ ok: false, message: 'プロファイルを保存できませんでした: QuotaExceededError' });
  });

  it('lists the built-in profiles before the user profiles', () => {
    const { store } = setup();
    ok(store.create({ name: 'mine' }));
    const names = ok(listAvailableProfiles(store)).map((p) => p.name);
    expect(names).toEqual(['標準（Smart）', '単語単位', '文字単位', 'mine']);
  });
});
