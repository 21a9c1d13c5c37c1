import { describe, expect, it } from 'vitest';
import { createWorkerLoop } from '../../diff_engine/workerLoop';
import type { WorkerResponse } from '../../diff_engine/workerProtocol';
import { cellName } from './excelDiff';
import { readWorkbookRecord } from './recordText';
import { decodeRange, gridSheet, sheetFrom, workbookBytes } from './testWorkbooks';
import { CFB } from '@e965/xlsx';
import { hasWorkbookSignature, WORKBOOK_ENCRYPTED_MESSAGE, WORKBOOK_UNREADABLE_MESSAGE, workbookRecordText, XLSX_SIGNATURE_MESSAGE } from './xlsxParse';
import { XLSX_PARSE_PAYLOAD_MESSAGE, xlsxParseWorkerConfig } from './xlsxParseJob';

function recordOf(bytes: Uint8Array) {
  const text = workbookRecordText(bytes);
  const record = readWorkbookRecord(text);
  if (record === null) throw new Error('not a record: ' + text.slice(0, 80));
  return { text, record };
}

describe('workbook record of a workbook', () => {
  it('keeps displayed texts, formula results, widths, heights and merges, starting at the used range', () => {
    const sheet = sheetFrom(
      [
        ['見出し', null, 'x'],
        [45306, 0.25, true],
        [{ t: 'n', v: 3, f: '1+2' }, { t: 'e', v: 7, w: '#DIV/0!', f: '1/0' }, 'テキスト '],
      ],
      'B3',
    );
    sheet['!ref'] = 'B3:D5';
    sheet['B4'].z = 'yyyy-mm-dd';
    sheet['C4'].z = '0%';
    sheet['!cols'] = [{ wch: 10 }, { wpx: 50 }, undefined as never, { wch: 3.5 }];
    sheet['!rows'] = [undefined as never, undefined as never, { hpx: 40 }];
    sheet['!merges'] = [decodeRange('B3:C3')];
    const { text, record } = recordOf(workbookBytes([{ name: '売上', sheet }, { name: '空', sheet: sheetFrom([]) }]));
    expect(text.startsWith('{"v":2,"sheets":[{"name":"売上","rows":')).toBe(true);
    const [sales, empty] = record.sheets;
    expect(sales.rows).toEqual([
      ['見出し', '', 'x'],
      ['2024-01-15', '25%', 'TRUE'],
      ['3', '', 'テキスト '],
    ]);
    // Widths count from column A even though the grid starts at B; characters become 7 px each.
    expect(sales.cols?.slice(0, 2)).toEqual([65, 50]);
    expect(sales.cols?.[2]).toBeNull();
    expect(sales.merges).toEqual([{ r: 2, c: 1, rs: 1, cs: 2 }]);
    // Heights count from row 1: rows 1 and 2 declare none.
    expect(sales.rowHeights?.slice(0, 3)).toEqual([null, null, 40]);
    expect(empty).toEqual({ name: '空', rows: [] });
  });

  it('reads the compound-file format (.xls) to the same texts', () => {
    const sheet = gridSheet(3, 2, (r, c) => (c === 0 ? `行${r}` : r * 1.5));
    const xlsx = recordOf(workbookBytes([{ name: 'S', sheet }], 'xlsx')).record;
    const xls = recordOf(workbookBytes([{ name: 'S', sheet }], 'xls')).record;
    expect(xls.sheets[0].rows).toEqual(xlsx.sheets[0].rows);
    expect(xls.sheets[0].rows[1]).toEqual(['行1', '1.5']);
  });

  it.each([
    { rows: 1000, cols: 500, refused: false },
    { rows: 1000, cols: 501, refused: true },
  ])('a sheet of $rows × $cols cells: refused=$refused, naming the sheet', ({ rows, cols, refused }) => {
    // Two filled corners are enough: the limit is on the used range, blank cells included.
    const big = sheetFrom([['左上']]);
    big[cellName(rows - 1, cols - 1)] = { t: 's', v: '右下' };
    big['!ref'] = `A1:${cellName(rows - 1, cols - 1)}`;
    const bytes = workbookBytes([{ name: '小さい', sheet: gridSheet(2, 2) }, { name: '大きい表', sheet: big }]);
    if (refused) expect(() => workbookRecordText(bytes)).toThrow('シート「大きい表」は 500,000 セルを超えるため解析できません。');
    else expect(recordOf(bytes).record.sheets[1].rows).toHaveLength(rows);
  });

  it('refuses a text file by its signature before the reader sees it; a corrupt zip and an encrypted file get their own messages', () => {
    const text = new TextEncoder().encode('a,b,c\n1,2,3\n');
    expect(hasWorkbookSignature(text)).toBe(false);
    expect(() => workbookRecordText(text)).toThrow(XLSX_SIGNATURE_MESSAGE);
    const zip = workbookBytes([{ name: 'S', sheet: gridSheet(2, 2) }]);
    const truncated = zip.slice(0, Math.floor(zip.length / 2));
    expect(() => workbookRecordText(truncated)).toThrow(`${WORKBOOK_UNREADABLE_MESSAGE}: `);
    // An encrypted workbook is a compound file holding the encrypted package.
    const encrypted = CFB.utils.cfb_new();
    CFB.utils.cfb_add(encrypted, '/EncryptionInfo', new Uint8Array([4, 0, 4, 0, 0x40, 0, 0, 0]));
    CFB.utils.cfb_add(encrypted, '/EncryptedPackage', new Uint8Array(64));
    expect(() => workbookRecordText(new Uint8Array(CFB.write(encrypted, { type: 'array' }) as ArrayBuffer))).toThrow(WORKBOOK_ENCRYPTED_MESSAGE);
  });

  it('reads a workbook of 200 sheets in order', () => {
    const sheets = Array.from({ length: 200 }, (_, i) => ({ name: `S${i + 1}`, sheet: gridSheet(1, 1, () => i) }));
    const { record } = recordOf(workbookBytes(sheets));
    expect(record.sheets.map((s) => s.name)).toEqual(sheets.map((s) => s.name));
    expect(record.sheets[199].rows).toEqual([['199']]);
  });
});

