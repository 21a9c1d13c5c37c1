import { describe, expect, it } from 'vitest';
import { DEFAULT_SETTINGS, parseStoredSettings, serialiseSettings, SETTINGS_STORAGE_KEY, SETTINGS_UNREADABLE_TITLE } from './settings';
import { SettingsStore, type DarkModeQuery } from './settingsStore';
import type { KeyValueStorage } from '../session/autosave';
import type { Notice } from '../toast/notifier';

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

class FakeDarkMode implements DarkModeQuery {
  matches = false;
  private listener: (() => void) | null = null;
  addEventListener(_: 'change', listener: () => void) {
    this.listener = listener;
  }
  removeEventListener() {
    this.listener = null;
  }
  set(dark: boolean) {
    this.matches = dark;
    this.listener?.();
  }
}

function setup(stored?: string) {
  const storage = new FakeStorage();
  if (stored !== undefined) storage.data.set(SETTINGS_STORAGE_KEY, stored);
  const notices: Notice[] = [];
  const dark = new FakeDarkMode();
  const make = () => new SettingsStore(storage, { show: (n) => void notices.push(n), dismissAll() {} }, dark);
  return { storage, notices, dark, make, store: make() };
}

const valid = (patch: Record<string, unknown> = {}) => JSON.stringify({ v: 1, theme: 'dark', fontSize: 14, tabWidth: 2, wrapLines: true, defaultLayout: 'unified', ...patch });

describe('the stored settings record', () => {
  it.each([
    ['not JSON', '{theme', 'blocked'],
    ['an array', '[]', 'blocked'],
    ['another version', valid({ v: 2 }), 'blocked'],
    ['an unknown theme', valid({ theme: 'sepia' }), 'blocked'],
    ['a font size the rows cannot hold', valid({ fontSize: 30 }), 'blocked'],
    ['a missing field', JSON.stringify({ v: 1, theme: 'dark' }), 'blocked'],
    ['a valid record', valid(), 'settings'],
  ])('%s reads as %s', (_why, text, status) => {
    expect(parseStoredSettings(text).status).toBe(status);
  });

  it('keeps the fields of a newer version and writes them back', () => {
    const reading = parseStoredSettings(valid({ minimap: true }));
    expect(reading).toMatchObject({ status: 'settings', extensions: { minimap: true } });
    if (reading.status !== 'settings') return;
    expect(JSON.parse(serialiseSettings({ ...reading.settings, fontSize: 12 }, reading.extensions))).toMatchObject({ minimap: true, fontSize: 12, v: 1 });
  });
});

describe('settings store', () => {
  it('starts on the defaults, saves each change, and a new page reads them back', () => {
    const { store, storage, make } = setup();
    expect(store.getSnapshot()).toEqual({ settings: DEFAULT_SETTINGS, theme: 'light' });
    store.update({ theme: 'dark', fontSize: 15 });
    expect(JSON.parse(storage.data.get(SETTINGS_STORAGE_KEY)!)).toMatchObject({ v: 1, theme: 'dark', fontSize: 15 });
    expect(make().getSnapshot()).toMatchObject({ settings: { theme: 'dark', fontSize: 15 }, theme: 'dark' });
  });

  it('follows the system while set to do so', () => {
    const { store, dark } = setup();
    const seen: string[] = [];
    store.subscribe(() => seen.push(store.getSnapshot().theme));
    dark.set(true);
    store.update({ theme: 'light' });
    dark.set(false);
    dark.set(true);
    expect(seen).toEqual(['dark', 'light']);
  });

  it('a corrupt record warns once, leaves the page on the defaults, and is never overwritten', () => {
    const { store, storage, notices } = setup('{"v":1,"theme":"sepia"');
    expect(notices.map((n) => n.title)).toEqual([SETTINGS_UNREADABLE_TITLE]);
    store.update({ theme: 'dark' });
    expect(store.getSnapshot().theme).toBe('dark');
    store.refreshFromStorage();
    expect(storage.data.get(SETTINGS_STORAGE_KEY)).toBe('{"v":1,"theme":"sepia"');
    expect(notices).toHaveLength(1);
  });

  it('takes up what another window wrote, and a record that became unreadable there is left alone', () => {
    const { store, storage, notices } = setup(valid());
    storage.data.set(SETTINGS_STORAGE_KEY, valid({ fontSize: 11 }));
    store.refreshFromStorage();
    expect(store.getSnapshot().settings.fontSize).toBe(11);
    storage.data.set(SETTINGS_STORAGE_KEY, 'broken');
    store.update({ tabWidth: 8 });
    expect(storage.data.get(SETTINGS_STORAGE_KEY)).toBe('broken');
    expect(notices.map((n) => n.title)).toEqual([SETTINGS_UNREADABLE_TITLE]);
  });

  it('a storage that refuses writes warns once and the change still applies', () => {
    const { store, storage, notices } = setup();
    storage.failWrites = true;
    store.update({ fontSize: 14 });
    store.update({ fontSize: 15 });
    expect(notices.map((n) => n.title)).toEqual(['設定を保存できませんでした']);
    expect(store.getSnapshot().settings.fontSize).toBe(15);
  });
});
