// The active tab's workspace, kept in local storage so that a reload or restart brings it back.
import { z } from 'zod';
import { profileSchema } from '../../diff_engine';
import { isObjectUrl } from '../intake/kinds';
import { inputProblem } from '../intake/viewSelection';
import { freshWorkspace, type ComparisonProfile, type MainTab, type WorkspaceRecord } from '../model/workspaceRecord';

export const SESSION_STORAGE_KEY = 'velmaris.session.v1';
export const SESSION_FORMAT_VERSION = 1;
export const MAX_SESSION_CONTENT_CHARS = 4_000_000;
export const MAX_SESSION_FILENAME_CHARS = 4_096;
export const MAX_SESSION_TEXT_CHARS = 4_000_000;
export const MAX_SAVED_AT_MS = 8_640_000_000_000_000;
export const AUTOSAVE_DELAY_MS = 500;

export const AUTOSAVE_WARNING_TITLE = 'セッションを自動保存できませんでした';
export const AUTOSAVE_WARNING_DESCRIPTION =
  'ブラウザの保存容量を超過したか、プライベートブラウジングなどでストレージが無効です。リロードすると比較内容は復元されません。';

/** The part of the Web Storage interface used here; tests pass a fake that can throw. */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

const sessionSchema = z
  .object({
    v: z.literal(SESSION_FORMAT_VERSION),
    inputStage: z.enum(['editing', 'results']).optional(),
    leftContent: z.string().max(MAX_SESSION_CONTENT_CHARS),
    rightContent: z.string().max(MAX_SESSION_CONTENT_CHARS),
    leftFilename: z.string().max(MAX_SESSION_FILENAME_CHARS),
    rightFilename: z.string().max(MAX_SESSION_FILENAME_CHARS),
    mainTab: z.enum(['diff', 'merge', 'folder', 'git']),
    appliedProfile: profileSchema.nullable().optional(),
    showInlineDiff: z.boolean(),
    ignoreWhitespace: z.boolean(),
    showWhitespace: z.boolean(),
    structuredDiff: z.boolean().optional(),
    unifiedView: z.boolean().optional(),
    savedAt: z.number().int().min(0).max(MAX_SAVED_AT_MS),
  })
  .strict();

export type StoredSession = z.infer<typeof sessionSchema>;
const KNOWN_FIELDS = new Set(Object.keys(sessionSchema.shape));

export type Extensions = Record<string, unknown>;

/**
 * Extension keys come from storage and may be any text, "__proto__" included: on a plain object
 * that key would set the prototype instead of a field and be lost at the next save.
 */
function noPrototype(): Extensions {
  return Object.create(null) as Extensions;
}

export type SessionReading =
  | { status: 'none' }
  | { status: 'blocked' }
  | { status: 'session'; session: StoredSession; extensions: Extensions };

export function parseStoredSession(text: string | null): SessionReading {
  if (text === null) return { status: 'none' };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { status: 'blocked' };
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return { status: 'blocked' };
  const known: Record<string, unknown> = {};
  const extensions = noPrototype();
  for (const [key, field] of Object.entries(value)) (KNOWN_FIELDS.has(key) ? known : extensions)[key] = field;
  const parsed = sessionSchema.safeParse(known);
  if (!parsed.success) return { status: 'blocked' };
  return { status: 'session', session: parsed.data, extensions };
}

export function sessionOfWorkspace(workspace: WorkspaceRecord, now: number): StoredSession {
  const side = (content: string, filename: string) => (isObjectUrl(content) ? { content: '', filename: '' } : { content, filename });
  const left = side(workspace.leftFile.content, workspace.leftFile.filename);
  const right = side(workspace.rightFile.content, workspace.rightFile.filename);
  return {
    v: SESSION_FORMAT_VERSION,
    inputStage: workspace.inputStage,
    leftContent: left.content,
    rightContent: right.content,
    leftFilename: left.filename,
    rightFilename: right.filename,
    mainTab: workspace.mainTab,
    appliedProfile: workspace.appliedProfile as StoredSession['appliedProfile'],
    showInlineDiff: workspace.showInlineDiff,
    ignoreWhitespace: workspace.ignoreWhitespace,
    showWhitespace: workspace.showWhitespace,
    structuredDiff: workspace.structuredDiff,
    unifiedView: workspace.unifiedView,
    savedAt: now,
  };
}

/** The fields of a workspace that are saved; a change of any of them schedules a save. */
export function savedFingerprint(workspace: WorkspaceRecord): readonly unknown[] {
  return [
    workspace.leftFile.content,
    workspace.rightFile.content,
    workspace.leftFile.filename,
    workspace.rightFile.filename,
    workspace.mainTab,
    workspace.appliedProfile,
    workspace.showInlineDiff,
    workspace.ignoreWhitespace,
    workspace.showWhitespace,
    workspace.structuredDiff,
    workspace.unifiedView,
    workspace.inputStage,
    Boolean(workspace.leftFile.nativeSource || workspace.rightFile.nativeSource),
  ];
}

export function workspaceOfSession(session: StoredSession, context: { desktop: boolean }): WorkspaceRecord {
  const fresh = freshWorkspace();
  const side = (content: string, filename: string) => (isObjectUrl(content) ? { content: '', filename: '' } : { content, filename });
  // The folder screen also runs in a browser; only the repository needs the desktop.
  const desktopOnly = session.mainTab === 'git';
  const mainTab: MainTab = desktopOnly && !context.desktop ? 'diff' : session.mainTab;
  const restored: WorkspaceRecord = {
    ...fresh,
    inputStage: session.inputStage ?? 'results',
    leftFile: side(session.leftContent, session.leftFilename),
    rightFile: side(session.rightContent, session.rightFilename),
    mainTab,
    appliedProfile: (session.appliedProfile ?? null) as ComparisonProfile | null,
    showInlineDiff: session.showInlineDiff,
    ignoreWhitespace: session.ignoreWhitespace,
    showWhitespace: session.showWhitespace,
    structuredDiff: session.structuredDiff ?? false,
    unifiedView: session.unifiedView ?? false,
    folderEverOpened: mainTab === 'folder',
  };
  // Sides that were media come back empty; an empty results page would only hide the intake panel.
  if (restored.mainTab === 'diff' && restored.inputStage === 'results' && inputProblem(restored) !== null) {
    return { ...restored, inputStage: 'editing' };
  }
  return restored;
}

