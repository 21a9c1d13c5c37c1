// Unified-diff text → files, hunks and paired rows in the diff view's row form.
// Pure: used by the repository screen and by the patch viewer of pasted patches.
import { parsePatch, type StructuredPatch } from 'diff';
import type { DiffLine, DiffResult, DiffStats } from '../../diff_engine';

export type PatchFileStatus = 'modified' | 'added' | 'deleted' | 'renamed' | 'copied' | 'binary';

export interface PatchFile {
  id: string;
  oldPath: string;
  newPath: string;
  displayPath: string;
  status: PatchFileStatus;
  /** Counts of "+" and "-" lines. */
  added: number;
  removed: number;
  diff: DiffResult;
  isBinary: boolean;
}

export interface PatchModel {
  files: PatchFile[];
  totals: { files: number; added: number; removed: number };
  stats: DiffStats;
  /** jsdiff's reason when the text could not be read as a patch at all. */
  parseError?: string;
}

export const UNKNOWN_FILE_PATH = '(不明なファイル)';

export const STATUS_WORDS: Record<PatchFileStatus, string> = {
  modified: '変更',
  added: '追加',
  deleted: '削除',
  renamed: 'リネーム',
  copied: 'コピー',
  binary: 'バイナリ',
};

/** The change kind a file stands for in the navigation tree. */
export function changeKindOfStatus(status: PatchFileStatus): 'modified' | 'added' | 'removed' {
  if (status === 'added' || status === 'copied') return 'added';
  if (status === 'deleted') return 'removed';
  return 'modified';
}

const DEV_NULL = '/dev/null';

function cleanPath(name: string | undefined): string {
  if (name === undefined || name === DEV_NULL) return '';
  return name.startsWith('a/') || name.startsWith('b/') ? name.slice(2) : name;
}

type ParsedFile = StructuredPatch;

function statusOf(file: ParsedFile): PatchFileStatus {
  if (file.isBinary) return 'binary';
  if (file.isRename) return 'renamed';
  if (file.isCopy) return 'copied';
  if (file.isCreate || file.oldFileName === DEV_NULL) return 'added';
  if (file.isDelete || file.newFileName === DEV_NULL) return 'deleted';
  return 'modified';
}

function emptyStats(): DiffStats {
  return { added: 0, removed: 0, modified: 0, unchanged: 0, total: 0 };
}

function row(type: DiffLine['type'], leftLineNo: number | null, rightLineNo: number | null, leftContent: string | null, rightContent: string | null): DiffLine {
  return { type, leftLineNo, rightLineNo, leftContent, rightContent, leftNoNewlineAtEof: false, rightNoNewlineAtEof: false };
}

/** The hunk header as the patch wrote it (jsdiff moves the start of an empty side one line on). */
function hunkHeader(hunk: StructuredPatch['hunks'][number]): string {
  const oldStart = hunk.oldLines === 0 ? hunk.oldStart - 1 : hunk.oldStart;
  const newStart = hunk.newLines === 0 ? hunk.newStart - 1 : hunk.newStart;
  return `@@ -${oldStart},${hunk.oldLines} +${newStart},${hunk.newLines} @@`;
}

/** Rows of one file: removed and added runs paired into modified rows, a separator before every later hunk. */
export function rowsOfHunks(hunks: StructuredPatch['hunks']): DiffLine[] {
  const rows: DiffLine[] = [];
  hunks.forEach((hunk, index) => {
    if (index > 0) {
      const header = hunkHeader(hunk);
      rows.push(row('equal', null, null, header, header));
    }
    let left = hunk.oldStart;
    let right = hunk.newStart;
    let removed: { no: number; text: string }[] = [];
    let added: { no: number; text: string }[] = [];
    const flush = () => {
      const paired = Math.min(removed.length, added.length);
      for (let i = 0; i < paired; i++) rows.push(row('modified', removed[i].no, added[i].no, removed[i].text, added[i].text));
      for (const r of removed.slice(paired)) rows.push(row('removed', r.no, null, r.text, null));
      for (const a of added.slice(paired)) rows.push(row('added', null, a.no, null, a.text));
      removed = [];
      added = [];
    };
    for (const raw of hunk.lines) {
      // jsdiff splits a CRLF patch at LF only; the CR is the line break, not content.
      const line = raw.endsWith('\r') ? raw.slice(0, -1) : raw;
      if (line.startsWith('-')) removed.push({ no: left++, text: line.slice(1) });
      else if (line.startsWith('+')) added.push({ no: right++, text: line.slice(1) });
      else if (line.startsWith('\\')) continue;
      else {
        flush();
        const text = line.slice(1);
        rows.push(row('equal', left++, right++, text, text));
      }
    }
    flush();
  });
  return rows;
}

export function statsOfRows(rows: readonly DiffLine[]): DiffStats {
  const stats = emptyStats();
  for (const r of rows) {
    if (r.type === 'equal') stats.unchanged++;
    else stats[r.type]++;
  }
  stats.total = rows.length;
  return stats;
}

export function diffResultOfRows(rows: DiffLine[]): DiffResult {
  return { lines: rows, stats: statsOfRows(rows), leftEol: 'none', rightEol: 'none', leftNoNewlineAtEof: false, rightNoNewlineAtEof: false };
}

function fileOf(parsed: ParsedFile, index: number): PatchFile {
  const oldPath = cleanPath(parsed.oldFileName);
  const newPath = cleanPath(parsed.newFileName);
  const status = statusOf(parsed);
  let added = 0;
  let removed = 0;
  for (const hunk of parsed.hunks) {
    for (const line of hunk.lines) {
      if (line.startsWith('+')) added++;
      else if (line.startsWith('-')) removed++;
    }
  }
  const joined = (parsed.isRename || parsed.isCopy) && (oldPath || newPath);
  return {
    id: `${index}:${oldPath}→${newPath}`,
    oldPath,
    newPath,
    displayPath: joined ? `${oldPath} → ${newPath}` : newPath || oldPath || UNKNOWN_FILE_PATH,
    status,
    added,
    removed,
    diff: diffResultOfRows(rowsOfHunks(parsed.hunks)),
    isBinary: Boolean(parsed.isBinary),
  };
}

/** jsdiff's refusal in words the user reads: the line it stopped at, when it says one. */
export function patchParseErrorText(parseError: string): string {
  const line = /\bline (\d+)/i.exec(parseError)?.[1];
  return line ? `パッチの ${line} 行目を読み取れませんでした。` : 'パッチの形式を読み取れませんでした。';
}

export function parsePatchModel(text: string): PatchModel {
  let parsed: ParsedFile[];
  let parseError: string | undefined;
  try {
    parsed = parsePatch(text);
  } catch (error) {
    parsed = [];
    parseError = error instanceof Error ? error.message : String(error);
  }
  const files = parsed
    .filter((p) => p.hunks.length > 0 || p.isBinary || cleanPath(p.oldFileName) !== '' || cleanPath(p.newFileName) !== '')
    .map((p, index) => fileOf(p, index));
  const stats = emptyStats();
  for (const file of files) {
    for (const key of Object.keys(stats) as (keyof DiffStats)[]) stats[key] += file.diff.stats[key];
  }
  const model: PatchModel = {
    files,
    totals: { files: files.length, added: files.reduce((n, f) => n + f.added, 0), removed: files.reduce((n, f) => n + f.removed, 0) },
    stats,
  };
  if (parseError !== undefined) model.parseError = parseError;
  return model;
}
