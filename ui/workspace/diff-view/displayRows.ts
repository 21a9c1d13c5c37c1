// Display rows of a comparison: what the diff view draws, independent of React.
import { rowFactsOf, type DiffLine, type DiffResult, type RowType } from '../../diff_engine';

export type HighlightRange = [start: number, end: number];
export type DiffLayout = 'split' | 'unified';
export type Side = 'left' | 'right';

/** Cells longer than this many UTF-16 code units are cut for display and marked truncated. */
export const MAX_DISPLAY_CELL_CHARS = 20_000;
/** A fold hides at least this many rows; hiding a single row behind a fold row saves nothing. */
export const MIN_FOLDED_ROWS = 2;

export interface SplitDisplayRow {
  layout: 'split';
  kind: RowType;
  /** Index of the row in `DiffResult.lines` (or in the caller's own row list). */
  sourceIndex: number;
  leftLineNo: number | null;
  rightLineNo: number | null;
  leftContent: string | null;
  rightContent: string | null;
  leftTruncated?: boolean;
  rightTruncated?: boolean;
  leftNoNewlineAtEof: boolean;
  rightNoNewlineAtEof: boolean;
  inlineRanges?: { left: HighlightRange[]; right: HighlightRange[] };
  /** Unchanged rows were left out just above this row (changes-only view). */
  gapBefore?: boolean;
}

export interface UnifiedDisplayRow {
  layout: 'unified';
  kind: 'equal' | 'added' | 'removed';
  /** Which source line the content comes from; equal rows carry 'left'. */
  side: Side;
  /** Kind of the split row this line comes from ('modified' for either half of a changed pair). */
  sourceKind: RowType;
  sourceIndex: number;
  leftLineNo: number | null;
  rightLineNo: number | null;
  content: string;
  truncated?: boolean;
  noNewlineAtEof: boolean;
  inlineRanges?: HighlightRange[];
  gapBefore?: boolean;
}

export interface FoldDisplayRow {
  kind: 'fold';
  /** Stable identity of the fold: the first source row it hides before any rows are revealed. */
  foldId: number;
  /** Source rows hidden: [hiddenStart, hiddenStart + hiddenCount). */
  hiddenStart: number;
  hiddenCount: number;
  /** The fold runs to the last row, so nothing lies below it. */
  reachesEnd: boolean;
  /** First and last hidden line numbers of each side (null when the side has none). */
  leftStartLineNo: number | null;
  leftEndLineNo: number | null;
  rightStartLineNo: number | null;
  rightEndLineNo: number | null;
}

export type DisplayRow = SplitDisplayRow | UnifiedDisplayRow | FoldDisplayRow;

export interface DisplayRowsOptions {
  layout: DiffLayout;
  changesOnly: boolean;
  foldUnchanged: boolean;
  foldContext: number;
  /** Rows the user revealed from each fold (by `foldId`). */
  foldReveals?: ReadonlyMap<number, FoldReveal>;
}

/** Rows revealed at the top and bottom edges of a fold; Infinity opens it entirely. */
export interface FoldReveal {
  top: number;
  bottom: number;
}

/** Rows one step of revealing shows at an edge of a fold. */
export const FOLD_REVEAL_STEP = 20;

export type FoldExpansion = 'all' | 'top' | 'bottom';

/** The reveal after one more expansion of a fold. */
export function revealMore(current: FoldReveal | undefined, how: FoldExpansion): FoldReveal {
  const base = current ?? { top: 0, bottom: 0 };
  if (how === 'all') return { top: Infinity, bottom: base.bottom };
  if (how === 'top') return { top: base.top + FOLD_REVEAL_STEP, bottom: base.bottom };
  return { top: base.top, bottom: base.bottom + FOLD_REVEAL_STEP };
}

/** A run of consecutive changed display rows: [startRow, endRow) in display rows. */
export interface ChangeBlock {
  startRow: number;
  endRow: number;
}

