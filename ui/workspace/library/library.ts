// The library of recent and saved comparisons: the record kept in local
// storage, its rules, and the pure operations on it (record, rename, pin,
// delete, what reopening an entry gives a tab, whether a file is the one
// recorded). The store around it does the I/O.
import { z } from 'zod';
import { isObjectUrl, kindOf, type InputKind } from '../intake/kinds';
import { freshWorkspace, type InputRecord, type SourceMetadata, type WorkspaceRecord } from '../model/workspaceRecord';

export const LIBRARY_STORAGE_KEY = 'velmaris.library.v1';
export const LIBRARY_FORMAT_VERSION = 1;
/** Entries kept that the user did not save; saved ones stay until deleted. */
export const MAX_RECENT_ENTRIES = 30;
export const MAX_SAVED_ENTRIES = 200;
/** Texts kept with the entries, all together: the newest entries keep theirs, older ones only their names. */
export const MAX_LIBRARY_CONTENT_CHARS = 1_000_000;
export const MAX_ENTRY_TITLE_CHARS = 200;
export const MAX_NAME_CHARS = 4_096;
/** Chips of recent comparisons shown in the intake panel. */
export const RECENT_CHIPS = 3;

export const LIBRARY_UNREADABLE_TITLE = '比較の履歴を読み込めませんでした';
export const LIBRARY_UNREADABLE_DESCRIPTION = '保存されている履歴が壊れているため、この画面では履歴を使えません。保存されている履歴は上書きしません。';
export const LIBRARY_UNSAVED_TITLE = '最近使った比較を記録できませんでした';
export const LIBRARY_UNSAVED_DESCRIPTION = 'ブラウザの保存容量を超過したか、プライベートブラウジングなどでストレージが無効です。';

const metadataSchema = z.strictObject({
  name: z.string().max(MAX_NAME_CHARS),
  sizeBytes: z.number().int().nonnegative(),
  modifiedAt: z.string().max(64).nullable(),
  picker: z.enum(['web', 'native']),
});

const sideSchema = z.strictObject({
  name: z.string().max(MAX_NAME_CHARS),
  kind: z.enum(['text', 'image', 'excel', 'audio', 'video']),
  metadata: metadataSchema.nullable(),
  /** The text itself, when it fitted the budget (never for media or native sources). */
  content: z.string().max(MAX_LIBRARY_CONTENT_CHARS).nullable(),
});

const entrySchema = z.strictObject({
  id: z.string().min(1).max(100),
  title: z.string().max(MAX_ENTRY_TITLE_CHARS).nullable(),
  saved: z.boolean(),
  recordedAt: z.number().int().min(0).max(8_640_000_000_000_000),
  left: sideSchema,
  right: sideSchema,
  counts: z.strictObject({ added: z.number().int().nonnegative(), removed: z.number().int().nonnegative(), modified: z.number().int().nonnegative() }).nullable(),
});

const librarySchema = z.strictObject({ v: z.literal(LIBRARY_FORMAT_VERSION), entries: z.array(entrySchema).max(MAX_RECENT_ENTRIES + MAX_SAVED_ENTRIES) });

export type LibraryEntry = z.infer<typeof entrySchema>;
export type LibrarySide = z.infer<typeof sideSchema>;
export type Counts = NonNullable<LibraryEntry['counts']>;

export type LibraryReading = { status: 'none' } | { status: 'blocked' } | { status: 'library'; entries: LibraryEntry[] };

export function parseLibrary(text: string | null): LibraryReading {
  if (text === null) return { status: 'none' };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { status: 'blocked' };
  }
  const parsed = librarySchema.safeParse(value);
  return parsed.success ? { status: 'library', entries: parsed.data.entries } : { status: 'blocked' };
}

export function serialiseLibrary(entries: readonly LibraryEntry[]): string {
  return JSON.stringify({ v: LIBRARY_FORMAT_VERSION, entries });
}

function sideOf(input: InputRecord): LibrarySide {
  const kind = kindOf(input) as InputKind;
  const keepsText = kind === 'text' && !input.nativeSource && !isObjectUrl(input.content);
  return { name: input.filename, kind, metadata: input.sourceMetadata ?? null, content: keepsText ? input.content : null };
}

/** Whether two records are of the same pair of files (or texts), so that the newer replaces the older. */
function samePair(a: LibraryEntry, b: LibraryEntry): boolean {
  const same = (x: LibrarySide, y: LibrarySide) =>
    x.name === y.name && x.kind === y.kind && (x.metadata?.sizeBytes ?? null) === (y.metadata?.sizeBytes ?? null) && (x.metadata ? true : x.content === y.content);
  return same(a.left, b.left) && same(a.right, b.right);
}

