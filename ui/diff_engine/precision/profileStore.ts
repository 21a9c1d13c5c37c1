// User profiles kept in the webview's local storage, behind a small storage interface.
import { z } from 'zod';
import { randomUuid } from './hashing';
import {
  BUILT_IN_PROFILES,
  defaultSettings,
  isBuiltInProfileId,
  profileSchema,
  PROFILE_KINDS,
  type Profile,
  type ProfileSettings,
} from './profiles';

export const PROFILE_STORAGE_KEY = 'velmaris.profiles.v1';
export const PROFILES_CHANGED_EVENT = 'velmaris:profiles-changed';
export const MAX_USER_PROFILES = 100;
export const MAX_PROFILE_STORE_BYTES = 2_000_000;
/** A duplicate's name is cut to this many code units before " のコピー" is appended, keeping it within 512. */
export const DUPLICATE_NAME_MAX_BASE = 500;
export const COPY_SUFFIX = ' のコピー';

export const MESSAGES = {
  tooMany: (max: number) => `プロファイルは最大 ${max} 件です。`,
  builtIn: '組み込みプロファイルは変更・削除できません。複製して編集してください。',
  readOnly: '読み取り専用のプロファイルは変更できません。',
  conflict: '別の画面で更新されています。選び直して最新の内容を確認してください。',
  nameRequired: 'プロファイル名を入力してください。',
  duplicateIds: (rules: '無視ルール' | '正規化ルール') => `${rules}の ID が重複しています。`,
  tooLarge: `プロファイルの保存データが上限の ${MAX_PROFILE_STORE_BYTES.toLocaleString('en-US')} バイトを超えます。`,
  unreadable: '保存されたプロファイルを読み込めませんでした。',
  notFound: 'プロファイルが見つかりません。',
  invalid: '比較プロファイルの形式が正しくありません。',
  saveFailed: (error: string) => `プロファイルを保存できませんでした: ${error}`,
} as const;

export interface ProfileStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export type StoreResult<T> = { ok: true; value: T } | { ok: false; message: string };

export interface ProfileDraft {
  name: string;
  description?: string | null;
  appliesTo?: Profile['appliesTo'];
  settings?: ProfileSettings;
}

export interface ProfileStoreOptions {
  notify?: () => void;
  newId?: () => string;
  now?: () => string;
}

const storeDocumentSchema = z.object({ schemaVersion: z.literal(1), profiles: z.array(profileSchema) }).strict();

function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) bytes += 1;
    else if (c < 0x800) bytes += 2;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 4;
      i++;
    } else bytes += 3;
  }
  return bytes;
}

function hasDuplicates(ids: string[]): boolean {
  return new Set(ids).size !== ids.length;
}

function defaultNotify(): void {
  const target = globalThis as { dispatchEvent?: (event: Event) => boolean };
  if (typeof target.dispatchEvent === 'function' && typeof Event === 'function') target.dispatchEvent(new Event(PROFILES_CHANGED_EVENT));
}

/** Content checks shared by create, update and import; null when the profile may be stored. */
function contentProblem(profile: Profile): string | null {
  if (profile.name.trim().length === 0) return MESSAGES.nameRequired;
  if (hasDuplicates(profile.settings.ignore.patterns.map((p) => p.id))) return MESSAGES.duplicateIds('無視ルール');
  if (hasDuplicates(profile.settings.normalizationRules.map((r) => r.id))) return MESSAGES.duplicateIds('正規化ルール');
  return profileSchema.safeParse(profile).success ? null : MESSAGES.invalid;
}

export interface ProfileStore {
  list(): StoreResult<Profile[]>;
  create(draft: ProfileDraft): StoreResult<Profile>;
  duplicate(id: string): StoreResult<Profile>;
  update(id: string, expectedRevision: number, changes: Partial<ProfileDraft>): StoreResult<Profile>;
  remove(id: string, expectedRevision: number): StoreResult<null>;
  importProfiles(candidates: unknown[]): StoreResult<Profile[]>;
}

