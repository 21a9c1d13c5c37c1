// Patch text as git writes it (plain and git diffs, format-patch mails, mboxes) → files, hunks
// and paired rows in the diff view's row form. Pure: used by the repository screen, the patch
// viewer of pasted patches and the patch worker.
import { parsePatch, type StructuredPatch } from 'diff';
import type { DiffLine, DiffResult, DiffStats } from '../../diff_engine';
import { scanPatch, type PatchSection } from './patchSections';

/** One mail of a format-patch file or mbox, over the files it holds. */
export interface PatchMailGroup {
  subject: string;
  author: string;
  date: string;
  message: string;
  firstFile: number;
  fileCount: number;
}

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
  /** Percent from "similarity index" of a rename or copy. */
  similarity?: number;
  /** File modes when the patch states them ("100644", "100755", …). */
  oldMode?: string;
  newMode?: string;
  /** A merge's combined diff ("diff --cc"): its rows are not drawn. */
  combined?: boolean;
  /** Index into the model's mails for a patch made of mails. */
  mail?: number;
}

export interface PatchModel {
  files: PatchFile[];
  totals: { files: number; added: number; removed: number };
  stats: DiffStats;
  /** jsdiff's reason when the text could not be read as a patch at all. */
  parseError?: string;
  /** The mails of a format-patch file or mbox, in order; absent for a plain diff. */
  mails?: PatchMailGroup[];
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

/** One file as the index keeps it: everything the list shows, and where its rows are in the text. */
export interface IndexedFile {
  section: PatchSection;
  /** Which of jsdiff's entries of the section (a section normally holds one). */
  part: number;
  oldPath: string;
  newPath: string;
  status: PatchFileStatus;
  added: number;
  removed: number;
  isBinary: boolean;
  similarity: number | null;
  oldMode: string | null;
  newMode: string | null;
  combined: boolean;
}

export interface PatchIndex {
  files: IndexedFile[];
  mails: PatchMailGroup[];
  totals: PatchModel['totals'];
  stats: DiffStats;
  parseError?: string;
}

const COMBINED_PATH = /^diff --(?:cc|combined) (.*)$/;

/** A merge's combined diff: one path, and counts of the lines added or removed against any parent. */
function combinedFile(text: string, section: PatchSection): IndexedFile {
  const body = text.slice(section.start, section.diffEnd);
  const firstBreak = body.indexOf('\n');
  const headerLine = (firstBreak < 0 ? body : body.slice(0, firstBreak)).replace(/\r$/, '');
  const path = COMBINED_PATH.exec(headerLine)?.[1] ?? '';
  let added = 0;
  let removed = 0;
  let parents = 0;
  for (const line of body.split('\n')) {
    const header = /^(@{3,}) /.exec(line);
    if (header) {
      parents = header[1].length - 1;
      continue;
    }
    if (parents === 0) continue;
    const markers = line.slice(0, parents);
    if (markers.includes('+')) added++;
    else if (markers.includes('-')) removed++;
  }
  return {
    section,
    part: 0,
    oldPath: path,
    newPath: path,
    status: section.binary ? 'binary' : 'modified',
    added,
    removed,
    isBinary: section.binary,
    similarity: null,
    oldMode: null,
    newMode: null,
    combined: true,
  };
}

/** jsdiff counts lines from the text it was given; the user reads lines of the whole patch. */
function atPatchLine(message: string, section: PatchSection): string {
  return message.replace(/\bline (\d+)/i, (_whole, n: string) => `line ${Number(n) + section.firstLine - 1}`);
}

function parsedSection(text: string, section: PatchSection): ParsedFile[] {
  return parsePatch(text.slice(section.start, section.diffEnd));
}

function indexedFilesOf(text: string, section: PatchSection, onRows: (stats: DiffStats) => void): IndexedFile[] {
  if (section.combined) return [combinedFile(text, section)];
  const kept: IndexedFile[] = [];
  parsedSection(text, section).forEach((parsed, part) => {
    const oldPath = cleanPath(parsed.oldFileName);
    const newPath = cleanPath(parsed.newFileName);
    const isBinary = Boolean(parsed.isBinary) || section.binary;
    if (parsed.hunks.length === 0 && !isBinary && oldPath === '' && newPath === '') return;
    let added = 0;
    let removed = 0;
    for (const hunk of parsed.hunks) {
      for (const line of hunk.lines) {
        if (line.startsWith('+')) added++;
        else if (line.startsWith('-')) removed++;
      }
    }
    onRows(statsOfRows(rowsOfHunks(parsed.hunks)));
    kept.push({
      section,
      part,
      oldPath,
      newPath,
      status: statusOf({ ...parsed, isBinary }),
      added,
      removed,
      isBinary,
      similarity: parsed.isRename || parsed.isCopy ? section.similarity : null,
      oldMode: parsed.oldMode ?? null,
      newMode: parsed.newMode ?? null,
      combined: false,
    });
  });
  return kept;
}

/** Sections read between two reports of progress. */
export const INDEX_PROGRESS_SECTIONS = 2_000;

export interface IndexProgress {
  /** 0–1 of the text scanned, then 0–1 of the files read. */
  phase: 'scan' | 'files';
  fraction: number;
  files: number;
}

/**
 * Reads every file of a patch for the list and the counts, without keeping any rows: a file's
 * rows are built again from its section when it is shown.
 */
export function indexPatch(text: string, onProgress?: (progress: IndexProgress) => void): PatchIndex {
  const scan = scanPatch(text, onProgress && ((offset) => onProgress({ phase: 'scan', fraction: offset / Math.max(1, text.length), files: 0 })));
  const files: IndexedFile[] = [];
  const stats = emptyStats();
  const addStats = (s: DiffStats) => {
    for (const key of Object.keys(stats) as (keyof DiffStats)[]) stats[key] += s[key];
  };
  let parseError: string | undefined;
  const sectionFiles: number[] = [];
  for (let i = 0; i < scan.sections.length; i++) {
    const section = scan.sections[i];
    sectionFiles.push(files.length);
    try {
      files.push(...indexedFilesOf(text, section, addStats));
    } catch (error) {
      parseError = atPatchLine(error instanceof Error ? error.message : String(error), section);
      break;
    }
    if (onProgress && (i + 1) % INDEX_PROGRESS_SECTIONS === 0) onProgress({ phase: 'files', fraction: (i + 1) / scan.sections.length, files: files.length });
  }
  if (parseError !== undefined) {
    // As before mails were understood: a patch the parser refuses shows none of its files.
    return { files: [], mails: [], totals: { files: 0, added: 0, removed: 0 }, stats: emptyStats(), parseError };
  }
  sectionFiles.push(files.length);
  // From sections to files: a section may hold no file that is kept.
  const mails: PatchMailGroup[] = scan.mails.map(({ subject, author, date, message, firstSection, sectionCount }) => {
    const firstFile = sectionFiles[firstSection] ?? files.length;
    return { subject, author, date, message, firstFile, fileCount: (sectionFiles[firstSection + sectionCount] ?? files.length) - firstFile };
  });
  return {
    files,
    mails,
    totals: { files: files.length, added: files.reduce((n, f) => n + f.added, 0), removed: files.reduce((n, f) => n + f.removed, 0) },
    stats,
  };
}

const EMPTY_ROWS: DiffLine[] = [];

/** The rows of one indexed file, read again from its section of the text. */
export function rowsOfIndexedFile(text: string, file: IndexedFile): DiffLine[] {
  if (file.combined || file.isBinary) return EMPTY_ROWS;
  const parsed = parsedSection(text, file.section)[file.part];
  return parsed ? rowsOfHunks(parsed.hunks) : EMPTY_ROWS;
}

/** A file of the model whose rows are built the first time they are asked for. */
class LazyPatchFile implements PatchFile {
  readonly id: string;
  readonly oldPath: string;
  readonly newPath: string;
  readonly displayPath: string;
  readonly status: PatchFileStatus;
  readonly added: number;
  readonly removed: number;
  readonly isBinary: boolean;
  readonly similarity?: number;
  readonly oldMode?: string;
  readonly newMode?: string;
  readonly combined?: boolean;
  readonly mail?: number;
  private rows: DiffResult | null = null;

