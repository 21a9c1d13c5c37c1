// Workbooks written by the test with the same library the reader uses.
import { CFB, utils, write, type WorkSheet } from '@e965/xlsx';

export interface SheetSpec {
  name: string;
  sheet: WorkSheet;
}

export function sheetFrom(rows: unknown[][], origin?: string): WorkSheet {
  return origin ? utils.sheet_add_aoa(utils.aoa_to_sheet([]), rows, { origin }) : utils.aoa_to_sheet(rows);
}

export interface WorkbookOptions {
  /** Dates counted from 1904, as workbooks made on old Macs are. */
  date1904?: boolean;
  /** Texts in the shared string table rather than in the cells. */
  sharedStrings?: boolean;
}

export function workbookBytes(sheets: SheetSpec[], bookType: 'xlsx' | 'xls' = 'xlsx', options: WorkbookOptions = {}): Uint8Array {
  const workbook = utils.book_new();
  for (const { name, sheet } of sheets) utils.book_append_sheet(workbook, sheet, name);
  if (options.date1904) workbook.Workbook = { ...workbook.Workbook, WBProps: { date1904: true } };
  return new Uint8Array(write(workbook, { type: 'array', bookType, cellStyles: true, bookSST: options.sharedStrings === true }) as ArrayBuffer);
}

/** A sheet of `rows` × `cols` numbers, dense enough to need every cell. */
export function gridSheet(rows: number, cols: number, cell: (r: number, c: number) => unknown = (r, c) => r * cols + c): WorkSheet {
  return utils.aoa_to_sheet(Array.from({ length: rows }, (_, r) => Array.from({ length: cols }, (_, c) => cell(r, c))));
}

export function decodeRange(ref: string) {
  return utils.decode_range(ref);
}

/** Rewrites one part of a zip-based workbook, as a crafted file would differ from a written one. */
export function rewritePart(bytes: Uint8Array, path: string, rewrite: (xml: string) => string): Uint8Array {
  const zip = CFB.read(bytes, { type: 'array' });
  const index = zip.FullPaths.indexOf(`Root Entry/${path}`);
  if (index < 0) throw new Error(`no part ${path}`);
  const entry = zip.FileIndex[index];
  entry.content = new TextEncoder().encode(rewrite(new TextDecoder().decode(entry.content)));
  entry.size = entry.content.length;
  return new Uint8Array(CFB.write(zip, { fileType: 'zip', type: 'array' }) as ArrayBuffer);
}
