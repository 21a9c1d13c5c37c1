import { describe, expect, it } from 'vitest';
import { createWorkerLoop } from '../../diff_engine/workerLoop';
import type { WorkerResponse } from '../../diff_engine/workerProtocol';
import {
  cellAt,
  columnLetters,
  compareWorkbooks,
  mergeLayoutOf,
  sheetRows,
  workbookSummaryText,
  type AlignmentMode,
  type WorkbookDiff,
} from './excelDiff';
import { EXCEL_PAYLOAD_INVALID_MESSAGE, EXCEL_PAYLOAD_NOT_OBJECT_MESSAGE, excelDiffWorkerConfig, transferablesOf } from './excelDiffJob';
import { readWorkbookRecord, serialiseWorkbookRecord, type SheetRecord, type WorkbookRecord } from './recordText';

const book = (...sheets: SheetRecord[]): WorkbookRecord => ({ v: 2, sheets });
const sheet = (name: string, rows: string[][], extra: Partial<SheetRecord> = {}): SheetRecord => ({ name, rows, ...extra });
const statuses = (diff: WorkbookDiff, index = 0) => sheetRows(diff.sheets[index]).map((row) => row.map((c) => c.status[0]).join(''));
const filled = (rows: number, cols: number, text = 'x') => Array.from({ length: rows }, () => Array.from({ length: cols }, () => text));

