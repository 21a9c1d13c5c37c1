// The settings of this page: read once from local storage, written on every
// change, refreshed when another window changes them, and applied to the
// document (theme, text size). A record that cannot be read is never
// overwritten: the page then runs on the defaults and says so once.
import type { KeyValueStorage } from '../session/autosave';
import type { Notifier } from '../toast/notifier';
import {
  appliedTheme,
  DEFAULT_SETTINGS,
  parseStoredSettings,
  serialiseSettings,
  SETTINGS_STORAGE_KEY,
  SETTINGS_UNREADABLE_DESCRIPTION,
  SETTINGS_UNREADABLE_TITLE,
  SETTINGS_UNSAVED_DESCRIPTION,
  SETTINGS_UNSAVED_TITLE,
  type AppliedTheme,
  type Settings,
} from './settings';

/** The part of MediaQueryList used to follow the system's dark mode. */
export interface DarkModeQuery {
  matches: boolean;
  addEventListener(type: 'change', listener: () => void): void;
  removeEventListener(type: 'change', listener: () => void): void;
}

export interface SettingsSnapshot {
  settings: Settings;
  theme: AppliedTheme;
}

export class SettingsStore {
  private settings: Settings = DEFAULT_SETTINGS;
  private extensions: Record<string, unknown> = {};
  private blocked = false;
  private lastSeenText: string | null = null;
  private snapshot: SettingsSnapshot;
  private readonly listeners = new Set<() => void>();
  private warnedUnsaved = false;

  constructor(
    private readonly storage: KeyValueStorage | null,
    private readonly notifier: Notifier,
    private readonly darkMode: DarkModeQuery | null,
  ) {
    this.absorb(this.read(), true);
    this.snapshot = this.makeSnapshot();
    darkMode?.addEventListener('change', this.onSystemChange);
  }

  getSnapshot = (): SettingsSnapshot => this.snapshot;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  update(patch: Partial<Settings>): void {
    const next = { ...this.settings, ...patch };
    if ((Object.keys(next) as (keyof Settings)[]).every((k) => next[k] === this.settings[k])) return;
    this.settings = next;
    this.save();
    this.publish();
  }

  /** Another window wrote the record (the storage event). */
  refreshFromStorage(): void {
    const text = this.read();
    if (text === this.lastSeenText) return;
    this.absorb(text, false);
    this.publish();
  }

  dispose(): void {
    this.darkMode?.removeEventListener('change', this.onSystemChange);
    this.listeners.clear();
  }

  private onSystemChange = () => this.publish();

  private read(): string | null {
    try {
      return this.storage?.getItem(SETTINGS_STORAGE_KEY) ?? null;
    } catch {
      return null;
    }
  }

  private absorb(text: string | null, atStart: boolean): void {
    this.lastSeenText = text;
    const reading = parseStoredSettings(text);
    if (reading.status === 'blocked') {
      if (!this.blocked) this.notifier.show({ kind: 'warning', title: SETTINGS_UNREADABLE_TITLE, description: SETTINGS_UNREADABLE_DESCRIPTION });
      this.blocked = true;
      if (atStart) this.settings = DEFAULT_SETTINGS;
      return;
    }
    this.blocked = false;
    if (reading.status === 'settings') {
      this.settings = reading.settings;
      this.extensions = reading.extensions;
    }
  }

  private save(): void {
    if (this.blocked || !this.storage) return;
    try {
      const current = this.storage.getItem(SETTINGS_STORAGE_KEY);
      if (current !== this.lastSeenText) {
        // Written elsewhere meanwhile: keep its newer fields, and its record if it became unreadable.
        const reading = parseStoredSettings(current);
        if (reading.status === 'blocked') {
          this.absorb(current, false);
          return;
        }
        if (reading.status === 'settings') this.extensions = reading.extensions;
      }
      const text = serialiseSettings(this.settings, this.extensions);
      this.storage.setItem(SETTINGS_STORAGE_KEY, text);
      this.lastSeenText = text;
    } catch {
      if (this.warnedUnsaved) return;
      this.warnedUnsaved = true;
      this.notifier.show({ kind: 'warning', title: SETTINGS_UNSAVED_TITLE, description: SETTINGS_UNSAVED_DESCRIPTION });
    }
  }

  private makeSnapshot(): SettingsSnapshot {
    return { settings: this.settings, theme: appliedTheme(this.settings.theme, this.darkMode?.matches ?? false) };
  }

  private publish(): void {
    const next = this.makeSnapshot();
    if (next.settings === this.snapshot.settings && next.theme === this.snapshot.theme) return;
    this.snapshot = next;
    for (const listener of [...this.listeners]) listener();
  }
}

/** What the settings change on the document: the colour scheme and the text size of the rows. */
export function applySettingsToDocument(root: HTMLElement, snapshot: SettingsSnapshot): void {
  root.dataset.theme = snapshot.theme;
  root.style.setProperty('--dv-font-size', `${snapshot.settings.fontSize}px`);
}