export type MarkKind = 'added' | 'removed' | 'modified';
/** A mark of the overview ruler over display rows [startRow, endRow). */
export interface RulerMark {
  startRow: number;
  endRow: number;
  kind: MarkKind;
}


export function isChangedRow(row: DisplayRow | null): boolean {
  return row !== null && row.kind !== 'fold' && row.kind !== 'equal';
}

function sourceIndexOf(row: DisplayRow): number | null {
  return row.kind === 'fold' ? null : row.sourceIndex;
}

function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}

/** Cuts a cell at `MAX_DISPLAY_CELL_CHARS` without splitting a surrogate pair. */
export function truncateCell(content: string, limit = MAX_DISPLAY_CELL_CHARS): { text: string; truncated: boolean } {
  if (content.length <= limit) return { text: content, truncated: false };
  let end = limit;
  if (end > 0 && isLowSurrogate(content.charCodeAt(end))) end--;
  return { text: content.slice(0, end), truncated: true };
}

/** Ranges clipped to the first `length` code units; empty results dropped. */
export function clipRanges(ranges: readonly HighlightRange[], length: number): HighlightRange[] {
  const out: HighlightRange[] = [];
  for (const [start, end] of ranges) {
    const s = Math.max(0, start);
    const e = Math.min(end, length);
    if (e > s) out.push([s, e]);
  }
  return out;
}

function cell(content: string | null): { text: string | null; truncated: boolean } {
  if (content === null) return { text: null, truncated: false };
  return truncateCell(content);
}

export function toSplitRow(line: DiffLine, sourceIndex: number): SplitDisplayRow {
  const left = cell(line.leftContent);
  const right = cell(line.rightContent);
  const row: SplitDisplayRow = {
    layout: 'split',
    kind: line.type,
    sourceIndex,
    leftLineNo: line.leftLineNo,
    rightLineNo: line.rightLineNo,
    leftContent: left.text,
    rightContent: right.text,
    leftNoNewlineAtEof: line.leftNoNewlineAtEof,
    rightNoNewlineAtEof: line.rightNoNewlineAtEof,
  };
  if (left.truncated) row.leftTruncated = true;
  if (right.truncated) row.rightTruncated = true;
  if (line.inlineRanges) {
    row.inlineRanges = {
      left: clipRanges(line.inlineRanges.left, left.text?.length ?? 0),
      right: clipRanges(line.inlineRanges.right, right.text?.length ?? 0),
    };
  }
  return row;
}

function unifiedLine(line: DiffLine, sourceIndex: number, side: Side, kind: UnifiedDisplayRow['kind']): UnifiedDisplayRow {
  const content = side === 'left' ? line.leftContent : line.rightContent;
  const { text, truncated } = truncateCell(content ?? '');
  const row: UnifiedDisplayRow = {
    layout: 'unified',
    kind,
    side,
    sourceKind: line.type,
    sourceIndex,
    leftLineNo: kind === 'added' ? null : line.leftLineNo,
    rightLineNo: kind === 'removed' ? null : line.rightLineNo,
    content: text,
    noNewlineAtEof: side === 'left' ? line.leftNoNewlineAtEof : line.rightNoNewlineAtEof,
  };
  if (truncated) row.truncated = true;
  if (line.inlineRanges) row.inlineRanges = clipRanges(line.inlineRanges[side], text.length);
  return row;
}

/** The unified lines of one split row: a modified row is its removed line then its added line. */
export function toUnifiedRows(line: DiffLine, sourceIndex: number): UnifiedDisplayRow[] {
  switch (line.type) {
    case 'equal':
      return [unifiedLine(line, sourceIndex, line.leftContent !== null ? 'left' : 'right', 'equal')];
    case 'removed':
      return [unifiedLine(line, sourceIndex, 'left', 'removed')];
    case 'added':
      return [unifiedLine(line, sourceIndex, 'right', 'added')];
    case 'modified':
      return [unifiedLine(line, sourceIndex, 'left', 'removed'), unifiedLine(line, sourceIndex, 'right', 'added')];
  }
}