describe('positional comparison', () => {
  it.each([
    {
      why: 'empty → x is added, x → empty removed, 1 → 1.0 modified, case counts',
      left: [['', 'x', '1', 'a']],
      right: [['x', '', '1.0', 'A']],
      expected: ['armm'],
    },
    {
      why: 'one row inserted at the top shifts every following row to modified',
      left: [['a'], ['b'], ['c']],
      right: [['new'], ['a'], ['b'], ['c']],
      expected: ['m', 'm', 'm', 'a'],
    },
    {
      why: 'rows of different lengths compare over the wider rectangle',
      left: [['a', 'b'], ['c']],
      right: [['a'], ['c', 'd']],
      expected: ['sr', 'sa'],
    },
  ])('$why', ({ left, right, expected }) => {
    const diff = compareWorkbooks(book(sheet('S', left)), book(sheet('S', right)));
    expect(statuses(diff)).toEqual(expected);
    expect(diff.sheets[0].status).toBe('different');
  });

  it('pairs sheets by exact name: left order first, then the right-only names', () => {
    const diff = compareWorkbooks(
      book(sheet('Data', [['1']]), sheet('共通', [['a']])),
      book(sheet('data', [['1']]), sheet('共通', [['a']]), sheet('新規', [['b']])),
    );
    expect(diff.sheets.map((s) => [s.name, s.status])).toEqual([
      ['Data', 'left-only'],
      ['共通', 'same'],
      ['data', 'right-only'],
      ['新規', 'right-only'],
    ]);
  });

  it('counts a one-sided 3 × 3 sheet with 4 filled cells as 4 differences over 9 cells', () => {
    const left = sheet('L', [['a', '', 'b'], ['', 'c'], ['', '', 'd']], { cols: [10, 20, 30, 40], rowHeights: [5] });
    const diff = compareWorkbooks(book(left), book());
    const [only] = diff.sheets;
    expect([only.status, only.mismatched, only.numRows, only.numCols]).toEqual(['left-only', 4, 3, 3]);
    expect([diff.totalMismatched, diff.totalCells]).toEqual([4, 9]);
    expect(cellAt(only, 0, 2)).toEqual({ left: 'b', right: '', status: 'removed' });
    // Widths and heights are cut or padded to the grid.
    expect(only.cols).toEqual([10, 20, 30]);
    expect(only.rowHeights).toEqual([5, null, null]);
  });

  it('marks a pair over 500,000 cells too large, compares nothing and adds nothing to the totals', () => {
    const diff = compareWorkbooks(book(sheet('Big', filled(1000, 500)), sheet('S', [['a']])), book(sheet('Big', filled(1001, 500)), sheet('S', [['b']])));
    const [big] = diff.sheets;
    expect([big.status, big.numRows, big.numCols, big.mismatched, big.cells]).toEqual(['too-large', 1001, 500, 0, null]);
    expect([diff.totalMismatched, diff.totalCells, diff.sheetsTooLarge]).toEqual([1, 1, 1]);
    expect(workbookSummaryText(diff)).toBe('1 / 1 セル差分 · 1 シートは大きすぎて未比較');
  });

  it('a merged range more on the right: different with no cell changes, drawn unmerged', () => {
    const merge = { r: 0, c: 0, rs: 1, cs: 2 };
    const rows = [['a', ''], ['b', 'c']];
    const diff = compareWorkbooks(book(sheet('S', rows, { merges: [] })), book(sheet('S', rows, { merges: [merge] })));
    const [s] = diff.sheets;
    expect([s.status, s.mismatched, s.mergesDiffer, s.merges.mergeHeads.size]).toEqual(['different', 0, true, 0]);
    expect(workbookSummaryText(diff)).toBe('セル差分なし(結合範囲は 1 シートで異なる)');
    const both = compareWorkbooks(book(sheet('S', rows, { merges: [merge] })), book(sheet('S', rows, { merges: [merge] })));
    expect(both.sheets[0].status).toBe('same');
    expect([...both.sheets[0].merges.mergeHeads]).toEqual([['0,0', { rs: 1, cs: 2 }]]);
    expect([...both.sheets[0].merges.covered]).toEqual(['0,1']);
  });

  it('takes the wider of two widths and heights, null only where neither side gives one', () => {
    const diff = compareWorkbooks(
      book(sheet('S', [['a', 'b', 'c']], { cols: [10, null, 30], rowHeights: [null] })),
      book(sheet('S', [['a', 'b', 'c']], { cols: [20, null] })),
    );
    expect(diff.sheets[0].cols).toEqual([20, null, 30]);
    expect(diff.sheets[0].rowHeights).toEqual([null]);
  });

  it.each([
    { why: 'all equal', left: [['a']], right: [['a']], text: '全シート一致' },
    { why: 'grouped totals', left: filled(100, 20, 'a'), right: filled(100, 20, 'b'), text: '2,000 / 2,000 セル差分' },
  ])('summary: $why', ({ left, right, text }) => {
    expect(workbookSummaryText(compareWorkbooks(book(sheet('S', left)), book(sheet('S', right))))).toBe(text);
  });

  it('clips a crafted merge of billions of cells to the grid', () => {
    const layout = mergeLayoutOf([{ r: 0, c: 0, rs: 1_048_576, cs: 16_384 }, { r: 5, c: 5, rs: 2, cs: 2 }], 3, 2);
    expect([...layout.mergeHeads]).toEqual([['0,0', { rs: 3, cs: 2 }]]);
    expect(layout.covered.size).toBe(5);
  });
});

describe('cell texts as the grid reads them back', () => {
  const long = '長'.repeat(5000) + 'x'.repeat(4097);
  it.each([
    { why: 'empty cells between filled ones', left: [['', 'a', '']], right: [['b', '', '']] },
    { why: 'surrogate pairs and a lone surrogate', left: [['😀a', '\ud800', 'x']], right: [['😀b', '\udc00z', 'x']] },
    { why: 'a cell longer than one decoding chunk', left: [[long, 'a']], right: [['a', long + '!']] },
    { why: 'rows of uneven width', left: [['a'], ['b', 'c', 'd']], right: [['e', 'f'], []] },
  ])('$why, positional and aligned, after moving to the page', ({ left, right }) => {
    const modes: AlignmentMode[] = [{ mode: 'positional' }, { mode: 'rows', keyColumn: null }];
    for (const mode of modes) {
      const diff = compareWorkbooks(book(sheet('S', left)), book(sheet('S', right)), mode);
      const moved = structuredClone(diff, { transfer: transferablesOf(diff) });
      const texts = (d: WorkbookDiff) => sheetRows(d.sheets[0]).map((row) => row.map((c) => [c.left, c.right]));
      const sources = moved.sheets[0].rowSources;
      const expected = Array.from({ length: moved.sheets[0].numRows }, (_, r) => {
        const l = sources ? left[sources.left[r]] : left[r];
        const rr = sources ? right[sources.right[r]] : right[r];
        return Array.from({ length: moved.sheets[0].numCols }, (_, c) => [l?.[c] ?? '', rr?.[c] ?? '']);
      });
      expect(texts(moved)).toEqual(expected);
    }
  });

  it('keeps each side of a one-sided sheet to its own side', () => {
    const diff = compareWorkbooks(book(), book(sheet('R', [['a', 'b'], ['c']])));
    expect(sheetRows(diff.sheets[0]).map((row) => row.map((c) => `${c.left}|${c.right}`))).toEqual([
      ['|a', '|b'],
      ['|c', '|'],
    ]);
  });
});

