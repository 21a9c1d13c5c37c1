// The display model of one comparison: which source row (or fold) each display row shows, kept in
// typed arrays so that a 100,000-row result is indexed in a few milliseconds; row objects are made
// only for the rows that are drawn.
import { EQUAL_ROW_CODE, rowFactsOf, rowTypeOf, type DiffLine, type DiffResult, type RowType } from '../../diff_engine';
import {
  foldedSpan,
  foldRow,
  revealedSpan,
  toSplitRow,
  toUnifiedRows,
  type ChangeBlock,
  type DisplayRow,
  type DisplayRowsOptions,
  type MarkKind,
  type RulerMark,
} from './displayRows';

/** What a display row shows of its source row. */
const PART_WHOLE = 0; // a split row, or the single unified line of an equal, added or removed row
const PART_REMOVED_HALF = 1; // the removed line of a modified row (unified)
const PART_ADDED_HALF = 2; // the added line of a modified row (unified)
const PART_FOLD = 3; // a fold starting at the source row
const PART_MASK = 3;
const GAP_BEFORE = 4; // unchanged rows were left out just above (changes only)

export interface DisplayModel {
  rowCount: number;
  /** A new row object for display row `index` (callers cache what they keep). */
  rowAt(index: number): DisplayRow;
  /** Source row a display row shows; for a fold, its first hidden row (`hiddenStart`). */
  sourceIndexAt(index: number): number;
  /** Display row showing a source row, or the fold hiding it, or the nearest row shown. */
  displayRowOfSource(sourceIndex: number): number;
  blocks: ChangeBlock[];
  marks: RulerMark[];
}