describe('xlsx-parse job on the worker loop', () => {
  function run(payload: unknown) {
    const posted: WorkerResponse[] = [];
    let froze = 0;
    const loop = createWorkerLoop(
      xlsxParseWorkerConfig(() => froze++),
      (response) => posted.push(response),
    );
    loop.handleMessage({ protocolVersion: 1, jobId: 'j', requestId: 1, kind: 'start', payload });
    return new Promise<{ posted: WorkerResponse[]; froze: number }>((done) => {
      const wait = () => (loop.isBusy() ? setTimeout(wait, 1) : done({ posted, froze }));
      setTimeout(wait, 1);
    });
  }

  it('answers the record text after freezing, and every failure with the reader’s error code', async () => {
    const bytes = workbookBytes([{ name: 'S', sheet: gridSheet(1, 2) }]);
    const ok = await run({ buffer: bytes.buffer });
    expect(ok.froze).toBe(1);
    expect(ok.posted.at(-1)).toMatchObject({ kind: 'result', result: '{"v":2,"sheets":[{"name":"S","rows":[["0","1"]]}]}' });

    const bad = await run({ buffer: new TextEncoder().encode('plain text').buffer });
    expect(bad.posted.at(-1)).toMatchObject({
      kind: 'error',
      error: {
        code: 'XLSX_PARSE_FAILED',
        category: 'engine',
        pipelineStage: 'decode',
        retryable: false,
        message: XLSX_SIGNATURE_MESSAGE,
        details: { operation: 'xlsxParse' },
      },
    });

    const missing = await run({ bytes: [1, 2] });
    expect(missing.posted.at(-1)).toMatchObject({ kind: 'error', error: { code: 'WORKER_PAYLOAD_INVALID', message: XLSX_PARSE_PAYLOAD_MESSAGE } });
    expect(missing.froze).toBe(0);
  });
});
