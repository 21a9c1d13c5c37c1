// Two workbook records compared sheet by sheet and cell by cell. Sheets pair by exact name;
// cells pair by position, or, when the user asks, after aligning the rows by content.
// The cells of a sheet are packed (one status byte per cell, each side's texts joined into
// one string) so that half a million of them cross to the page as a few objects.
import { groupDigits } from './numberText';
import { alignRows, type AlignedRows } from './rowAlignment';
import type { MergeRange, SheetRecord, WorkbookRecord } from './recordText';
import { MAX_SHEET_CELLS } from './xlsxParseProtocol';

export type CellStatus = 'same' | 'added' | 'removed' | 'modified';
export const CELL_STATUSES: readonly CellStatus[] = ['same', 'added', 'removed', 'modified'];
const SAME = 0;
const ADDED = 1;
const REMOVED = 2;
const MODIFIED = 3;

export type SheetStatus = 'same' | 'different' | 'left-only' | 'right-only' | 'too-large';

export interface CellDiff {
  left: string;
  right: string;
  status: CellStatus;
}

/**
 * Row-major cells of a sheet, each side's texts as UTF-16 code units one after another.
 * Code units rather than one string: copying them is several times cheaper than joining
 * half a million texts, and the buffers move to the page without a copy.
 */
export interface PackedCells {
  statuses: Uint8Array;
  leftChars: Uint16Array;
  /** End offset of each cell's text in `leftChars`; a cell starts where the previous one ended. */
  leftEnds: Uint32Array;
  rightChars: Uint16Array;
  rightEnds: Uint32Array;
}

export interface MergeSpan {
  rs: number;
  cs: number;
}

/** Keys are "row,col", 0-based. */
export interface MergeLayout {
  mergeHeads: Map<string, MergeSpan>;
  covered: Set<string>;
}

export type AlignmentMode = { mode: 'positional' } | { mode: 'rows'; keyColumn: number | null };
export const POSITIONAL: AlignmentMode = { mode: 'positional' };

export interface SheetDiff {
  name: string;
  status: SheetStatus;
  numRows: number;
  numCols: number;
  mismatched: number;
  /** Null for a sheet that was too large to compare. */
  cells: PackedCells | null;
  cols: (number | null)[];
  rowHeights: (number | null)[];
  merges: MergeLayout;
  mergesDiffer: boolean;
  /** With aligned rows: the source row (0-based, -1 for none) of every grid row on each side. */
  rowSources?: AlignedRows;
}

export interface WorkbookDiff {
  sheets: SheetDiff[];
  totalMismatched: number;
  totalCells: number;
  sheetsWithMergesOnly: number;
  sheetsTooLarge: number;
  alignment: AlignmentMode;
}

export function mergeKey(row: number, col: number): string {
  return `${row},${col}`;
}

function emptyLayout(): MergeLayout {
  return { mergeHeads: new Map(), covered: new Set() };
}

/** Code units per `String.fromCharCode` call: engines cap the number of arguments. */
const DECODE_CHUNK = 4096;

function charsText(chars: Uint16Array, start: number, end: number): string {
  if (end - start <= DECODE_CHUNK) return String.fromCharCode.apply(null, chars.subarray(start, end) as unknown as number[]);
  let text = '';
  for (let at = start; at < end; at += DECODE_CHUNK) {
    text += String.fromCharCode.apply(null, chars.subarray(at, Math.min(end, at + DECODE_CHUNK)) as unknown as number[]);
  }
  return text;
}

/** The text of one packed cell on one side. */
export function packedText(chars: Uint16Array, ends: Uint32Array, index: number): string {
  const start = index === 0 ? 0 : ends[index - 1];
  const end = ends[index];
  return start === end ? '' : charsText(chars, start, end);
}

export function cellStatusAt(sheet: SheetDiff, row: number, col: number): CellStatus {
  const cells = sheet.cells;
  if (cells === null || row < 0 || col < 0 || row >= sheet.numRows || col >= sheet.numCols) return 'same';
  return CELL_STATUSES[cells.statuses[row * sheet.numCols + col]];
}

export function cellAt(sheet: SheetDiff, row: number, col: number): CellDiff {
  const cells = sheet.cells;
  if (cells === null || row < 0 || col < 0 || row >= sheet.numRows || col >= sheet.numCols) return { left: '', right: '', status: 'same' };
  const index = row * sheet.numCols + col;
  return {
    left: packedText(cells.leftChars, cells.leftEnds, index),
    right: packedText(cells.rightChars, cells.rightEnds, index),
    status: CELL_STATUSES[cells.statuses[index]],
  };
}

