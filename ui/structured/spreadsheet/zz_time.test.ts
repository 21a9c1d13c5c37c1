import { it } from 'vitest';
import { utils, write } from '@e965/xlsx';
import { generateRows } from './bench/generate';
import { readPlainXlsx } from './plainXlsxReader';
import { zipEntries, entryBytes } from './zipParts';
import { sheetRecordOf } from './xlsxParse';
import { serialiseWorkbookRecord } from './recordText';
it('time', async () => {
  const rows = generateRows(14670, 20);
  const cells = rows.map((row, r) => row.map((v, c) => (r > 0 && c % 4 === 1 ? Number(v.replace(/\D+$/, '')) : v)));
  const book = utils.book_new(); utils.book_append_sheet(book, utils.aoa_to_sheet(cells), 'データ');
  const bytes = new Uint8Array(write(book, { type: 'array', bookType: 'xlsx', compression: true }) as ArrayBuffer);
  for (let k = 0; k < 4; k++) {
    let t = performance.now();
    const e = zipEntries(bytes)!; const raw = await entryBytes(bytes, e.get('xl/worksheets/sheet1.xml')!);
    const t1 = performance.now() - t; t = performance.now();
    const s = new TextDecoder('utf-8', { fatal: true }).decode(raw!);
    const t2 = performance.now() - t; t = performance.now();
    const sheets = (await readPlainXlsx(bytes))!;
    const t3 = performance.now() - t; t = performance.now();
    const recs = sheets.map(sheetRecordOf);
    const t4 = performance.now() - t; t = performance.now();
    const text = serialiseWorkbookRecord(recs);
    const t5 = performance.now() - t;
    console.log(`inflate ${t1.toFixed(0)} decode ${t2.toFixed(0)} read+scan ${t3.toFixed(0)} grid ${t4.toFixed(0)} json ${t5.toFixed(0)} len ${s.length} ${text.length}`);
  }
}, 120000);
