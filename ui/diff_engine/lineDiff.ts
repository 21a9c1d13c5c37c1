// The default line diff: whole lines aligned with jsdiff 9.0.0's array diff (its typed-array port).
// Pure; it runs in the text diff worker, in slices there, and, for small inputs, on the page.
import { ArrayDiffSearch, EDIT_ADDED, EDIT_REMOVED, internStrings, prepareArrayDiff, type EditScript } from './arrayDiff';
import type { DiffLine, DiffResult, DiffStats, EolKind } from './types';

export interface SplitResult {
  lines: string[];
  eol: EolKind;
  hasTrailingNewline: boolean;
}

export interface LineDiffOptions {
  ignoreWhitespace?: boolean;
}

/** One line of a side, as the default diff compares it. */
export interface LineRecord {
  content: string;
  compareKey: string;
  lineNo: number;
}

export interface LineRecordSet {
  records: LineRecord[];
  totalLines: number;
  noNewlineAtEof: boolean;
  eol: EolKind;
}

const LF = 10;

/**
 * Splits at CR LF, LF and lone CR; a break at the very end leaves no empty last line.
 * The breaks are found with indexOf, which the engine runs natively: two to three times
 * faster than reading every code unit in script on a 20 MB text.
 */
export function splitLines(text: string): SplitResult {
  const lines: string[] = [];
  if (text.length === 0) return { lines, eol: 'none', hasTrailingNewline: false };
  let lf = 0;
  let crlf = 0;
  let cr = 0;
  let start = 0;
  const n = text.length;
  let nextLf = text.indexOf('\n');
  let nextCr = text.indexOf('\r');
  while (nextLf !== -1 || nextCr !== -1) {
    if (nextCr === -1 || (nextLf !== -1 && nextLf < nextCr)) {
      lines.push(text.slice(start, nextLf));
      lf++;
      start = nextLf + 1;
      nextLf = text.indexOf('\n', start);
    } else {
      lines.push(text.slice(start, nextCr));
      if (nextCr + 1 < n && text.charCodeAt(nextCr + 1) === LF) {
        crlf++;
        start = nextCr + 2;
        nextLf = text.indexOf('\n', start);
      } else {
        cr++;
        start = nextCr + 1;
      }
      nextCr = text.indexOf('\r', start);
    }
  }
  const hasTrailingNewline = start === n;
  if (!hasTrailingNewline) lines.push(text.slice(start));
  return { lines, eol: eolKindOf(lf, crlf, cr), hasTrailingNewline };
}

function eolKindOf(lf: number, crlf: number, cr: number): EolKind {
  if (lf + crlf + cr === 0) return 'none';
  if (cr === 0 && crlf === 0) return 'lf';
  if (cr === 0 && lf === 0) return 'crlf';
  // Lone-CR texts land here too: old Mac endings are rare enough to be flagged.
  return 'mixed';
}

// Written out rather than \s so that the set stays fixed whatever the engine's Unicode tables say.
const WHITESPACE_RUN = /[\t\n\v\f\r \u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]+/g;

export function whitespaceInsensitiveKey(content: string): string {
  return trimSpaces(content.replace(WHITESPACE_RUN, ' '));
}

// After collapsing, the only whitespace left is single spaces, so trimming one at each end suffices.
function trimSpaces(collapsed: string): string {
  const start = collapsed.charCodeAt(0) === 32 ? 1 : 0;
  const end = collapsed.length > start && collapsed.charCodeAt(collapsed.length - 1) === 32 ? collapsed.length - 1 : collapsed.length;
  return collapsed.slice(start, end);
}

export function buildLineRecords(text: string, ignoreWhitespace: boolean): LineRecordSet {
  const split = splitLines(text);
  const noNewlineAtEof = text.length > 0 && !split.hasTrailingNewline;
  const records: LineRecord[] = new Array(split.lines.length);
  for (let i = 0; i < split.lines.length; i++) {
    const content = split.lines[i];
    records[i] = { content, compareKey: ignoreWhitespace ? whitespaceInsensitiveKey(content) : content, lineNo: i + 1 };
  }
  // A lone blank line (say, a few spaces) must compare equal to an empty text.
  if (ignoreWhitespace && records.length === 1 && records[0].compareKey === '') records.length = 0;
  return { records, totalLines: split.lines.length, noNewlineAtEof, eol: split.eol };
}

export function computeLineDiff(leftText: string, rightText: string, options: LineDiffOptions = {}): DiffResult {
  return startLineDiff(leftText, rightText, options).finish() as DiffResult;
}

/**
 * The same result as computeLineDiff when the texts differ by at most `maxEditLength`
 * inserted plus removed lines; null beyond that, after bounded work. The search with an
 * edit bound follows the unbounded one step for step, so a result found within the bound
 * is the unbounded result.
 */
export function computeLineDiffWithinEditBudget(
  leftText: string,
  rightText: string,
  options: LineDiffOptions,
  maxEditLength: number,
): DiffResult | null {
  return startLineDiff(leftText, rightText, options, maxEditLength).finish();
}