describe('rows aligned by content', () => {
  const rows: AlignmentMode = { mode: 'rows', keyColumn: null };
  it.each([
    {
      why: 'an inserted row is one added row, the rest stays the same',
      left: [['a', '1'], ['b', '2'], ['c', '3']],
      right: [['new', '0'], ['a', '1'], ['b', '2'], ['c', '3']],
      expected: ['aa', 'ss', 'ss', 'ss'],
      sources: [[-1, 0], [0, 1], [1, 2], [2, 3]],
    },
    {
      why: 'a deleted row is one removed row; an edited row between matches stays one modified row',
      left: [['a', '1'], ['gone', '9'], ['b', '2'], ['c', '3']],
      right: [['a', '1'], ['b', '20'], ['c', '3']],
      expected: ['ss', 'rr', 'sm', 'ss'],
      sources: [[0, 0], [1, -1], [2, 1], [3, 2]],
    },
    {
      why: 'trailing empty cells do not keep rows apart',
      left: [['a', ''], ['b', '']],
      right: [['x'], ['a'], ['b']],
      expected: ['as', 'ss', 'ss'],
      sources: [[-1, 0], [0, 1], [1, 2]],
    },
  ])('$why', ({ left, right, expected, sources }) => {
    const diff = compareWorkbooks(book(sheet('S', left)), book(sheet('S', right)), rows);
    expect(statuses(diff)).toEqual(expected);
    const s = diff.sheets[0].rowSources;
    expect(Array.from(s?.left ?? []).map((l, i) => [l, s?.right[i]])).toEqual(sources);
  });

  it('with a key column, a row whose key matches is compared cell by cell even when moved apart by insertions', () => {
    const left = [['id', 'name'], ['1', 'あ'], ['2', 'い'], ['3', 'う']];
    const right = [['id', 'name'], ['0', '新'], ['1', 'あ'], ['2', 'イ'], ['3', 'う']];
    const keyed = compareWorkbooks(book(sheet('S', left)), book(sheet('S', right)), { mode: 'rows', keyColumn: 0 });
    expect(statuses(keyed)).toEqual(['ss', 'aa', 'ss', 'sm', 'ss']);
    expect(keyed.totalMismatched).toBe(3);
    // A changed key is another record: removed and added, never paired.
    const rekeyed = compareWorkbooks(book(sheet('S', [['1', 'a'], ['2', 'b']])), book(sheet('S', [['1', 'a'], ['9', 'b']])), { mode: 'rows', keyColumn: 0 });
    expect(statuses(rekeyed)).toEqual(['ss', 'rr', 'aa']);
  });

  it('aligns two large sheets that share no row within the bound, without giving up on the anchors', () => {
    const left = Array.from({ length: 6000 }, (_, i) => [`L${i}`, String(i % 7)]);
    const right = left.map((row, i) => (i % 2 === 0 ? [`R${i}`, row[1]] : row));
    const diff = compareWorkbooks(book(sheet('S', left)), book(sheet('S', right)), rows);
    // Every other row changed in place: rows pair up in order, each with one modified cell.
    expect(diff.sheets[0].numRows).toBe(6000);
    expect(diff.totalMismatched).toBe(3000);
  });
});