/** Line numbers of the first and last rows of `lines[start, end)` on one side. */
function lineSpan(lines: readonly DiffLine[], start: number, end: number, side: Side): [number | null, number | null] {
  const key = side === 'left' ? 'leftLineNo' : 'rightLineNo';
  let first: number | null = null;
  let last: number | null = null;
  for (let i = start; i < end; i++) {
    const n = lines[i][key];
    if (n !== null) {
      first = n;
      break;
    }
  }
  for (let i = end - 1; i >= start; i--) {
    const n = lines[i][key];
    if (n !== null) {
      last = n;
      break;
    }
  }
  return [first, last];
}

export function foldRow(lines: readonly DiffLine[], start: number, end: number, foldId = start): FoldDisplayRow {
  const [leftStartLineNo, leftEndLineNo] = lineSpan(lines, start, end, 'left');
  const [rightStartLineNo, rightEndLineNo] = lineSpan(lines, start, end, 'right');
  return {
    kind: 'fold',
    foldId,
    hiddenStart: start,
    hiddenCount: end - start,
    reachesEnd: end === lines.length,
    leftStartLineNo,
    leftEndLineNo,
    rightStartLineNo,
    rightEndLineNo,
  };
}

/** The part of a fold [start, end) still hidden after a reveal, or null when too little is left to fold. */
export function revealedSpan(start: number, end: number, reveal: FoldReveal | undefined): { start: number; end: number } | null {
  if (!reveal) return { start, end };
  const top = Math.min(end - start, reveal.top);
  const bottom = Math.min(end - start, reveal.bottom);
  const hiddenStart = start + top;
  const hiddenEnd = end - bottom;
  if (hiddenEnd - hiddenStart < MIN_FOLDED_ROWS) return null;
  return { start: hiddenStart, end: hiddenEnd };
}

/**
 * The part of an unchanged run [start, end) that a fold hides, or null when the run stays open.
 * Context is kept only on the sides of the run that touch a change.
 */
export function foldedSpan(
  start: number,
  end: number,
  changeBefore: boolean,
  changeAfter: boolean,
  context: number,
): { start: number; end: number } | null {
  const ctx = Math.max(0, Math.floor(context));
  const hiddenStart = changeBefore ? start + ctx : start;
  const hiddenEnd = changeAfter ? end - ctx : end;
  if (hiddenEnd - hiddenStart < MIN_FOLDED_ROWS) return null;
  return { start: hiddenStart, end: hiddenEnd };
}

/**
 * Blocks of consecutive changed rows. Rows stay in one block only while their source rows are
 * adjacent, so hidden unchanged rows (changes-only view) still separate two changes.
 */
export function changeBlocks(rows: readonly DisplayRow[]): ChangeBlock[] {
  const blocks: ChangeBlock[] = [];
  let current: ChangeBlock | null = null;
  let lastSource = -2;
  for (let r = 0; r < rows.length; r++) {
    const row = rows[r];
    if (!isChangedRow(row)) {
      current = null;
      continue;
    }
    const source = sourceIndexOf(row) ?? -2;
    const adjacent = current !== null && (source === lastSource || source === lastSource + 1);
    if (adjacent && current) current.endRow = r + 1;
    else {
      current = { startRow: r, endRow: r + 1 };
      blocks.push(current);
    }
    lastSource = source;
  }
  return blocks;
}

function markKindOf(row: DisplayRow): MarkKind | null {
  if (row.kind === 'fold' || row.kind === 'equal') return null;
  if (row.layout === 'unified' && row.sourceKind === 'modified') return 'modified';
  return row.kind;
}

/** Runs of display rows of one change kind, for the overview ruler. */
export function rulerMarks(rows: readonly DisplayRow[]): RulerMark[] {
  const marks: RulerMark[] = [];
  let last: RulerMark | null = null;
  for (let r = 0; r < rows.length; r++) {
    const kind = markKindOf(rows[r]);
    if (kind === null) {
      last = null;
      continue;
    }
    if (last && last.kind === kind && last.endRow === r) last.endRow = r + 1;
    else {
      last = { startRow: r, endRow: r + 1, kind };
      marks.push(last);
    }
  }
  return marks;
}

