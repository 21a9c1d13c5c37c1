// The default line diff: whole lines aligned with jsdiff's array diff.
// Pure and synchronous; it runs in the text diff worker and, for small inputs, on the page.
import { diffArrays } from 'diff';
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

const CR = 13;
const LF = 10;

/** Splits at CR LF, LF and lone CR; a break at the very end leaves no empty last line. */
export function splitLines(text: string): SplitResult {
  const lines: string[] = [];
  if (text.length === 0) return { lines, eol: 'none', hasTrailingNewline: false };
  let lf = 0;
  let crlf = 0;
  let cr = 0;
  let start = 0;
  const n = text.length;
  for (let i = 0; i < n; i++) {
    const c = text.charCodeAt(i);
    if (c === LF) {
      lines.push(text.slice(start, i));
      lf++;
      start = i + 1;
    } else if (c === CR) {
      lines.push(text.slice(start, i));
      if (i + 1 < n && text.charCodeAt(i + 1) === LF) {
        crlf++;
        i++;
      } else {
        cr++;
      }
      start = i + 1;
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

/**
 * Gives every distinct key a dense integer id, so the Myers search compares numbers.
 * The alignment is the one jsdiff computes on the keys themselves: equality of ids
 * is exactly equality of keys.
 */
function internKeys(left: LineRecord[], right: LineRecord[]): [number[], number[]] {
  const ids = new Map<string, number>();
  const intern = (records: LineRecord[]): number[] => {
    const out = new Array<number>(records.length);
    for (let i = 0; i < records.length; i++) {
      const key = records[i].compareKey;
      let id = ids.get(key);
      if (id === undefined) {
        id = ids.size;
        ids.set(key, id);
      }
      out[i] = id;
    }
    return out;
  };
  return [intern(left), intern(right)];
}

export function computeLineDiff(leftText: string, rightText: string, options: LineDiffOptions = {}): DiffResult {
  return lineDiff(leftText, rightText, options, undefined) as DiffResult;
}

/**
 * The same result as computeLineDiff when the texts differ by at most `maxEditLength`
 * inserted plus removed lines; null beyond that, after bounded work. jsdiff's search
 * with an edit bound follows the unbounded one step for step, so a result found within
 * the bound is the unbounded result.
 */
export function computeLineDiffWithinEditBudget(
  leftText: string,
  rightText: string,
  options: LineDiffOptions,
  maxEditLength: number,
): DiffResult | null {
  return lineDiff(leftText, rightText, options, maxEditLength);
}

function lineDiff(leftText: string, rightText: string, options: LineDiffOptions, maxEditLength: number | undefined): DiffResult | null {
  const ignoreWhitespace = options.ignoreWhitespace === true;
  const left = buildLineRecords(leftText, ignoreWhitespace);
  const right = buildLineRecords(rightText, ignoreWhitespace);
  const [leftIds, rightIds] = internKeys(left.records, right.records);
  const components = maxEditLength === undefined ? diffArrays(leftIds, rightIds) : diffArrays(leftIds, rightIds, { maxEditLength });
  if (!components) return null;

  const lines: DiffLine[] = [];
  const stats: DiffStats = { added: 0, removed: 0, modified: 0, unchanged: 0, total: 0 };
  const leftLastNoNewline = left.noNewlineAtEof ? left.totalLines : -1;
  const rightLastNoNewline = right.noNewlineAtEof ? right.totalLines : -1;
  const row = (type: DiffLine['type'], l: LineRecord | null, r: LineRecord | null): void => {
    lines.push({
      type,
      leftLineNo: l ? l.lineNo : null,
      rightLineNo: r ? r.lineNo : null,
      leftContent: l ? l.content : null,
      rightContent: r ? r.content : null,
      leftNoNewlineAtEof: l !== null && l.lineNo === leftLastNoNewline,
      rightNoNewlineAtEof: r !== null && r.lineNo === rightLastNoNewline,
    });
  };

  let li = 0;
  let ri = 0;
  for (let c = 0; c < components.length; c++) {
    const component = components[c];
    const count = component.count;
    if (component.removed) {
      const next = components[c + 1];
      const added = next !== undefined && next.added ? next.count : 0;
      const paired = Math.min(count, added);
      for (let i = 0; i < paired; i++) row('modified', left.records[li++], right.records[ri++]);
      for (let i = paired; i < count; i++) row('removed', left.records[li++], null);
      for (let i = paired; i < added; i++) row('added', null, right.records[ri++]);
      stats.modified += paired;
      stats.removed += count - paired;
      stats.added += added - paired;
      if (added > 0) c++;
    } else if (component.added) {
      for (let i = 0; i < count; i++) row('added', null, right.records[ri++]);
      stats.added += count;
    } else {
      for (let i = 0; i < count; i++) row('equal', left.records[li++], right.records[ri++]);
      stats.unchanged += count;
    }
  }
  if (li !== left.records.length || ri !== right.records.length) {
    throw new Error(`line diff did not consume its records: left ${li}/${left.records.length}, right ${ri}/${right.records.length}`);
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
