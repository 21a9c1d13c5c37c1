// What the page and the reader worker share of a workbook read: the worker's kind, its payload
// and the cell limit that both the reader and the comparison enforce.
// Kept apart from the job so that the page can name them without loading the workbook library.
export const XLSX_PARSE_WORKER_KIND = 'xlsx-parse';

export interface XlsxParsePayload {
  buffer: ArrayBuffer;
}

/** Cells per sheet; a larger sheet would exhaust the page's memory once compared and drawn. */
export const MAX_SHEET_CELLS = 500_000;