/** Index of the block containing `row`, or -1. Blocks are sorted and disjoint. */
export function blockAt(blocks: readonly ChangeBlock[], row: number): number {
  let lo = 0;
  let hi = blocks.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (blocks[mid].endRow <= row) lo = mid + 1;
    else if (blocks[mid].startRow > row) hi = mid - 1;
    else return mid;
  }
  return -1;
}

/** First block starting after `row` ('next') or last block starting before it ('previous'); -1 when none. */
export function findBlock(blocks: readonly ChangeBlock[], row: number, direction: 'next' | 'previous'): number {
  let lo = 0;
  let hi = blocks.length;
  if (direction === 'next') {
    // first index whose startRow > row
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (blocks[mid].startRow > row) hi = mid;
      else lo = mid + 1;
    }
    return lo < blocks.length ? lo : -1;
  }
  // last index whose startRow < row
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (blocks[mid].startRow < row) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}

/**
 * The block that next/previous moves to. From a current block that is still in view the move is
 * relative to it; otherwise it is relative to the top of the viewport, so that after scrolling away
 * "next" means the next change below what the user is looking at.
 */
/**
 * The change the position indicator names: the current one while it is in view, else the one
 * the view's top lies in, else the first that starts in view; -1 when none is in view.
 */
export function indicatedBlock(blocks: readonly ChangeBlock[], current: number, visible: { start: number; end: number }): number {
  const cur = blocks[current];
  if (cur !== undefined && cur.startRow < visible.end && cur.endRow > visible.start) return current;
  const containing = blockAt(blocks, visible.start);
  if (containing >= 0) return containing;
  const candidate = findBlock(blocks, visible.start - 1, 'next');
  return candidate >= 0 && blocks[candidate].startRow < visible.end ? candidate : -1;
}

export function navigateBlock(
  blocks: readonly ChangeBlock[],
  current: number,
  visible: { start: number; end: number },
  direction: 'next' | 'previous',
): number {
  if (blocks.length === 0) return -1;
  const cur = blocks[current];
  const inView = cur !== undefined && cur.startRow < visible.end && cur.endRow > visible.start;
  if (inView) return findBlock(blocks, cur.startRow, direction);
  if (direction === 'next') return findBlock(blocks, visible.start - 1, 'next');
  return findBlock(blocks, visible.start, 'previous');
}

/** Longest cell of each side, in code units after truncation; sizes the horizontal scroll range. */
export function longestCells(result: Pick<DiffResult, 'lines'>): { left: number; right: number } {
  const facts = rowFactsOf(result.lines);
  if (facts) return { left: Math.min(facts.longestLeft, MAX_DISPLAY_CELL_CHARS), right: Math.min(facts.longestRight, MAX_DISPLAY_CELL_CHARS) };
  let left = 0;
  let right = 0;
  for (const line of result.lines) {
    if (line.leftContent !== null && line.leftContent.length > left) left = line.leftContent.length;
    if (line.rightContent !== null && line.rightContent.length > right) right = line.rightContent.length;
  }
  return { left: Math.min(left, MAX_DISPLAY_CELL_CHARS), right: Math.min(right, MAX_DISPLAY_CELL_CHARS) };
}

export interface ContentSegment {
  text: string;
  highlighted: boolean;
  /** Part of a search match. */
  found?: boolean;
  /** Set for whitespace that is drawn visibly; the glyph to draw over it. */
  whitespace?: string;
}

const WHITESPACE_GLYPHS: Record<string, string> = { ' ': '·', '\t': '→', '\u3000': '□' };
const WHITESPACE_RUN = /( +|\t|\u3000)/;

/** Whether offset `at` lies in one of the sorted `ranges`, advancing the cursor `state.i`. */
function inRanges(ranges: readonly HighlightRange[], at: number, state: { i: number }): boolean {
  while (state.i < ranges.length && ranges[state.i][1] <= at) state.i++;
  return state.i < ranges.length && ranges[state.i][0] <= at;
}