/** Texts beyond the budget are dropped from the oldest entries first; their names stay. */
function withinBudget(entries: LibraryEntry[]): LibraryEntry[] {
  let left = MAX_LIBRARY_CONTENT_CHARS;
  return entries.map((entry) => {
    const need = (entry.left.content?.length ?? 0) + (entry.right.content?.length ?? 0);
    if (need <= left) {
      left -= need;
      return entry;
    }
    return { ...entry, left: { ...entry.left, content: null }, right: { ...entry.right, content: null } };
  });
}

export interface RecordRequest {
  workspace: WorkspaceRecord;
  counts: Counts | null;
  now: number;
  makeId: () => string;
  /** The entry this comparison reopened: it is written again in place. */
  replaceId?: string | null;
}

/** The entries after a comparison reached its results: it goes first, replacing its own older record. */
export function recordComparison(entries: readonly LibraryEntry[], request: RecordRequest): LibraryEntry[] {
  const { workspace, counts, now } = request;
  const replaced = request.replaceId ? entries.find((e) => e.id === request.replaceId) : undefined;
  const fresh: LibraryEntry = {
    id: replaced?.id ?? request.makeId(),
    title: replaced?.title ?? null,
    saved: replaced?.saved ?? false,
    recordedAt: now,
    left: sideOf(workspace.leftFile),
    right: sideOf(workspace.rightFile),
    counts,
  };
  // The same pair compared again keeps its entry: its id, name and saved mark.
  const older = entries.find((e) => e !== replaced && samePair(e, fresh));
  if (older) {
    if (!replaced) fresh.id = older.id;
    fresh.title ??= older.title;
    fresh.saved ||= older.saved;
  }
  const rest = entries.filter((e) => e !== replaced && e !== older);
  let recent = 0;
  const kept = [fresh, ...rest].filter((e) => e.saved || ++recent <= MAX_RECENT_ENTRIES);
  return withinBudget(kept);
}

export function renameEntry(entries: readonly LibraryEntry[], id: string, title: string): LibraryEntry[] {
  const trimmed = title.trim().slice(0, MAX_ENTRY_TITLE_CHARS);
  return entries.map((e) => (e.id === id ? { ...e, title: trimmed === '' ? null : trimmed } : e));
}

export function setSaved(entries: readonly LibraryEntry[], id: string, saved: boolean): LibraryEntry[] {
  return entries.map((e) => (e.id === id ? { ...e, saved } : e));
}

export function deleteEntry(entries: readonly LibraryEntry[], id: string): LibraryEntry[] {
  return entries.filter((e) => e.id !== id);
}

export function entryLabel(entry: LibraryEntry): string {
  if (entry.title) return entry.title;
  const left = entry.left.name || '無題';
  const right = entry.right.name || '無題';
  return `${left} ↔ ${right}`;
}

/** Whether reopening needs the files picked again: a side without its text. */
export function needsFiles(entry: LibraryEntry): boolean {
  return entry.left.content === null || entry.right.content === null;
}

/**
 * The workspace that reopens an entry: with both texts kept, the comparison itself; otherwise a
 * tab waiting for the user to pick the recorded files again, each checked against the record.
 */
export function workspaceOfEntry(entry: LibraryEntry): WorkspaceRecord {
  const fresh = freshWorkspace();
  if (!needsFiles(entry)) {
    return {
      ...fresh,
      inputStage: 'results',
      leftFile: { content: entry.left.content ?? '', filename: entry.left.name },
      rightFile: { content: entry.right.content ?? '', filename: entry.right.name },
    };
  }
  const expected = (side: LibrarySide): SourceMetadata => side.metadata ?? { name: side.name, sizeBytes: 0, modifiedAt: null, picker: 'web' };
  return {
    ...fresh,
    pendingRecovery: {
      recentComparisonId: entry.id,
      left: { expected: expected(entry.left), recovered: false },
      right: { expected: expected(entry.right), recovered: false },
    },
  };
}

/** What differs between a picked file and the one recorded, in words; empty when it is the same file. */
export function recoveryDifferences(picked: SourceMetadata, expected: SourceMetadata): string[] {
  const out: string[] = [];
  if (picked.name !== expected.name) out.push(`名前が違います（記録: ${expected.name}）`);
  if (expected.sizeBytes > 0 && picked.sizeBytes !== expected.sizeBytes) out.push('大きさが記録と違います');
  if (expected.modifiedAt !== null && picked.modifiedAt !== expected.modifiedAt) out.push('記録の後に変更されています');
  return out;
}

export function recoveryQuestion(picked: SourceMetadata, differences: readonly string[]): string {
  return `${picked.name} は記録した比較のファイルと違う可能性があります: ${differences.join('、')}。\n\nこのファイルで開きますか？`;
}