/** The grid as rows of cells; for tests and small sheets, never for drawing a large one. */
export function sheetRows(sheet: SheetDiff): CellDiff[][] {
  return Array.from({ length: sheet.cells === null ? 0 : sheet.numRows }, (_, r) =>
    Array.from({ length: sheet.numCols }, (_, c) => cellAt(sheet, r, c)),
  );
}

const NO_ROW: readonly string[] = [];

function copyChars(text: string, into: Uint16Array, at: number): void {
  for (let k = 0; k < text.length; k++) into[at + k] = text.charCodeAt(k);
}

/**
 * Builds the packed cells row by row into buffers sized up front from the texts' lengths
 * (`leftLength` and `rightLength` code units in all).
 */
class CellPacker {
  private readonly statuses: Uint8Array;
  private readonly leftEnds: Uint32Array;
  private readonly rightEnds: Uint32Array;
  private readonly leftChars: Uint16Array;
  private readonly rightChars: Uint16Array;
  private leftLength = 0;
  private rightLength = 0;
  private index = 0;
  mismatched = 0;

  constructor(
    count: number,
    private readonly numCols: number,
    leftLength: number,
    rightLength: number,
  ) {
    this.statuses = new Uint8Array(count);
    this.leftEnds = new Uint32Array(count);
    this.rightEnds = new Uint32Array(count);
    this.leftChars = new Uint16Array(leftLength);
    this.rightChars = new Uint16Array(rightLength);
  }

  pushRow(left: readonly string[], right: readonly string[]): void {
    const { numCols, statuses, leftEnds, rightEnds, leftChars, rightChars } = this;
    const base = this.index;
    let leftLength = this.leftLength;
    let rightLength = this.rightLength;
    let mismatched = 0;
    for (let c = 0; c < numCols; c++) {
      const l = left[c] ?? '';
      const r = right[c] ?? '';
      let status = SAME;
      if (l !== r) {
        status = l === '' ? ADDED : r === '' ? REMOVED : MODIFIED;
        mismatched++;
      }
      statuses[base + c] = status;
      copyChars(l, leftChars, leftLength);
      copyChars(r, rightChars, rightLength);
      leftLength += l.length;
      rightLength += r.length;
      leftEnds[base + c] = leftLength;
      rightEnds[base + c] = rightLength;
    }
    this.leftLength = leftLength;
    this.rightLength = rightLength;
    this.mismatched += mismatched;
    this.index = base + numCols;
  }

  finish(): PackedCells {
    return {
      statuses: this.statuses,
      leftChars: this.leftChars,
      leftEnds: this.leftEnds,
      rightChars: this.rightChars,
      rightEnds: this.rightEnds,
    };
  }
}

/** Code units in the first `numCols` texts of the given rows, the part of them the grid holds. */
function charsOf(rows: readonly (readonly string[])[], numCols: number): number {
  let total = 0;
  for (const row of rows) {
    const width = Math.min(row.length, numCols);
    for (let c = 0; c < width; c++) total += row[c].length;
  }
  return total;
}

function widthOf(rows: readonly string[][]): number {
  let width = 0;
  for (const row of rows) if (row.length > width) width = row.length;
  return width;
}

function isWholeNumber(value: number, min: number): boolean {
  return Number.isInteger(value) && value >= min;
}

/**
 * The drawn layout of merged ranges, clipped to the grid: a crafted record can declare a
 * range of billions of cells, and only the ones on the grid can be drawn.
 */
export function mergeLayoutOf(ranges: readonly MergeRange[], numRows: number, numCols: number): MergeLayout {
  const layout = emptyLayout();
  for (const { r, c, rs, cs } of ranges) {
    if (!isWholeNumber(r, 0) || !isWholeNumber(c, 0) || !isWholeNumber(rs, 1) || !isWholeNumber(cs, 1)) continue;
    if (r >= numRows || c >= numCols) continue;
    const key = mergeKey(r, c);
    if (layout.mergeHeads.has(key) || layout.covered.has(key)) continue;
    const rowEnd = Math.min(numRows, r + rs);
    const colEnd = Math.min(numCols, c + cs);
    if (rowEnd - r === 1 && colEnd - c === 1) continue;
    layout.mergeHeads.set(key, { rs: rowEnd - r, cs: colEnd - c });
    for (let row = r; row < rowEnd; row++) {
      for (let col = c; col < colEnd; col++) if (row !== r || col !== c) layout.covered.add(mergeKey(row, col));
    }
  }
  return layout;
}

function sameRange(a: MergeRange, b: MergeRange): boolean {
  return a.r === b.r && a.c === b.c && a.rs === b.rs && a.cs === b.cs;
}