export type SaveResult = 'saved' | 'tooLarge' | 'unavailable' | 'blocked' | 'skipped';

/**
 * A second copy of the stored record in storage that is on disk when its write completes.
 * Chromium writes local storage to disk seconds late, so a browser killed in that window
 * loses what autosave had written; the copy is read at start only when it is newer.
 */
export interface DurableSessionCopy {
  /** Fire and forget; a later write or removal lands after it. */
  write(text: string): void;
  remove(): void;
  read(): Promise<string | null>;
}

/**
 * One per page. Remembers the stored text it last saw, so that another
 * window's record is noticed and its extension fields are not lost.
 */
export class SessionAutosave {
  private lastSeenText: string | null = null;
  private extensions: Extensions = noPrototype();
  private blocked = false;
  private started = false;
  /** What this page wrote or deleted: a copy read later must not undo it. */
  private changedSinceStart = false;

  constructor(
    private readonly storage: KeyValueStorage | null,
    private readonly copy: DurableSessionCopy | null = null,
  ) {}

  get isBlocked(): boolean {
    return this.blocked;
  }

  /** Reads the stored session once; later calls answer from memory. */
  readAtStart(): StoredSession | null {
    if (this.started) return null;
    this.started = true;
    let text: string | null;
    try {
      text = this.storage ? this.storage.getItem(SESSION_STORAGE_KEY) : null;
    } catch {
      return null;
    }
    this.lastSeenText = text;
    return this.absorb(text);
  }

  private absorb(text: string | null): StoredSession | null {
    const reading = parseStoredSession(text);
    if (reading.status === 'blocked') {
      this.blocked = true;
      return null;
    }
    this.extensions = reading.status === 'session' ? reading.extensions : noPrototype();
    return reading.status === 'session' ? reading.session : null;
  }

  /**
   * The durable copy, when it is newer than the record read at start (or there was none): it is
   * written back to local storage and returned. Nothing when the record is blocked, when this
   * page has saved or deleted since, or when another window changed the record meanwhile.
   */
  async newerCopyAtStart(): Promise<StoredSession | null> {
    if (!this.copy || !this.started || this.blocked) return null;
    let text: string | null;
    try {
      text = await this.copy.read();
    } catch {
      return null;
    }
    if (text === null || this.blocked || this.changedSinceStart) return null;
    const reading = parseStoredSession(text);
    if (reading.status !== 'session') return null;
    const local = parseStoredSession(this.lastSeenText);
    if (local.status === 'session' && local.session.savedAt >= reading.session.savedAt) return null;
    try {
      if (this.storage && this.storage.getItem(SESSION_STORAGE_KEY) !== this.lastSeenText) return null;
      this.storage?.setItem(SESSION_STORAGE_KEY, text);
    } catch {
      // Local storage that cannot be written still lets this page show the copy.
    }
    this.lastSeenText = text;
    this.extensions = reading.extensions;
    return reading.session;
  }

  resetExtensions(): void {
    this.extensions = noPrototype();
  }

  save(workspace: WorkspaceRecord, now: number): SaveResult {
    if (this.blocked) return 'blocked';
    if (workspace.leftFile.nativeSource || workspace.rightFile.nativeSource) return 'skipped';
    if (!this.storage) return 'unavailable';
    try {
      const current = this.storage.getItem(SESSION_STORAGE_KEY);
      if (current !== this.lastSeenText) {
        this.lastSeenText = current;
        this.absorb(current);
        if (this.blocked) return 'blocked';
      }
      const session = sessionOfWorkspace(workspace, now);
      // The record is at least as long as its two texts: a pasted 10 MB patch is refused without
      // writing it out first, which would hold the page for tens of milliseconds.
      const tooLarge = session.leftContent.length + session.rightContent.length > MAX_SESSION_TEXT_CHARS;
      const text = tooLarge ? '' : JSON.stringify({ ...this.extensions, ...session });
      this.changedSinceStart = true;
      if (tooLarge || text.length > MAX_SESSION_TEXT_CHARS) {
        // An older record left in place would come back after a reload in place of what the user now sees.
        this.storage.removeItem(SESSION_STORAGE_KEY);
        this.lastSeenText = null;
        this.copy?.remove();
        return 'tooLarge';
      }
      this.storage.setItem(SESSION_STORAGE_KEY, text);
      this.lastSeenText = text;
      this.copy?.write(text);
      return 'saved';
    } catch {
      return 'unavailable';
    }
  }

  /** Deletes the saved session (a native source was loaded, or the comparison was cleared); a blocked record stays. */
  remove(): void {
    if (this.blocked || !this.storage) return;
    this.changedSinceStart = true;
    this.copy?.remove();
    try {
      this.storage.removeItem(SESSION_STORAGE_KEY);
      this.lastSeenText = null;
    } catch {
      // Nothing to delete that could be reached; the next save reports the storage state.
    }
  }
}

export function browserStorage(): KeyValueStorage | null {
  try {
    return typeof window !== 'undefined' ? window.localStorage : null;
  } catch {
    return null;
  }
}
