// Rows of the diff view rebuilt from the character-range changes of a profile run.
import { diffTokenArrays } from './arrayDiff';
import type { DiffLine, DiffResult, EolKind } from '../types';
import type { SideProjection } from './textProjection';

export const ROWS_MAX_EDIT_LENGTH = 4096;
export const ROWS_TIMEOUT_MS = 5000;
export const ROWS_ALIGNMENT_LIMIT_MESSAGE = '行の対応付けが上限を超えました。入力を分割してください。';

export interface SourceLine {
  start: number;
  contentEnd: number;
  end: number;
  number: number;
}

export interface SourceLines {
  lines: SourceLine[];
  eol: EolKind;
  hasTrailingNewline: boolean;
}

/** Lines ended by CR LF, LF or a lone CR; a final break does not open an empty last line. */
export function splitSourceLines(text: string): SourceLines {
  const lines: SourceLine[] = [];
  let lf = 0;
  let crlf = 0;
  let cr = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c !== 0x0a && c !== 0x0d) continue;
    let end = i + 1;
    if (c === 0x0d && text.charCodeAt(i + 1) === 0x0a) {
      end = i + 2;
      crlf++;
    } else if (c === 0x0d) cr++;
    else lf++;
    lines.push({ start, contentEnd: i, end, number: lines.length + 1 });
    start = end;
    i = end - 1;
  }
  const hasTrailingNewline = text.length > 0 && start === text.length;
  if (start < text.length) lines.push({ start, contentEnd: text.length, end: text.length, number: lines.length + 1 });
  const breaks = lf + crlf + cr;
  const eol: EolKind = breaks === 0 ? 'none' : lf === breaks ? 'lf' : crlf === breaks ? 'crlf' : 'mixed';
  return { lines, eol, hasTrailingNewline };
}

export interface ChangeRanges {
  locations: { left: Array<{ startOffset: number; endOffset: number }>; right: Array<{ startOffset: number; endOffset: number }> };
}

function lineKeys(lines: SourceLine[], projection: Pick<SideProjection, 'text' | 'mapStart'>): string[] {
  const keys: string[] = [];
  const { text, mapStart } = projection;
  let cut = 0;
  for (const line of lines) {
    let next = cut;
    while (next < text.length && mapStart[next] < line.end) next++;
    keys.push(text.slice(cut, next));
    cut = next;
  }
  return keys;
}

function withoutBreak(key: string): string {
  if (key.endsWith('\r\n')) return key.slice(0, -2);
  return key.endsWith('\n') || key.endsWith('\r') ? key.slice(0, -1) : key;
}

interface Marks {
  changed: Uint8Array;
  ranges: Map<number, Array<[number, number]>>;
}

function markLines(lines: SourceLine[], ranges: Array<{ startOffset: number; endOffset: number }>): Marks {
  const changed = new Uint8Array(lines.length);
  const byLine = new Map<number, Array<[number, number]>>();
  for (const { startOffset: a, endOffset: b } of ranges) {
    let lo = 0;
    let hi = lines.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (lines[mid].end > a) hi = mid;
      else lo = mid + 1;
    }
    for (let k = lo; k < lines.length && lines[k].start < b; k++) {
      const line = lines[k];
      changed[k] = 1;
      const s = Math.max(a, line.start);
      const e = Math.min(b, line.contentEnd);
      if (e > s) {
        let list = byLine.get(k);
        if (!list) byLine.set(k, (list = []));
        list.push([s - line.start, e - line.start]);
      }
    }
  }
  return { changed, ranges: byLine };
}

export function buildRowsFromChanges(
  leftText: string,
  rightText: string,
  leftProjection: Pick<SideProjection, 'text' | 'mapStart'>,
  rightProjection: Pick<SideProjection, 'text' | 'mapStart'>,
  result: { changes: ChangeRanges[] },
): DiffResult {
  const left = splitSourceLines(leftText);
  const right = splitSourceLines(rightText);
  const leftMarks = markLines(left.lines, result.changes.flatMap((c) => c.locations.left));
  const rightMarks = markLines(right.lines, result.changes.flatMap((c) => c.locations.right));
  const align = (leftKeys: string[], rightKeys: string[]) =>
    diffTokenArrays(leftKeys, rightKeys, { maxEditLength: ROWS_MAX_EDIT_LENGTH, timeout: ROWS_TIMEOUT_MS });
  const leftKeys = lineKeys(left.lines, leftProjection);
  const rightKeys = lineKeys(right.lines, rightProjection);
  // Keys hold their line breaks, so a text whose line endings were all converted has no equal key at all.
  // Only when that alignment is out of bounds are the lines aligned again by their keys without the break;
  // the rows still show the changed breaks through their change marks.
  const components = align(leftKeys, rightKeys) ?? align(leftKeys.map(withoutBreak), rightKeys.map(withoutBreak));
  if (!components) throw new Error(ROWS_ALIGNMENT_LIMIT_MESSAGE);

  const rows: DiffLine[] = [];
  const stats = { added: 0, removed: 0, modified: 0, unchanged: 0, total: 0 };
  const leftNoEol = leftText.length > 0 && !left.hasTrailingNewline;
  const rightNoEol = rightText.length > 0 && !right.hasTrailingNewline;
  const pushRow = (li: number | null, ri: number | null) => {
    const l = li === null ? null : left.lines[li];
    const r = ri === null ? null : right.lines[ri];
    const marked = (li !== null && leftMarks.changed[li] === 1) || (ri !== null && rightMarks.changed[ri] === 1);
    const type = !marked ? 'equal' : l && r ? 'modified' : l ? 'removed' : 'added';
    rows.push({
      type,
      leftLineNo: l ? l.number : null,
      rightLineNo: r ? r.number : null,
      leftContent: l ? leftText.slice(l.start, l.contentEnd) : null,
      rightContent: r ? rightText.slice(r.start, r.contentEnd) : null,
      leftNoNewlineAtEof: l !== null && leftNoEol && l.number === left.lines.length,
      rightNoNewlineAtEof: r !== null && rightNoEol && r.number === right.lines.length,
      inlineRanges: {
        left: li === null ? [] : (leftMarks.ranges.get(li) ?? []),
        right: ri === null ? [] : (rightMarks.ranges.get(ri) ?? []),
      },
    });
    if (type === 'equal') stats.unchanged++;
    else stats[type]++;
  };

  let li = 0;
  let ri = 0;
  for (let k = 0; k < components.length; k++) {
    const c = components[k];
    if (!c.added && !c.removed) {
      for (let n = 0; n < c.count; n++) pushRow(li++, ri++);
    } else if (c.removed) {
      const next = components[k + 1];
      const added = next && next.added ? next.count : 0;
      if (added > 0) k++;
      for (let n = 0; n < Math.max(c.count, added); n++) pushRow(n < c.count ? li + n : null, n < added ? ri + n : null);
      li += c.count;
      ri += added;
    } else {
      for (let n = 0; n < c.count; n++) pushRow(null, ri++);
    }
  }
  stats.total = rows.length;
  return {
    lines: rows,
    stats,
    leftEol: left.eol,
    rightEol: right.eol,
    leftNoNewlineAtEof: leftNoEol,
    rightNoNewlineAtEof: rightNoEol,
  };
}