export function mergesDiffer(left: readonly MergeRange[], right: readonly MergeRange[]): boolean {
  if (left.length !== right.length) return true;
  return !right.every((m) => left.some((l) => sameRange(l, m)));
}

/** Sizes cut or null-padded to `count` entries. */
function fitSizes(sizes: readonly (number | null)[] | undefined, count: number): (number | null)[] {
  return Array.from({ length: count }, (_, i) => sizes?.[i] ?? null);
}

function widerSizes(left: readonly (number | null)[] | undefined, right: readonly (number | null)[] | undefined, count: number): (number | null)[] {
  return Array.from({ length: count }, (_, i) => {
    const l = left?.[i];
    const r = right?.[i];
    if ((l === undefined || l === null) && (r === undefined || r === null)) return null;
    return Math.max(l ?? 0, r ?? 0);
  });
}

function tooLarge(name: string, numRows: number, numCols: number): SheetDiff {
  return {
    name,
    status: 'too-large',
    numRows,
    numCols,
    mismatched: 0,
    cells: null,
    cols: [],
    rowHeights: [],
    merges: emptyLayout(),
    mergesDiffer: false,
  };
}

function exceedsLimit(rows: number, cols: number): boolean {
  return rows * cols > MAX_SHEET_CELLS;
}

function oneSidedSheet(sheet: SheetRecord, side: 'left' | 'right'): SheetDiff {
  const numRows = sheet.rows.length;
  const numCols = widthOf(sheet.rows);
  if (exceedsLimit(numRows, numCols)) return tooLarge(sheet.name, numRows, numCols);
  const chars = charsOf(sheet.rows, numCols);
  const packer = new CellPacker(numRows * numCols, numCols, side === 'left' ? chars : 0, side === 'left' ? 0 : chars);
  for (const row of sheet.rows) {
    if (side === 'left') packer.pushRow(row, NO_ROW);
    else packer.pushRow(NO_ROW, row);
  }
  return {
    name: sheet.name,
    status: side === 'left' ? 'left-only' : 'right-only',
    numRows,
    numCols,
    mismatched: packer.mismatched,
    cells: packer.finish(),
    cols: fitSizes(sheet.cols, numCols),
    rowHeights: fitSizes(sheet.rowHeights, numRows),
    merges: mergeLayoutOf(sheet.merges ?? [], numRows, numCols),
    mergesDiffer: false,
  };
}

function pairedSheet(left: SheetRecord, right: SheetRecord, alignment: AlignmentMode): SheetDiff {
  const numCols = Math.max(widthOf(left.rows), widthOf(right.rows));
  const sourceRows = Math.max(left.rows.length, right.rows.length);
  // The bound holds on the sheets as read, before any alignment makes the grid longer.
  if (exceedsLimit(sourceRows, numCols)) return tooLarge(left.name, sourceRows, numCols);
  const leftMerges = left.merges ?? [];
  const rightMerges = right.merges ?? [];
  const differ = mergesDiffer(leftMerges, rightMerges);
  const common = rightMerges.filter((m) => leftMerges.some((l) => sameRange(l, m)));

  let rowSources: AlignedRows | undefined;
  let numRows = sourceRows;
  if (alignment.mode === 'rows') {
    rowSources = alignRows(left.rows, right.rows, { keyColumn: alignment.keyColumn });
    numRows = rowSources.left.length;
  }
  const leftGrid: (readonly string[])[] = new Array(numRows);
  const rightGrid: (readonly string[])[] = new Array(numRows);
  for (let r = 0; r < numRows; r++) {
    const li = rowSources ? rowSources.left[r] : r;
    const ri = rowSources ? rowSources.right[r] : r;
    leftGrid[r] = (li >= 0 ? left.rows[li] : undefined) ?? NO_ROW;
    rightGrid[r] = (ri >= 0 ? right.rows[ri] : undefined) ?? NO_ROW;
  }
  const packer = new CellPacker(numRows * numCols, numCols, charsOf(leftGrid, numCols), charsOf(rightGrid, numCols));
  for (let r = 0; r < numRows; r++) packer.pushRow(leftGrid[r], rightGrid[r]);
  const mismatched = packer.mismatched;
  let rowHeights: (number | null)[];
  let merges: MergeLayout;
  if (rowSources === undefined) {
    rowHeights = widerSizes(left.rowHeights, right.rowHeights, numRows);
    merges = mergeLayoutOf(common, numRows, numCols);
  } else {
    const sources = rowSources;
    rowHeights = Array.from({ length: numRows }, (_, r) => {
      const l = sources.left[r] >= 0 ? left.rowHeights?.[sources.left[r]] : undefined;
      const rh = sources.right[r] >= 0 ? right.rowHeights?.[sources.right[r]] : undefined;
      if ((l === undefined || l === null) && (rh === undefined || rh === null)) return null;
      return Math.max(l ?? 0, rh ?? 0);
    });
    merges = mergeLayoutOf(alignedMerges(common, sources), numRows, numCols);
  }
  return {
    name: left.name,
    status: mismatched === 0 && !differ ? 'same' : 'different',
    numRows,
    numCols,
    mismatched,
    cells: packer.finish(),
    cols: widerSizes(left.cols, right.cols, numCols),
    rowHeights,
    merges,
    mergesDiffer: differ,
    ...(rowSources ? { rowSources } : {}),
  };
}