export function createProfileStore(storage: ProfileStorage, options: ProfileStoreOptions = {}): ProfileStore {
  const notify = options.notify ?? defaultNotify;
  const newId = options.newId ?? (() => `profile-${randomUuid()}`);
  const now = options.now ?? (() => new Date().toISOString());

  const read = (): StoreResult<Profile[]> => {
    let raw: string | null;
    try {
      raw = storage.getItem(PROFILE_STORAGE_KEY);
    } catch {
      return { ok: false, message: MESSAGES.unreadable };
    }
    if (raw === null) return { ok: true, value: [] };
    try {
      const parsed = storeDocumentSchema.safeParse(JSON.parse(raw));
      if (!parsed.success || hasDuplicates(parsed.data.profiles.map((p) => p.id))) return { ok: false, message: MESSAGES.unreadable };
      return { ok: true, value: parsed.data.profiles };
    } catch {
      return { ok: false, message: MESSAGES.unreadable };
    }
  };

  const write = (profiles: Profile[]): StoreResult<null> => {
    if (profiles.length > MAX_USER_PROFILES) return { ok: false, message: MESSAGES.tooMany(MAX_USER_PROFILES) };
    const text = JSON.stringify({ schemaVersion: 1, profiles });
    if (utf8Length(text) > MAX_PROFILE_STORE_BYTES) return { ok: false, message: MESSAGES.tooLarge };
    try {
      storage.setItem(PROFILE_STORAGE_KEY, text);
    } catch (error) {
      return { ok: false, message: MESSAGES.saveFailed(error instanceof Error ? error.message : String(error)) };
    }
    notify();
    return { ok: true, value: null };
  };

  const add = (current: Profile[], additions: Profile[]): StoreResult<Profile[]> => {
    for (const p of additions) {
      const problem = contentProblem(p);
      if (problem) return { ok: false, message: problem };
    }
    const written = write([...current, ...additions]);
    return written.ok ? { ok: true, value: additions } : written;
  };

  const fresh = (base: Omit<Profile, 'id' | 'revision' | 'createdAt' | 'updatedAt'>): Profile => {
    const time = now();
    return { ...base, id: newId(), revision: 1, createdAt: time, updatedAt: time };
  };

  return {
    list: read,

    create(draft) {
      const current = read();
      if (!current.ok) return current;
      const profile = fresh({
        schemaVersion: 1,
        name: draft.name,
        description: draft.description ?? null,
        origin: 'user',
        readOnly: false,
        appliesTo: draft.appliesTo ?? ['text'],
        settings: draft.settings ?? { ...defaultSettings(), precision: 'smart' },
        extensions: {},
      });
      const added = add(current.value, [profile]);
      return added.ok ? { ok: true, value: profile } : added;
    },

    duplicate(id) {
      const current = read();
      if (!current.ok) return current;
      const source = BUILT_IN_PROFILES.find((p) => p.id === id) ?? current.value.find((p) => p.id === id);
      if (!source) return { ok: false, message: MESSAGES.notFound };
      const copy = fresh({
        ...structuredClone(source),
        name: source.name.slice(0, DUPLICATE_NAME_MAX_BASE) + COPY_SUFFIX,
        origin: 'user',
        readOnly: false,
      });
      const added = add(current.value, [copy]);
      return added.ok ? { ok: true, value: copy } : added;
    },

    update(id, expectedRevision, changes) {
      if (isBuiltInProfileId(id)) return { ok: false, message: MESSAGES.builtIn };
      const current = read();
      if (!current.ok) return current;
      const index = current.value.findIndex((p) => p.id === id);
      if (index < 0) return { ok: false, message: MESSAGES.notFound };
      const existing = current.value[index];
      if (existing.readOnly) return { ok: false, message: MESSAGES.readOnly };
      if (existing.revision !== expectedRevision) return { ok: false, message: MESSAGES.conflict };
      const time = now();
      const updated: Profile = {
        ...existing,
        ...(changes.name !== undefined ? { name: changes.name } : {}),
        ...(changes.description !== undefined ? { description: changes.description } : {}),
        ...(changes.appliesTo !== undefined ? { appliesTo: changes.appliesTo } : {}),
        ...(changes.settings !== undefined ? { settings: changes.settings } : {}),
        revision: existing.revision + 1,
        updatedAt: Date.parse(time) >= Date.parse(existing.createdAt) ? time : existing.createdAt,
      };
      const problem = contentProblem(updated);
      if (problem) return { ok: false, message: problem };
      const next = current.value.slice();
      next[index] = updated;
      const written = write(next);
      return written.ok ? { ok: true, value: updated } : written;
    },

    remove(id, expectedRevision) {
      if (isBuiltInProfileId(id)) return { ok: false, message: MESSAGES.builtIn };
      const current = read();
      if (!current.ok) return current;
      const existing = current.value.find((p) => p.id === id);
      if (!existing) return { ok: false, message: MESSAGES.notFound };
      if (existing.readOnly) return { ok: false, message: MESSAGES.readOnly };
      if (existing.revision !== expectedRevision) return { ok: false, message: MESSAGES.conflict };
      return write(current.value.filter((p) => p.id !== id));
    },

    importProfiles(candidates) {
      const current = read();
      if (!current.ok) return current;
      const imported: Profile[] = [];
      for (const candidate of candidates) {
        const parsed = profileSchema.safeParse(candidate);
        if (!parsed.success) return { ok: false, message: MESSAGES.invalid };
        imported.push(fresh({ ...parsed.data, origin: 'imported' }));
      }
      return add(current.value, imported);
    },
  };
}

/** Profiles a text comparison tab can apply: the built-in ones first, then the user's. */
export function listAvailableProfiles(store?: ProfileStore): StoreResult<Profile[]> {
  if (!store) return { ok: true, value: [...BUILT_IN_PROFILES] };
  const user = store.list();
  if (!user.ok) return user;
  return { ok: true, value: [...BUILT_IN_PROFILES, ...user.value] };
}

/** The page's local storage, or null where there is none (workers, tests). */
export function browserProfileStorage(): ProfileStorage | null {
  try {
    const storage = (globalThis as { localStorage?: ProfileStorage }).localStorage;
    return storage ?? null;
  } catch {
    return null;
  }
}

export { PROFILE_KINDS };