export function buildDisplayModel(result: Pick<DiffResult, 'lines'>, options: DisplayRowsOptions): DisplayModel {
  const { lines } = result;
  // Rows unpacked from the worker's arrays have their kinds there: reading them from millions of
  // row objects costs far more.
  const codes = rowFactsOf(lines)?.types;
  const typeOf = codes ? (index: number): RowType => rowTypeOf(codes[index]) : (index: number): RowType => lines[index].type;
  const unified = options.layout === 'unified';
  // Every row shown once, in order: the display row is its source row, and no table is needed.
  const identity = !unified && !options.changesOnly && !options.foldUnchanged;
  const capacity = identity ? 0 : unified ? lines.length * 2 : lines.length;
  const src = new Int32Array(capacity);
  const flags = new Uint8Array(capacity);
  const foldEnds = new Map<number, { end: number; foldId: number }>();
  let n = 0;

  const push = (index: number, gap: boolean) => {
    const g = gap ? GAP_BEFORE : 0;
    if (unified && typeOf(index) === 'modified') {
      src[n] = index;
      flags[n++] = PART_REMOVED_HALF | g;
      src[n] = index;
      flags[n++] = PART_ADDED_HALF;
    } else {
      src[n] = index;
      flags[n++] = PART_WHOLE | g;
    }
  };

  if (options.changesOnly) {
    let previous = -1;
    for (let i = 0; i < lines.length; i++) {
      if (typeOf(i) === 'equal') continue;
      push(i, i > previous + 1);
      previous = i;
    }
  } else if (identity) {
    n = lines.length;
  } else if (!options.foldUnchanged) {
    for (let i = 0; i < lines.length; i++) push(i, false);
  } else {
    const reveals = options.foldReveals;
    let i = 0;
    while (i < lines.length) {
      if (typeOf(i) !== 'equal') {
        push(i++, false);
        continue;
      }
      let end = i;
      while (end < lines.length && typeOf(end) === 'equal') end++;
      const folded = foldedSpan(i, end, i > 0, end < lines.length, options.foldContext);
      const span = folded && revealedSpan(folded.start, folded.end, reveals?.get(folded.start));
      if (!folded || !span) {
        for (let k = i; k < end; k++) push(k, false);
      } else {
        for (let k = i; k < span.start; k++) push(k, false);
        // A fold takes the place of one row, so it always fits within the capacity.
        src[n] = span.start;
        flags[n++] = PART_FOLD;
        foldEnds.set(span.start, { end: span.end, foldId: folded.start });
        for (let k = span.end; k < end; k++) push(k, false);
      }
      i = end;
    }
  }

  const rowCount = n;
  const srcAt = identity ? (r: number) => r : (r: number) => src[r];
  const partAt = identity ? () => PART_WHOLE : (r: number) => flags[r] & PART_MASK;
  const kindAt = (r: number): MarkKind | null => {
    const part = partAt(r);
    if (part === PART_FOLD) return null;
    if (part !== PART_WHOLE) return 'modified';
    const type = typeOf(srcAt(r));
    return type === 'equal' ? null : type;
  };

  const blocks: ChangeBlock[] = [];
  const marks: RulerMark[] = [];
  let block: ChangeBlock | null = null;
  let mark: RulerMark | null = null;
  // With the kinds in an array, the unchanged stretches between changes are skipped by the
  // engine's own search rather than row by row.
  const nextChanged = identity && codes !== undefined ? changedRowFinder(codes) : null;
  for (let r = 0; r < rowCount; r++) {
    if (nextChanged !== null && codes![r] === EQUAL_ROW_CODE) {
      block = null;
      mark = null;
      r = nextChanged(r) - 1;
      continue;
    }
    // Most rows of a long result are whole unchanged rows: skipped without the calls below.
    if (codes !== undefined && !identity && flags[r] === PART_WHOLE && codes[src[r]] === EQUAL_ROW_CODE) {
      block = null;
      mark = null;
      continue;
    }
    const kind = kindAt(r);
    if (kind === null) {
      block = null;
      mark = null;
      continue;
    }
    // Rows stay in one block only while their source rows are adjacent.
    if (block && (srcAt(r) === srcAt(r - 1) || srcAt(r) === srcAt(r - 1) + 1)) block.endRow = r + 1;
    else {
      block = { startRow: r, endRow: r + 1 };
      blocks.push(block);
    }
    if (mark && mark.kind === kind) mark.endRow = r + 1;
    else {
      mark = { startRow: r, endRow: r + 1, kind };
      marks.push(mark);
    }
  }

  const rowAt = (index: number): DisplayRow => {
    if (index < 0 || index >= rowCount) throw new RangeError(`display row ${index} is outside 0..${rowCount - 1}`);
    const source = srcAt(index);
    const line: DiffLine = lines[source];
    const part = partAt(index);
    if (part === PART_FOLD) {
      const fold = foldEnds.get(source)!;
      return foldRow(lines, source, fold.end, fold.foldId);
    }
    const row: DisplayRow = unified ? toUnifiedRows(line, source)[part === PART_ADDED_HALF ? 1 : 0] : toSplitRow(line, source);
    if (flags[index] & GAP_BEFORE) row.gapBefore = true;
    return row;
  };

  const displayRowOfSource = (sourceIndex: number): number => {
    if (rowCount === 0) return 0;
    // first display row whose source row, or fold end, is past sourceIndex
    let lo = 0;
    let hi = rowCount;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      const last = partAt(mid) === PART_FOLD ? foldEnds.get(src[mid])!.end - 1 : srcAt(mid);
      if (last < sourceIndex) lo = mid + 1;
      else hi = mid;
    }
    return Math.min(lo, rowCount - 1);
  };

  return { rowCount, rowAt, sourceIndexAt: srcAt, displayRowOfSource, blocks, marks };
}

/** The first row at or after a given one whose kind is not unchanged, else the row count. */
function changedRowFinder(codes: Uint8Array): (from: number) => number {
  const changedCodes = [0, 1, 2, 3].filter((code) => code !== EQUAL_ROW_CODE);
  // The next place of each kind, found again only once passed.
  const next = changedCodes.map(() => -1);
  return (from) => {
    let nearest = codes.length;
    for (let k = 0; k < changedCodes.length; k++) {
      if (next[k] !== codes.length && next[k] < from) {
        const found = codes.indexOf(changedCodes[k], from);
        next[k] = found < 0 ? codes.length : found;
      }
      if (next[k] < nearest) nearest = next[k];
    }
    return nearest;
  };
}

/** Every display row as an object; for small results and tests. */
export function buildDisplayRows(result: Pick<DiffResult, 'lines'>, options: DisplayRowsOptions): DisplayRow[] {
  const model = buildDisplayModel(result, options);
  return Array.from({ length: model.rowCount }, (_, i) => model.rowAt(i));
}
