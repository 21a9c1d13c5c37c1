// The workbook record: what a loaded workbook becomes, as the compact JSON text that
// the tab holds as the file's content and that the comparison reads back.
// Plain functions over plain data, with no library and no DOM, so that any worker can use them.

export const WORKBOOK_RECORD_VERSION = 2;
export const WORKBOOK_RECORD_PREFIX = '{"v":2,"sheets":';
export const WORKBOOK_RECORD_V1_PREFIX = '{"v":1,"sheets":';

export interface MergeRange {
  /** 0-based, counted from A1 (not from the used range). */
  r: number;
  c: number;
  rs: number;
  cs: number;
}

export interface SheetRecord {
  name: string;
  /** The used range's displayed texts, starting at its top-left cell. */
  rows: string[][];
  /** Column widths in pixels from column A; present only when the sheet declares widths. */
  cols?: (number | null)[];
  /** Row heights in pixels from row 1; present only when the sheet declares heights. */
  rowHeights?: (number | null)[];
  merges?: MergeRange[];
}

export interface WorkbookRecord {
  v: 1 | 2;
  sheets: SheetRecord[];
}

/** Keys in the order the record is written; absent parts stay absent. */
export function serialiseWorkbookRecord(sheets: readonly SheetRecord[]): string {
  const ordered = sheets.map((sheet) => {
    const out: SheetRecord = { name: sheet.name, rows: sheet.rows };
    if (sheet.cols !== undefined) out.cols = sheet.cols;
    if (sheet.rowHeights !== undefined) out.rowHeights = sheet.rowHeights;
    if (sheet.merges !== undefined) out.merges = sheet.merges.map((m) => ({ r: m.r, c: m.c, rs: m.rs, cs: m.cs }));
    return out;
  });
  return JSON.stringify({ v: WORKBOOK_RECORD_VERSION, sheets: ordered });
}

function isSizeList(value: unknown): value is (number | null)[] {
  if (!Array.isArray(value)) return false;
  for (const entry of value) if (entry !== null && typeof entry !== 'number') return false;
  return true;
}

function isMergeList(value: unknown): value is MergeRange[] {
  if (!Array.isArray(value)) return false;
  for (const m of value) {
    if (typeof m !== 'object' || m === null) return false;
    const { r, c, rs, cs } = m as Record<string, unknown>;
    if (typeof r !== 'number' || typeof c !== 'number' || typeof rs !== 'number' || typeof cs !== 'number') return false;
  }
  return true;
}

function isRowList(value: unknown): value is string[][] {
  if (!Array.isArray(value)) return false;
  for (const row of value) {
    if (!Array.isArray(row)) return false;
    for (const cell of row) if (typeof cell !== 'string') return false;
  }
  return true;
}

/**
 * The record a content holds, or null when the content is not one (any other text, a
 * truncated record, a record with a part of the wrong shape). Written by hand rather than
 * with a schema: a large sheet has half a million texts to check.
 */
export function readWorkbookRecord(content: string): WorkbookRecord | null {
  if (!content.startsWith(WORKBOOK_RECORD_PREFIX) && !content.startsWith(WORKBOOK_RECORD_V1_PREFIX)) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(content);
  } catch {
    return null;
  }
  if (typeof parsed !== 'object' || parsed === null) return null;
  const { v, sheets } = parsed as Record<string, unknown>;
  if ((v !== 1 && v !== 2) || !Array.isArray(sheets)) return null;
  for (const sheet of sheets) {
    if (typeof sheet !== 'object' || sheet === null) return null;
    const { name, rows, cols, rowHeights, merges } = sheet as Record<string, unknown>;
    if (typeof name !== 'string' || !isRowList(rows)) return null;
    if (cols !== undefined && !isSizeList(cols)) return null;
    if (rowHeights !== undefined && !isSizeList(rowHeights)) return null;
    if (merges !== undefined && !isMergeList(merges)) return null;
  }
  return { v, sheets: sheets as SheetRecord[] };
}

/** Whether a content looks like a workbook record, judged by its first characters only. */
export function isWorkbookRecordText(content: string): boolean {
  return content.startsWith(WORKBOOK_RECORD_PREFIX) || content.startsWith(WORKBOOK_RECORD_V1_PREFIX);
}
