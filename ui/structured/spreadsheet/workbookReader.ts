// The one place that knows the workbook library: everything else sees plain sheets.
// Swapping the reader means rewriting this file only.
import { read, utils, type WorkSheet } from '@e965/xlsx';

export interface ReaderColumn {
  /** Width in pixels when the reader gives one. */
  pixels?: number;
  /** Width in characters. */
  characters?: number;
}

export interface ReaderRow {
  pixels?: number;
  points?: number;
}

export interface ReaderMerge {
  /** 0-based sheet coordinates of the top-left and bottom-right cells, counted from A1. */
  startRow: number;
  startCol: number;
  endRow: number;
  endCol: number;
}

export interface ReaderSheet {
  name: string;
  /** Size of the used range; null when the sheet has none. */
  usedRange: { rows: number; cols: number } | null;
  /** The used range as rows of displayed texts; only called once the size has been accepted. */
  displayedRows(): unknown[][];
  /** Declared column widths from column A; undefined when the sheet declares none. */
  columns: (ReaderColumn | null)[] | undefined;
  rows: (ReaderRow | null)[] | undefined;
  merges: ReaderMerge[] | undefined;
}

function finiteOrUndefined(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

function sheetOf(name: string, sheet: WorkSheet | undefined): ReaderSheet {
  const ref = sheet?.['!ref'];
  let usedRange: ReaderSheet['usedRange'] = null;
  if (typeof ref === 'string' && ref !== '') {
    const range = utils.decode_range(ref);
    usedRange = { rows: range.e.r - range.s.r + 1, cols: range.e.c - range.s.c + 1 };
  }
  const cols = sheet?.['!cols'];
  const rows = sheet?.['!rows'];
  const merges = sheet?.['!merges'];
  return {
    name,
    usedRange,
    // Dense sheets keep their cells in one array of rows; the conversion reads them in place.
    displayedRows: () =>
      sheet === undefined ? [] : (utils.sheet_to_json(sheet, { header: 1, defval: '', raw: false, blankrows: true }) as unknown[][]),
    columns: Array.isArray(cols)
      ? Array.from(cols, (c) => (c ? { pixels: finiteOrUndefined(c.wpx), characters: finiteOrUndefined(c.wch) } : null))
      : undefined,
    rows: Array.isArray(rows)
      ? Array.from(rows, (r) => (r ? { pixels: finiteOrUndefined(r.hpx), points: finiteOrUndefined(r.hpt) } : null))
      : undefined,
    merges: Array.isArray(merges)
      ? merges.map((m) => ({ startRow: m.s.r, startCol: m.s.c, endRow: m.e.r, endCol: m.e.c }))
      : undefined,
  };
}

/**
 * The library keeps sheets in a plain object keyed by name, so a sheet named "__proto__"
 * lands in that object's prototype slot instead of an own property.
 */
function sheetNamed(sheets: Record<string, WorkSheet>, name: string): WorkSheet | undefined {
  if (Object.prototype.hasOwnProperty.call(sheets, name)) return sheets[name];
  if (name === '__proto__') {
    const slot: unknown = Object.getPrototypeOf(sheets);
    if (slot !== Object.prototype && slot !== null && typeof slot === 'object') return slot as WorkSheet;
  }
  return undefined;
}

/** Reads a zip-based or compound-file workbook; the library's own errors pass through. */
export function readWorkbookSheets(bytes: Uint8Array): ReaderSheet[] {
  // Styles carry the widths and heights; dense mode keeps a large sheet's cells in plain arrays.
  // Formulas and rich-text HTML are not kept, so the reader need not build them for every cell.
  const workbook = read(bytes, { type: 'array', cellStyles: true, dense: true, cellFormula: false, cellHTML: false });
  return workbook.SheetNames.map((name) => sheetOf(name, sheetNamed(workbook.Sheets, name)));
}