  constructor(
    private readonly text: string,
    private readonly file: IndexedFile,
    index: number,
    mail: number | undefined,
  ) {
    const { oldPath, newPath, status } = file;
    this.id = `${index}:${oldPath}→${newPath}`;
    this.oldPath = oldPath;
    this.newPath = newPath;
    const joined = (status === 'renamed' || status === 'copied') && (oldPath || newPath);
    this.displayPath = joined ? `${oldPath} → ${newPath}` : newPath || oldPath || UNKNOWN_FILE_PATH;
    this.status = status;
    this.added = file.added;
    this.removed = file.removed;
    this.isBinary = file.isBinary;
    if (file.similarity !== null) this.similarity = file.similarity;
    if (file.oldMode !== null) this.oldMode = file.oldMode;
    if (file.newMode !== null) this.newMode = file.newMode;
    if (file.combined) this.combined = true;
    if (mail !== undefined) this.mail = mail;
  }

  get diff(): DiffResult {
    this.rows ??= diffResultOfRows(rowsOfIndexedFile(this.text, this.file));
    return this.rows;
  }
}

/** The mail of each file, by file index; empty for a plain diff. */
export function mailsByFile(mails: readonly PatchMailGroup[]): (number | undefined)[] {
  const mailOf: (number | undefined)[] = [];
  mails.forEach((mail, m) => {
    for (let f = mail.firstFile; f < mail.firstFile + mail.fileCount; f++) mailOf[f] = m;
  });
  return mailOf;
}

/** A file of the model for an indexed file of `text`; its rows are read when first asked for. */
export function patchFileOf(text: string, file: IndexedFile, index: number, mail: number | undefined): PatchFile {
  return new LazyPatchFile(text, file, index, mail);
}

/** The model around files already made; the parts of the index other than its files. */
export function modelOfFiles(files: PatchFile[], index: Omit<PatchIndex, 'files'>): PatchModel {
  const model: PatchModel = { files, totals: index.totals, stats: index.stats };
  if (index.mails.length > 0) model.mails = index.mails;
  if (index.parseError !== undefined) model.parseError = index.parseError;
  return model;
}

export function modelOfIndex(text: string, index: PatchIndex): PatchModel {
  const mailOf = mailsByFile(index.mails);
  return modelOfFiles(
    index.files.map((file, i) => patchFileOf(text, file, i, mailOf[i])),
    index,
  );
}

/** jsdiff's refusal in words the user reads: the line it stopped at, when it says one. */
export function patchParseErrorText(parseError: string): string {
  const line = /\bline (\d+)/i.exec(parseError)?.[1];
  return line ? `パッチの ${line} 行目を読み取れませんでした。` : 'パッチの形式を読み取れませんでした。';
}

export function parsePatchModel(text: string): PatchModel {
  return modelOfIndex(text, indexPatch(text));
}