/** A merge common to both sides moves with its rows when they stay together on both sides. */
function alignedMerges(ranges: readonly MergeRange[], sources: AlignedRows): MergeRange[] {
  const outOf = (side: Int32Array) => {
    const map = new Map<number, number>();
    side.forEach((source, out) => {
      if (source >= 0) map.set(source, out);
    });
    return map;
  };
  const leftOut = outOf(sources.left);
  const rightOut = outOf(sources.right);
  const moved: MergeRange[] = [];
  for (const m of ranges) {
    const start = leftOut.get(m.r);
    if (start === undefined) continue;
    let together = true;
    for (let k = 0; k < m.rs && together; k++) {
      together = leftOut.get(m.r + k) === start + k && rightOut.get(m.r + k) === start + k;
    }
    if (together) moved.push({ ...m, r: start });
  }
  return moved;
}

export function compareWorkbooks(left: WorkbookRecord, right: WorkbookRecord, alignment: AlignmentMode = POSITIONAL): WorkbookDiff {
  const rightByName = new Map<string, SheetRecord>();
  for (const sheet of right.sheets) if (!rightByName.has(sheet.name)) rightByName.set(sheet.name, sheet);
  const leftNames = new Set<string>();
  const sheets: SheetDiff[] = [];
  for (const sheet of left.sheets) {
    if (leftNames.has(sheet.name)) continue;
    leftNames.add(sheet.name);
    const other = rightByName.get(sheet.name);
    sheets.push(other ? pairedSheet(sheet, other, alignment) : oneSidedSheet(sheet, 'left'));
  }
  const rightNames = new Set<string>();
  for (const sheet of right.sheets) {
    if (leftNames.has(sheet.name) || rightNames.has(sheet.name)) continue;
    rightNames.add(sheet.name);
    sheets.push(oneSidedSheet(sheet, 'right'));
  }
  let totalMismatched = 0;
  let totalCells = 0;
  let sheetsWithMergesOnly = 0;
  let sheetsTooLarge = 0;
  for (const sheet of sheets) {
    totalMismatched += sheet.mismatched;
    if (sheet.status === 'too-large') sheetsTooLarge++;
    else totalCells += sheet.numRows * sheet.numCols;
    if (sheet.status === 'different' && sheet.mismatched === 0 && sheet.mergesDiffer) sheetsWithMergesOnly++;
  }
  return { sheets, totalMismatched, totalCells, sheetsWithMergesOnly, sheetsTooLarge, alignment };
}

/** Column index 0 is "A", 25 "Z", 26 "AA" (bijective base 26). */
export function columnLetters(index: number): string {
  let n = index + 1;
  let letters = '';
  while (n > 0) {
    const digit = (n - 1) % 26;
    letters = String.fromCharCode(65 + digit) + letters;
    n = Math.floor((n - 1) / 26);
  }
  return letters;
}

export function cellName(row: number, col: number): string {
  return `${columnLetters(col)}${row + 1}`;
}

const grouped = groupDigits;

export function workbookSummaryText(diff: WorkbookDiff): string {
  const parts: string[] = [];
  if (diff.totalMismatched === 0) {
    if (diff.sheetsWithMergesOnly === 0 && diff.sheetsTooLarge === 0) return '全シート一致';
    parts.push(diff.sheetsWithMergesOnly > 0 ? `セル差分なし(結合範囲は ${diff.sheetsWithMergesOnly} シートで異なる)` : 'セル差分なし');
  } else {
    let text = `${grouped(diff.totalMismatched)} / ${grouped(diff.totalCells)} セル差分`;
    if (diff.sheetsWithMergesOnly > 0) text += ` · 結合範囲差分 ${diff.sheetsWithMergesOnly} シート`;
    parts.push(text);
  }
  if (diff.sheetsTooLarge > 0) parts.push(`${diff.sheetsTooLarge} シートは大きすぎて未比較`);
  return parts.join(' · ');
}