export const LINE_DIFF_TOO_LARGE_MESSAGE =
  '2つのテキストの違いが大きすぎるため、行の対応付けを計算できません。テキストを分けて比較してください。';

/** A line diff whose search a worker can run in slices; `finish` runs what is left and builds the rows. */
export interface LineDiffRun {
  /** Null when the alignment was known without a search (the sides have no line in common). */
  readonly search: ArrayDiffSearch | null;
  /** The rows, or null when the edit bound was exceeded. */
  finish(): DiffResult | null;
}

/** One side as the default diff aligns it: its lines, their compare keys, and what the rows report. */
export interface PreparedLines {
  lines: string[];
  keys: string[];
  totalLines: number;
  noNewlineAtEof: boolean;
  eol: EolKind;
}

/** What buildLineRecords gives, without a record object per line. */
export function prepareLines(text: string, ignoreWhitespace: boolean): PreparedLines {
  const split = splitLines(text);
  const noNewlineAtEof = text.length > 0 && !split.hasTrailingNewline;
  let lines = split.lines;
  let keys = lines;
  if (ignoreWhitespace) {
    keys = new Array<string>(lines.length);
    for (let i = 0; i < lines.length; i++) keys[i] = whitespaceInsensitiveKey(lines[i]);
    // A lone blank line (say, a few spaces) must compare equal to an empty text.
    if (keys.length === 1 && keys[0] === '') lines = keys = [];
  }
  return { lines, keys, totalLines: split.lines.length, noNewlineAtEof, eol: split.eol };
}

/** Splits and interns both sides, then starts jsdiff's array diff over the line keys (typed-array port). */
export function startLineDiff(leftText: string, rightText: string, options: LineDiffOptions = {}, maxEditLength?: number): LineDiffRun {
  const ignoreWhitespace = options.ignoreWhitespace === true;
  const left = prepareLines(leftText, ignoreWhitespace);
  const right = prepareLines(rightText, ignoreWhitespace);
  const prepared = prepareArrayDiff(internStrings(left.keys, right.keys), maxEditLength === undefined ? {} : { maxEditLength });
  return {
    search: prepared.search,
    finish() {
      const outcome = prepared.finish();
      if (outcome.status === 'editLimit') return null;
      if (outcome.status !== 'found') throw new Error(LINE_DIFF_TOO_LARGE_MESSAGE);
      return rowsOf(left, right, outcome.script);
    },
  };
}

function rowsOf(left: PreparedLines, right: PreparedLines, script: EditScript): DiffResult {
  const lines: DiffLine[] = [];
  const stats: DiffStats = { added: 0, removed: 0, modified: 0, unchanged: 0, total: 0 };
  const leftLast = left.noNewlineAtEof ? left.totalLines - 1 : -1;
  const rightLast = right.noNewlineAtEof ? right.totalLines - 1 : -1;
  const row = (type: DiffLine['type'], l: number, r: number): void => {
    lines.push({
      type,
      leftLineNo: l >= 0 ? l + 1 : null,
      rightLineNo: r >= 0 ? r + 1 : null,
      leftContent: l >= 0 ? left.lines[l] : null,
      rightContent: r >= 0 ? right.lines[r] : null,
      leftNoNewlineAtEof: l >= 0 && l === leftLast,
      rightNoNewlineAtEof: r >= 0 && r === rightLast,
    });
  };

  let li = 0;
  let ri = 0;
  const { kinds, counts } = script;
  for (let c = 0; c < script.length; c++) {
    const count = counts[c];
    if (kinds[c] === EDIT_REMOVED) {
      const added = c + 1 < script.length && kinds[c + 1] === EDIT_ADDED ? counts[c + 1] : 0;
      const paired = Math.min(count, added);
      for (let i = 0; i < paired; i++) row('modified', li++, ri++);
      for (let i = paired; i < count; i++) row('removed', li++, -1);
      for (let i = paired; i < added; i++) row('added', -1, ri++);
      stats.modified += paired;
      stats.removed += count - paired;
      stats.added += added - paired;
      if (added > 0) c++;
    } else if (kinds[c] === EDIT_ADDED) {
      for (let i = 0; i < count; i++) row('added', -1, ri++);
      stats.added += count;
    } else {
      for (let i = 0; i < count; i++) row('equal', li++, ri++);
      stats.unchanged += count;
    }
  }
  if (li !== left.lines.length || ri !== right.lines.length) {
    throw new Error(`line diff did not consume its lines: left ${li}/${left.lines.length}, right ${ri}/${right.lines.length}`);
  }
  stats.total = lines.length;
  return {
    lines,
    stats,
    leftEol: left.eol,
    rightEol: right.eol,
    leftNoNewlineAtEof: left.noNewlineAtEof,
    rightNoNewlineAtEof: right.noNewlineAtEof,
  };
}
