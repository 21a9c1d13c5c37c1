// The library of this page: read from local storage, written on every
// change, refreshed when another window changes it. A record that cannot be
// read is never overwritten: the library is then off for this page and says
// so once. Also the recorder, which writes an entry whenever a tab shows the
// results of a comparison.
import type { KeyValueStorage } from '../session/autosave';
import type { Notifier } from '../toast/notifier';
import type { WorkspaceRecord } from '../model/workspaceRecord';
import {
  deleteEntry,
  LIBRARY_STORAGE_KEY,
  LIBRARY_UNREADABLE_DESCRIPTION,
  LIBRARY_UNREADABLE_TITLE,
  LIBRARY_UNSAVED_DESCRIPTION,
  LIBRARY_UNSAVED_TITLE,
  parseLibrary,
  recordComparison,
  renameEntry,
  serialiseLibrary,
  setSaved,
  type Counts,
  type LibraryEntry,
} from './library';

export interface LibrarySnapshot {
  entries: readonly LibraryEntry[];
  /** The stored record could not be read: nothing is recorded or shown. */
  blocked: boolean;
}

export class LibraryStore {
  private snapshot: LibrarySnapshot = { entries: [], blocked: false };
  private lastSeenText: string | null = null;
  private readonly listeners = new Set<() => void>();
  private warnedUnsaved = false;

  constructor(
    private readonly storage: KeyValueStorage | null,
    private readonly notifier: Notifier,
    private readonly now: () => number = () => Date.now(),
    private readonly makeId: () => string = randomEntryId,
  ) {
    this.absorb(this.read());
  }

  getSnapshot = (): LibrarySnapshot => this.snapshot;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /**
   * Records a comparison and answers its entry's id, or null while the stored library is
   * unreadable (it said so once already); throws the reason when it could not be written.
   */
  record(workspace: WorkspaceRecord, counts: Counts | null, replaceId?: string | null): string | null {
    if (!this.change((entries) => recordComparison(entries, { workspace, counts, now: this.now(), makeId: this.makeId, replaceId }), true)) return null;
    return this.snapshot.entries[0].id;
  }

  rename(id: string, title: string): void {
    this.change((entries) => renameEntry(entries, id, title));
  }

  setSaved(id: string, saved: boolean): void {
    this.change((entries) => setSaved(entries, id, saved));
  }

  delete(id: string): void {
    this.change((entries) => deleteEntry(entries, id));
  }

  entry(id: string): LibraryEntry | undefined {
    return this.snapshot.entries.find((e) => e.id === id);
  }

  /** Another window wrote the record (the storage event). */
  refreshFromStorage(): void {
    const text = this.read();
    if (text !== this.lastSeenText) this.absorb(text);
  }

  private read(): string | null {
    try {
      return this.storage?.getItem(LIBRARY_STORAGE_KEY) ?? null;
    } catch {
      return null;
    }
  }

  private absorb(text: string | null): void {
    this.lastSeenText = text;
    const reading = parseLibrary(text);
    if (reading.status === 'blocked') {
      if (!this.snapshot.blocked) this.notifier.show({ kind: 'warning', title: LIBRARY_UNREADABLE_TITLE, description: LIBRARY_UNREADABLE_DESCRIPTION });
      this.publish({ entries: [], blocked: true });
      return;
    }
    this.publish({ entries: reading.status === 'library' ? reading.entries : [], blocked: false });
  }

  /** False when nothing changed because the stored library is unreadable. */
  private change(update: (entries: readonly LibraryEntry[]) => LibraryEntry[], throwOnFailure = false): boolean {
    // Another window may have written meanwhile: its entries are the base.
    this.refreshFromStorage();
    if (this.snapshot.blocked) return false;
    const entries = update(this.snapshot.entries);
    this.publish({ entries, blocked: false });
    if (!this.storage) return true;
    try {
      const text = serialiseLibrary(entries);
      this.storage.setItem(LIBRARY_STORAGE_KEY, text);
      this.lastSeenText = text;
    } catch (error) {
      if (throwOnFailure) throw new Error(LIBRARY_UNSAVED_DESCRIPTION, { cause: error });
      if (!this.warnedUnsaved) {
        this.warnedUnsaved = true;
        this.notifier.show({ kind: 'warning', title: LIBRARY_UNSAVED_TITLE, description: LIBRARY_UNSAVED_DESCRIPTION });
      }
    }
    return true;
  }

  private publish(snapshot: LibrarySnapshot): void {
    this.snapshot = snapshot;
    for (const listener of [...this.listeners]) listener();
  }
}

function randomEntryId(): string {
  const random = typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function' ? crypto.randomUUID() : `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  return `recent-${random}`;
}