describe('excel-diff job on the worker loop', () => {
  async function run(payload: unknown) {
    const posted: WorkerResponse[] = [];
    const loop = createWorkerLoop(excelDiffWorkerConfig, (response) => posted.push(response));
    loop.handleMessage({ protocolVersion: 1, jobId: 'j', requestId: 1, kind: 'start', payload });
    while (loop.isBusy() || posted.length === 0) await new Promise((r) => setTimeout(r, 1));
    return posted;
  }
  const record = serialiseWorkbookRecord([sheet('S', [['a']])]);

  it('reports the four steps and the result', async () => {
    const posted = await run({ leftContent: record, rightContent: serialiseWorkbookRecord([sheet('S', [['b']])]) });
    expect(posted.filter((p) => p.kind === 'progress').map((p) => p.kind === 'progress' && [p.progress.percent, p.progress.stage, p.progress.message])).toEqual([
      [0, 'parsingLeftWorkbook', '左のExcelデータを解析しています'],
      [25, 'parsingRightWorkbook', '右のExcelデータを解析しています'],
      [50, 'comparingWorkbookCells', 'Excelのセル差分を計算しています'],
      [99, 'excelDiffComplete', null],
    ]);
    expect(posted.at(-1)).toMatchObject({ kind: 'result', result: { totalMismatched: 1, totalCells: 1 } });
  });

  it.each([
    { why: 'a CSV text', content: 'a,b\n1,2\n' },
    { why: 'a truncated record', content: record.slice(0, -3) },
    { why: 'a cell that is not a text', content: '{"v":2,"sheets":[{"name":"S","rows":[[1]]}]}' },
    { why: 'merges of the wrong shape', content: '{"v":2,"sheets":[{"name":"S","rows":[],"merges":[{"r":"0"}]}]}' },
  ])('answers null, not an error, for $why after the second step', async ({ content }) => {
    const posted = await run({ leftContent: record, rightContent: content });
    expect(posted.filter((p) => p.kind === 'progress')).toHaveLength(2);
    expect(posted.at(-1)).toMatchObject({ kind: 'result', result: null });
  });

  it.each([
    { payload: 'text', message: EXCEL_PAYLOAD_NOT_OBJECT_MESSAGE },
    { payload: { leftContent: 'x', rightContent: 3 }, message: EXCEL_PAYLOAD_INVALID_MESSAGE },
    { payload: { leftContent: 'x', rightContent: 'y', alignment: { mode: 'rows', keyColumn: -1 } }, message: EXCEL_PAYLOAD_INVALID_MESSAGE },
  ])('refuses the payload $payload', async ({ payload, message }) => {
    const posted = await run(payload);
    expect(posted.at(-1)).toMatchObject({ kind: 'error', error: { code: 'WORKER_PAYLOAD_INVALID', category: 'input', message } });
  });
});

describe('records and names', () => {
  it('reads back what it writes, and version 1 records with names and rows only', () => {
    const sheets = [sheet('S', [['a', '']], { cols: [null, 70], rowHeights: [20], merges: [{ r: 0, c: 0, rs: 1, cs: 2 }] })];
    const text = serialiseWorkbookRecord(sheets);
    expect(text).toBe('{"v":2,"sheets":[{"name":"S","rows":[["a",""]],"cols":[null,70],"rowHeights":[20],"merges":[{"r":0,"c":0,"rs":1,"cs":2}]}]}');
    expect(readWorkbookRecord(text)?.sheets).toEqual(sheets);
    expect(readWorkbookRecord('{"v":1,"sheets":[{"name":"S","rows":[["x"]]}]}')?.v).toBe(1);
    expect(readWorkbookRecord('{"v":3,"sheets":[]}')).toBeNull();
    expect(readWorkbookRecord(' {"v":2,"sheets":[]}')).toBeNull();
  });

  it.each([
    [0, 'A'],
    [25, 'Z'],
    [26, 'AA'],
    [701, 'ZZ'],
    [702, 'AAA'],
  ])('column %i is %s', (index, letters) => {
    expect(columnLetters(index)).toBe(letters);
  });
});
