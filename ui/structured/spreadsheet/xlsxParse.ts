// Workbook bytes to the workbook record text: the signature check, the cell limit and the
// conversion of each sheet. Synchronous and free of the DOM, so it runs in the reader worker
// and in any other worker that has to read a workbook (a folder comparison does).
import { groupDigits } from './numberText';
import { PlainReaderDeclined, readPlainXlsx } from './plainXlsxReader';
import { serialiseWorkbookRecord, type MergeRange, type SheetRecord } from './recordText';
import { readWorkbookSheets, type ReaderSheet } from './workbookReader';
import { MAX_SHEET_CELLS } from './xlsxParseProtocol';

export { MAX_SHEET_CELLS } from './xlsxParseProtocol';
/** Pixels per character of column width, the usual width of a digit in the default font. */
export const PIXELS_PER_WIDTH_CHARACTER = 7;

export const XLSX_SIGNATURE_MESSAGE = 'Excel ファイルの形式を確認できません。破損しているか、拡張子と内容が一致していません。';

export const WORKBOOK_ENCRYPTED_MESSAGE = 'パスワードで保護された Excel ファイルは読み込めません。保護を解除してから比較してください。';
export const WORKBOOK_UNREADABLE_MESSAGE = 'Excel ファイルを解析できませんでした。破損している可能性があります';

/**
 * The reader speaks English; the user is told in Japanese, with the reader's own words
 * kept after the colon for a report.
 */
export function readerFailureMessage(thrown: unknown): string {
  const message = thrown instanceof Error ? thrown.message : String(thrown);
  if (/password|encrypt/i.test(message)) return WORKBOOK_ENCRYPTED_MESSAGE;
  return message ? `${WORKBOOK_UNREADABLE_MESSAGE}: ${message}` : WORKBOOK_UNREADABLE_MESSAGE;
}

export function sheetTooLargeMessage(name: string): string {
  return `シート「${name}」は ${groupDigits(MAX_SHEET_CELLS)} セルを超えるため解析できません。`;
}

const ZIP_SIGNATURE = [0x50, 0x4b];
const COMPOUND_FILE_SIGNATURE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];

function startsWith(bytes: Uint8Array, signature: readonly number[]): boolean {
  return bytes.length >= signature.length && signature.every((b, i) => bytes[i] === b);
}

/** A zip (.xlsx) or compound-file (.xls) signature; anything else is not read at all. */
export function hasWorkbookSignature(bytes: Uint8Array): boolean {
  return startsWith(bytes, ZIP_SIGNATURE) || startsWith(bytes, COMPOUND_FILE_SIGNATURE);
}

function columnWidths(sheet: ReaderSheet): (number | null)[] | undefined {
  return sheet.columns?.map((c) => {
    if (c?.pixels !== undefined) return c.pixels;
    if (c?.characters !== undefined) return Math.round(c.characters * PIXELS_PER_WIDTH_CHARACTER);
    return null;
  });
}

function rowHeights(sheet: ReaderSheet): (number | null)[] | undefined {
  return sheet.rows?.map((r) => {
    if (r?.pixels !== undefined) return r.pixels;
    if (r?.points !== undefined) return Math.round((r.points * 96) / 72);
    return null;
  });
}

function merges(sheet: ReaderSheet): MergeRange[] | undefined {
  if (sheet.merges === undefined || sheet.merges.length === 0) return undefined;
  return sheet.merges.map((m) => ({ r: m.startRow, c: m.startCol, rs: m.endRow - m.startRow + 1, cs: m.endCol - m.startCol + 1 }));
}

function textOf(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

/** Throws the sheet's Japanese message when it is over the cell limit. */
export function sheetRecordOf(sheet: ReaderSheet): SheetRecord {
  const record: SheetRecord = { name: sheet.name, rows: [] };
  const range = sheet.usedRange;
  if (range !== null) {
    const { rows, cols } = range;
    if (rows <= 0 || cols <= 0 || rows > MAX_SHEET_CELLS / cols) throw new Error(sheetTooLargeMessage(sheet.name));
    // The rows the reader made are ours: they become the grid in place rather than being
    // copied, which would hold a second grid of a large sheet in memory.
    const grid = sheet.displayedRows();
    grid.length = Math.min(grid.length, rows);
    for (let r = 0; r < rows; r++) {
      const row = (grid[r] ??= []);
      row.length = Math.min(row.length, cols);
      for (let c = 0; c < cols; c++) row[c] = textOf(row[c]);
    }
    record.rows = grid as string[][];
  }
  const cols = columnWidths(sheet);
  if (cols !== undefined) record.cols = cols;
  const heights = rowHeights(sheet);
  if (heights !== undefined) record.rowHeights = heights;
  const merged = merges(sheet);
  if (merged !== undefined) record.merges = merged;
  return record;
}

/**
 * The workbook record text of a workbook's bytes. Throws with the Japanese message of a bad
 * signature, an encrypted or unreadable file, or an oversized sheet.
 */
export function workbookRecordText(bytes: Uint8Array): string {
  if (!hasWorkbookSignature(bytes)) throw new Error(XLSX_SIGNATURE_MESSAGE);
  let sheets: ReaderSheet[];
  try {
    sheets = readWorkbookSheets(bytes);
  } catch (thrown) {
    throw new Error(readerFailureMessage(thrown), { cause: thrown });
  }
  return serialiseWorkbookRecord(sheets.map(sheetRecordOf));
}

/**
 * The same record text as workbookRecordText, read by the fast reader when the file is a plain
 * .xlsx it fully understands and by the workbook library otherwise, so the text never differs.
 */
export async function workbookRecordTextOf(bytes: Uint8Array): Promise<string> {
  if (!hasWorkbookSignature(bytes)) throw new Error(XLSX_SIGNATURE_MESSAGE);
  if (startsWith(bytes, ZIP_SIGNATURE)) {
    const sheets = await readPlainXlsx(bytes);
    if (sheets !== null) {
      try {
        return serialiseWorkbookRecord(sheets.map(sheetRecordOf));
      } catch (thrown) {
        if (!(thrown instanceof PlainReaderDeclined)) throw thrown;
      }
    }
  }
  return workbookRecordText(bytes);
}