/**
 * Splits a cell into runs for drawing: highlighted or not, inside a search match or not, and (when
 * whitespace is shown) whitespace runs apart with the glyph that marks them. Ranges must be
 * sorted by start; overlaps merge.
 */
export function contentSegments(
  text: string,
  ranges: readonly HighlightRange[] | undefined,
  showWhitespace: boolean,
  found?: readonly HighlightRange[],
): ContentSegment[] {
  const cuts = new Set<number>([0, text.length]);
  for (const list of [ranges ?? [], found ?? []]) {
    for (const [a, b] of list) {
      if (a > 0 && a < text.length) cuts.add(a);
      if (b > 0 && b < text.length) cuts.add(b);
    }
  }
  const points = [...cuts].sort((a, b) => a - b);
  const base: ContentSegment[] = [];
  const hl = { i: 0 };
  const fd = { i: 0 };
  for (let k = 0; k + 1 < points.length; k++) {
    const highlighted = inRanges(ranges ?? [], points[k], hl);
    const isFound = inRanges(found ?? [], points[k], fd);
    const piece = text.slice(points[k], points[k + 1]);
    const last = base[base.length - 1];
    if (last && last.highlighted === highlighted && (last.found ?? false) === isFound) last.text += piece;
    else base.push(isFound ? { text: piece, highlighted, found: true } : { text: piece, highlighted });
  }
  if (!showWhitespace) return base;
  const out: ContentSegment[] = [];
  for (const seg of base) {
    for (const part of seg.text.split(WHITESPACE_RUN)) {
      if (part.length === 0) continue;
      const glyph = WHITESPACE_GLYPHS[part[0]];
      const piece: ContentSegment = { ...seg, text: part };
      if (glyph !== undefined) piece.whitespace = glyph.repeat(part[0] === ' ' ? part.length : 1);
      out.push(piece);
    }
  }
  return out;
}

/** The text a row shows on one side (unified rows have a single side), or null when it has none there. */
export function rowText(row: DisplayRow | null, side: Side | 'unified'): string | null {
  if (row === null || row.kind === 'fold') return null;
  if (row.layout === 'unified') return row.content;
  if (side === 'unified') return null;
  return side === 'left' ? row.leftContent : row.rightContent;
}

/**
 * Text of a selection on one side from (startRow, startOffset) to (endRow, endOffset), offsets
 * into the rows' text. Rows without a line on that side are skipped, as are folds; an empty line
 * stays an empty line, which the browser's own copy drops.
 */
export function selectionText(
  getRow: (index: number) => DisplayRow | null,
  side: Side | 'unified',
  startRow: number,
  startOffset: number,
  endRow: number,
  endOffset: number,
): string {
  const parts: string[] = [];
  for (let r = startRow; r <= endRow; r++) {
    const text = rowText(getRow(r), side);
    if (text === null) continue;
    const from = r === startRow ? startOffset : 0;
    const to = r === endRow ? endOffset : text.length;
    parts.push(text.slice(from, to));
  }
  return parts.join('\n');
}

/** Line numbers of a row, left and right; what a place in a comparison is remembered by. */
export type LinePair = [left: number | null, right: number | null];

export function linesOfRow(line: Pick<DiffLine, 'leftLineNo' | 'rightLineNo'>): LinePair {
  return [line.leftLineNo, line.rightLineNo];
}

/**
 * The first row at or past a pair of line numbers, for finding a place again in another result
 * of the same texts (whitespace ignored or not): by its left line where the row has one, else
 * by its right line. -1 when every row lies before it.
 */
export function rowAtLines(lines: readonly Pick<DiffLine, 'leftLineNo' | 'rightLineNo'>[], [left, right]: LinePair): number {
  for (let i = 0; i < lines.length; i++) {
    const l = lines[i].leftLineNo;
    const r = lines[i].rightLineNo;
    if (l !== null && left !== null ? l >= left : r !== null && right !== null && r >= right) return i;
  }
  return -1;
}
