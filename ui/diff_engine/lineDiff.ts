// The default line diff: whole lines aligned with jsdiff 9.0.0's array diff (its typed-array port).
// Pure; it runs in the text diff worker, in slices there, and, for small inputs, on the page.
import { ArrayDiffSearch, EDIT_ADDED, EDIT_REMOVED, internStrings, prepareArrayDiff, type EditScript, type InternedIds } from './arrayDiff';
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

/** Splits at CR LF, LF and lone CR; a break at the very end leaves no empty last line. */
export function splitLines(text: string): SplitResult {
  const ranges = lineRangesOf(text);
  const lines = new Array<string>(ranges.count);
  for (let i = 0; i < ranges.count; i++) lines[i] = text.slice(ranges.starts[i], ranges.ends[i]);
  return { lines, eol: ranges.eol, hasTrailingNewline: ranges.hasTrailingNewline };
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

/** Both sides split, with dense ids for their compare keys (equal keys, equal ids; the left side's first). */
export interface PreparedSides {
  left: PreparedLines;
  right: PreparedLines;
  interned: InternedIds;
}

export function prepareSides(leftText: string, rightText: string, ignoreWhitespace: boolean): PreparedSides {
  if (!ignoreWhitespace) return splitAndInternLines(leftText, rightText);
  const left = prepareLines(leftText, true);
  const right = prepareLines(rightText, true);
  return { left, right, interned: internStrings(left.keys, right.keys) };
}

/**
 * Where the lines of a text lie, found as splitLines finds them: line i is [starts[i], ends[i]),
 * its break not included; starts[count] is the text's length, so [starts[i], starts[k]) is lines
 * i to k − 1 with their breaks.
 */
interface LineRanges {
  starts: Int32Array;
  ends: Int32Array;
  count: number;
  eol: EolKind;
  hasTrailingNewline: boolean;
}

/**
 * The breaks are found with indexOf, which the engine runs natively: two to three times faster
 * than reading every code unit in script on a 20 MB text.
 */
function lineRangesOf(text: string): LineRanges {
  let starts = new Int32Array(1024);
  let ends = new Int32Array(1024);
  let count = 0;
  const push = (start: number, end: number): void => {
    if (count + 1 === starts.length) {
      const s = new Int32Array(starts.length * 2);
      s.set(starts);
      starts = s;
      const e = new Int32Array(ends.length * 2);
      e.set(ends);
      ends = e;
    }
    starts[count] = start;
    ends[count++] = end;
  };
  let lf = 0;
  let crlf = 0;
  let cr = 0;
  let start = 0;
  const n = text.length;
  let nextLf = text.indexOf('\n');
  let nextCr = text.indexOf('\r');
  while (nextLf !== -1 || nextCr !== -1) {
    if (nextCr === -1 || (nextLf !== -1 && nextLf < nextCr)) {
      push(start, nextLf);
      lf++;
      start = nextLf + 1;
      nextLf = text.indexOf('\n', start);
    } else {
      push(start, nextCr);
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
  const hasTrailingNewline = n > 0 && start === n;
  if (start < n) push(start, n);
  starts[count] = n;
  return { starts, ends, count, eol: eolKindOf(lf, crlf, cr), hasTrailingNewline };
}

const FNV_OFFSET = 0x811c9dc5 | 0;
const FNV_PRIME = 0x01000193;
/**
 * Lines up to twice this long are hashed whole; longer ones by their length and this many code
 * units at each end. Reading a code unit in script costs several times what the engine's own
 * string comparison does per unit, and lines of source text rarely agree at both ends and in
 * length while differing inside.
 */
const SAMPLED_HASH_END_UNITS = 8;
/**
 * Lines that agree at both ends and in length but differ cost a string comparison each time they
 * meet in the table. Past this many such comparisons per line (plus a fixed allowance) the sides
 * are interned again with every code unit hashed, so crafted input cannot make the table quadratic.
 */
const SAMPLED_HASH_MISSES_PER_LINE = 4;
const SAMPLED_HASH_MISS_ALLOWANCE = 4096;
/** The most right lines compared with the left as one stretch of text; the stretch doubles while it matches. */
const MAX_MATCHED_STRETCH_LINES = 4096;

function lineHash(text: string, start: number, end: number, whole: boolean): number {
  let h = FNV_OFFSET;
  const length = end - start;
  if (whole || length <= 2 * SAMPLED_HASH_END_UNITS) {
    for (let c = start; c < end; c++) h = Math.imul(h ^ text.charCodeAt(c), FNV_PRIME);
    return h;
  }
  h = Math.imul(h ^ length, FNV_PRIME);
  for (let c = start; c < start + SAMPLED_HASH_END_UNITS; c++) h = Math.imul(h ^ text.charCodeAt(c), FNV_PRIME);
  for (let c = end - SAMPLED_HASH_END_UNITS; c < end; c++) h = Math.imul(h ^ text.charCodeAt(c), FNV_PRIME);
  return h;
}

/**
 * splitLines and internStrings in one go, for keys that are the lines themselves, with the same
 * ids (dense, in order of first occurrence, the left side's first). Lines are found with indexOf;
 * only a few code units of each line are read in script, equality being the engine's own string
 * comparison. The right side is read against the left from where its last matched line was: a
 * stretch of lines that equals the left's text (breaks included) is taken in one comparison, its
 * lines sharing the left's strings, so in texts that mostly agree most right lines are never
 * sliced nor looked up.
 */
export function splitAndInternLines(leftText: string, rightText: string): PreparedSides {
  const left = lineRangesOf(leftText);
  const right = lineRangesOf(rightText);
  const allowedMisses = SAMPLED_HASH_MISSES_PER_LINE * (left.count + right.count) + SAMPLED_HASH_MISS_ALLOWANCE;
  const sides =
    internSides(leftText, left, rightText, right, false, allowedMisses) ?? internSides(leftText, left, rightText, right, true, Infinity)!;
  const side = (text: string, ranges: LineRanges, lines: string[]): PreparedLines => ({
    lines,
    keys: lines,
    totalLines: ranges.count,
    noNewlineAtEof: text.length > 0 && !ranges.hasTrailingNewline,
    eol: ranges.eol,
  });
  return { left: side(leftText, left, sides.leftLines), right: side(rightText, right, sides.rightLines), interned: sides.interned };
}

interface InternedSides {
  leftLines: string[];
  rightLines: string[];
  interned: InternedIds;
}

/** Null when sampled hashes met more unequal lines than allowed. */
function internSides(leftText: string, left: LineRanges, rightText: string, right: LineRanges, wholeHash: boolean, allowedMisses: number): InternedSides | null {
  const leftCount = left.count;
  const rightCount = right.count;
  const leftLines: string[] = new Array(leftCount);
  const rightLines: string[] = new Array(rightCount);
  // Sized for the left side's lines; most right lines never reach the table, and it grows for
  // those that do. Kept at most half full so that probe runs stay short.
  let size = 16;
  while (size < 2 * leftCount) size *= 2;
  let mask = size - 1;
  let slots = new Int32Array(size).fill(-1);
  const hashOf = new Int32Array(leftCount + rightCount);
  /** Where each id first occurs: line i of the left as i, line j of the right as ~j. */
  const firstLineOf = new Int32Array(leftCount + rightCount);
  /** For ids of the left side: 1 once the id occurs on more than one left line. */
  const repeatedOnLeft = new Uint8Array(leftCount);
  let ids = 0;
  let misses = 0;

  const grow = (): void => {
    size *= 2;
    mask = size - 1;
    slots = new Int32Array(size).fill(-1);
    for (let id = 0; id < ids; id++) {
      let slot = hashOf[id] & mask;
      while (slots[slot] !== -1) slot = (slot + 1) & mask;
      slots[slot] = id;
    }
  };

  /** The id of the line [start, end) of `text`, line `line` of its side (~line on the right); -1 when allowed misses ran out. */
  const intern = (text: string, start: number, end: number, line: number): number => {
    const h = lineHash(text, start, end, wholeHash);
    let slot = h & mask;
    let key: string | null = null;
    for (;;) {
      const id = slots[slot];
      if (id === -1) break;
      if (hashOf[id] === h) {
        key ??= text.slice(start, end);
        const first = firstLineOf[id];
        if ((first >= 0 ? leftLines[first] : rightLines[~first]) === key) {
          if (line >= 0) {
            repeatedOnLeft[id] = 1;
            leftLines[line] = leftLines[first];
          } else rightLines[~line] = first >= 0 ? leftLines[first] : rightLines[~first];
          return id;
        }
        if (++misses > allowedMisses) return -1;
      }
      slot = (slot + 1) & mask;
    }
    const id = ids++;
    hashOf[id] = h;
    slots[slot] = id;
    firstLineOf[id] = line;
    if (line >= 0) leftLines[line] = key ?? text.slice(start, end);
    else rightLines[~line] = key ?? text.slice(start, end);
    if (2 * ids > size) grow();
    return id;
  };

  const oldIds = new Int32Array(leftCount);
  for (let i = 0; i < leftCount; i++) {
    const id = intern(leftText, left.starts[i], left.ends[i], i);
    if (id === -1) return null;
    oldIds[i] = id;
  }
  const distinctOldIds = ids;

  const newIds = new Int32Array(rightCount);
  const ls = left.starts;
  const rs = right.starts;
  let next = 0;
  let stretch = 1;
  for (let j = 0; j < rightCount; ) {
    // Lines j … j + k − 1 against the left's next … next + k − 1, breaks included. Equal text with
    // the following line starting at the same distance means the same lines with the same breaks.
    const k = Math.min(stretch, rightCount - j, leftCount - next);
    if (k > 0) {
      const length = ls[next + k] - ls[next];
      if (rs[j + k] - rs[j] === length && rightText.slice(rs[j], rs[j + k]) === leftText.slice(ls[next], ls[next + k])) {
        for (let t = 0; t < k; t++) {
          newIds[j + t] = oldIds[next + t];
          rightLines[j + t] = leftLines[next + t];
        }
        j += k;
        next += k;
        if (stretch < MAX_MATCHED_STRETCH_LINES) stretch *= 2;
        continue;
      }
      if (k > 1) {
        stretch = 1;
        continue;
      }
    }
    const start = rs[j];
    const end = right.ends[j];
    let id: number;
    if (next < leftCount && leftLines[next].length === end - start && leftLines[next] === rightText.slice(start, end)) {
      // The same line with another break.
      rightLines[j] = leftLines[next];
      id = oldIds[next++];
    } else {
      id = intern(rightText, start, end, ~j);
      if (id === -1) return null;
      // A line found once on the left puts the guess right after it.
      if (id < distinctOldIds && repeatedOnLeft[id] === 0) next = firstLineOf[id] + 1;
    }
    newIds[j] = id;
    j++;
  }
  return { leftLines, rightLines, interned: { oldIds, newIds, distinctOldIds } };
}

/** Splits and interns both sides, then starts jsdiff's array diff over the line keys (typed-array port). */
export function startLineDiff(leftText: string, rightText: string, options: LineDiffOptions = {}, maxEditLength?: number): LineDiffRun {
  const { left, right, interned } = prepareSides(leftText, rightText, options.ignoreWhitespace === true);
  const prepared = prepareArrayDiff(interned, maxEditLength === undefined ? {} : { maxEditLength });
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
  const { kinds, counts } = script;
  // One row per line of the longer side of each change, so the list is allocated once at its size.
  let rowCount = 0;
  for (let c = 0; c < script.length; c++) {
    if (kinds[c] === EDIT_REMOVED && c + 1 < script.length && kinds[c + 1] === EDIT_ADDED) {
      rowCount += Math.max(counts[c], counts[c + 1]);
      c++;
    } else rowCount += counts[c];
  }
  const lines: DiffLine[] = new Array(rowCount);
  const stats: DiffStats = { added: 0, removed: 0, modified: 0, unchanged: 0, total: 0 };
  const leftLines = left.lines;
  const rightLines = right.lines;
  const leftLast = left.noNewlineAtEof ? left.totalLines - 1 : -1;
  const rightLast = right.noNewlineAtEof ? right.totalLines - 1 : -1;
  // Every row is written with the same literal shape, so the engine keeps one layout for all of them.
  let at = 0;
  const removed = (l: number): void => {
    lines[at++] = {
      type: 'removed',
      leftLineNo: l + 1,
      rightLineNo: null,
      leftContent: leftLines[l],
      rightContent: null,
      leftNoNewlineAtEof: l === leftLast,
      rightNoNewlineAtEof: false,
    };
  };
  const added = (r: number): void => {
    lines[at++] = {
      type: 'added',
      leftLineNo: null,
      rightLineNo: r + 1,
      leftContent: null,
      rightContent: rightLines[r],
      leftNoNewlineAtEof: false,
      rightNoNewlineAtEof: r === rightLast,
    };
  };
  const both = (type: 'equal' | 'modified', l: number, r: number): void => {
    lines[at++] = {
      type,
      leftLineNo: l + 1,
      rightLineNo: r + 1,
      leftContent: leftLines[l],
      rightContent: rightLines[r],
      leftNoNewlineAtEof: l === leftLast,
      rightNoNewlineAtEof: r === rightLast,
    };
  };

  let li = 0;
  let ri = 0;
  for (let c = 0; c < script.length; c++) {
    const count = counts[c];
    if (kinds[c] === EDIT_REMOVED) {
      const addedCount = c + 1 < script.length && kinds[c + 1] === EDIT_ADDED ? counts[c + 1] : 0;
      const paired = Math.min(count, addedCount);
      for (let i = 0; i < paired; i++) both('modified', li++, ri++);
      for (let i = paired; i < count; i++) removed(li++);
      for (let i = paired; i < addedCount; i++) added(ri++);
      stats.modified += paired;
      stats.removed += count - paired;
      stats.added += addedCount - paired;
      if (addedCount > 0) c++;
    } else if (kinds[c] === EDIT_ADDED) {
      for (let i = 0; i < count; i++) added(ri++);
      stats.added += count;
    } else {
      for (let i = 0; i < count; i++) both('equal', li++, ri++);
      stats.unchanged += count;
    }
  }
  if (li !== left.lines.length || ri !== right.lines.length || at !== rowCount) {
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
