// The fast reader against the workbook library on the same bytes: every record must be equal
// to the text, and files it does not fully understand must go to the library.
import { read, utils, type CellObject, type WorkSheet } from '@e965/xlsx';
import { describe, expect, it } from 'vitest';
import { generateRows } from './bench/generate';
import { cellName } from './excelDiff';
import { PlainReaderDeclined, readPlainXlsx, WidthScale } from './plainXlsxReader';
import { serialiseWorkbookRecord } from './recordText';
import { decodeRange, gridSheet, rewritePart, sheetFrom, workbookBytes, type SheetSpec, type WorkbookOptions } from './testWorkbooks';
import { sheetRecordOf, workbookRecordText, workbookRecordTextOf } from './xlsxParse';

/**
 * The library estimates the width of a character from the first column width it reads and keeps
 * the estimate for every later read in the process. A width that leads to the default estimate
 * from any earlier one puts it back, as in the reader worker, which reads one workbook only.
 */
const RESET_WIDTH = (() => {
  const scale = new WidthScale();
  for (let w = 1; w < 40; w += 1 / 256) {
    let fromAny = true;
    for (let start = 1; start <= 15 && fromAny; start++) {
      scale.mdw = start;
      scale.estimate(w);
      fromAny = scale.mdw === 6;
    }
    if (fromAny) return w;
  }
  throw new Error('no width resets the estimate');
})();

function libraryRecord(bytes: Uint8Array): string {
  const reset = utils.aoa_to_sheet([[1]]);
  reset['!cols'] = [{ width: RESET_WIDTH }];
  const book = utils.book_new();
  utils.book_append_sheet(book, reset, 'r');
  const resetBytes = workbookBytes([{ name: 'r', sheet: reset }]);
  read(resetBytes, { type: 'array', cellStyles: true });
  return workbookRecordText(bytes);
}

async function fastRecord(bytes: Uint8Array): Promise<string> {
  const sheets = await readPlainXlsx(bytes);
  if (sheets === null) throw new Error('the fast reader declined the file');
  return serialiseWorkbookRecord(sheets.map(sheetRecordOf));
}

async function expectSameRecord(bytes: Uint8Array) {
  const fast = await fastRecord(bytes);
  expect(fast).toBe(libraryRecord(bytes));
  return JSON.parse(fast) as { sheets: { name: string; rows: string[][] }[] };
}

function cell(v: unknown, z?: string): CellObject {
  const t = typeof v === 'number' ? 'n' : typeof v === 'boolean' ? 'b' : 's';
  return (z === undefined ? { t, v } : { t, v, z }) as CellObject;
}

/** One row per number format, each applied to a set of values. */
function formatsSheet(): WorkSheet {
  const formats = [
    '0.00', '#,##0', '#,##0.00', '0%', '0.00%', '0.00E+00', '# ?/?', 'yyyy-mm-dd', 'm/d/yy h:mm', 'h:mm:ss AM/PM',
    '[h]:mm:ss', 'dddd, mmmm d, yyyy', 'yyyy"年"m"月"d"日"', '"¥"#,##0;[Red]-"¥"#,##0', '0.0;(0.0);"zero";"text:"@', '@', '000000',
    '[$-411]ggge"年"m"月"d"日"', 'mm:ss.0',
  ];
  const values = [0, 1, -1, 0.5, 45306, 45306.75, 1234567.891, -0.001, 1e-10, 60, 2958465];
  return utils.aoa_to_sheet(formats.map((z) => [z, ...values.map((v) => cell(v, z)), cell('文字', z), cell(true, z)]));
}

function typesSheet(): WorkSheet {
  const sheet = sheetFrom([
    ['整数', 42, -7, 0, 2147483648, 1e21],
    ['小数', 0.1 + 0.2, 1 / 3, -123.456, 1e-7, 123456789012.5],
    ['真偽', true, false],
    ['文字', ' 前後の空白 ', 'a & b < c > "d" \'e\'', '改行\nあり', '絵文字😀', '_x0041_ は文字どおり'],
    ['空', '', null, undefined],
  ]);
  sheet['B6'] = { t: 'n', v: 3, f: '1+2' } as CellObject;
  sheet['C6'] = { t: 'e', v: 7, w: '#DIV/0!', f: '1/0' } as CellObject;
  sheet['D6'] = { t: 'e', v: 42, w: '#N/A' } as CellObject;
  sheet['E6'] = { t: 's', v: '式の結果', f: '"式の"&"結果"' } as CellObject;
  sheet['F6'] = { t: 'b', v: true, f: 'TRUE()' } as CellObject;
  sheet['!ref'] = 'A1:F6';
  return sheet;
}

function layoutSheet(): WorkSheet {
  const sheet = sheetFrom(
    [
      ['左上', null, '右'],
      [null, null, null],
      [1, 2, 3],
    ],
    'C4',
  );
  sheet['!ref'] = 'C4:F8';
  sheet['!cols'] = [{ wch: 10 }, { wpx: 50 }, undefined as never, { wch: 3.5 }, { width: 20 }, { hidden: true }];
  sheet['!rows'] = [undefined as never, { hpx: 40 }, { hpt: 15.75 }, { hidden: true }, { hpt: 30 }];
  sheet['!merges'] = [decodeRange('C4:D4'), decodeRange('E5:F7'), decodeRange('A1:A2')];
  return sheet;
}

function seeded(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const PIECES = ['東京', 'a', ' ', '&', '&lt;', '<', '>', '"', "'", '\n', 'x_y', '😀', '0', '-', 'TRUE', '=1+1', '%', 'ｶﾅ'];
const RANDOM_FORMATS = [undefined, '0', '0.00', '#,##0.00', '0%', '0.00E+00', '# ??/??', 'yyyy/m/d', 'h:mm:ss', 'yyyy-mm-dd hh:mm', '@', '"pre"0.0"post"', '[<1000]0;#,##0,"K"', '0.0;-0.0;"-"'];

/** Cells of random types, magnitudes and formats, the same for every run. */
function randomSheet(seed: number, rows = 120, cols = 12): WorkSheet {
  const next = seeded(seed);
  const pick = <T,>(list: readonly T[]) => list[Math.floor(next() * list.length)];
  const grid = Array.from({ length: rows }, () =>
    Array.from({ length: cols }, () => {
      const kind = next();
      const z = pick(RANDOM_FORMATS);
      if (kind < 0.45) {
        const magnitude = 10 ** Math.floor(next() * 24 - 10);
        const v = next() < 0.4 ? Math.round(next() * 100000) - 50000 : (next() - 0.3) * magnitude;
        return cell(v, z);
      }
      if (kind < 0.75) return cell(Array.from({ length: 1 + Math.floor(next() * 4) }, () => pick(PIECES)).join(''), z);
      if (kind < 0.82) return cell(next() < 0.5, z);
      if (kind < 0.86) return { t: 'e', v: 42, w: '#N/A' } as CellObject;
      return null;
    }),
  );
  return utils.aoa_to_sheet(grid as CellObject[][]);
}

const WORKBOOKS: { name: string; sheets: () => SheetSpec[]; options?: WorkbookOptions }[] = [
  { name: 'random cells in the cells themselves', sheets: () => [{ name: 'R1', sheet: randomSheet(1) }, { name: 'R2', sheet: randomSheet(2) }] },
  { name: 'random cells with shared strings, dates from 1904', sheets: () => [{ name: 'R3', sheet: randomSheet(3) }], options: { sharedStrings: true, date1904: true } },
  { name: 'values of every type, formulas with their results, errors', sheets: () => [{ name: '型', sheet: typesSheet() }] },
  { name: 'number and date formats', sheets: () => [{ name: '書式', sheet: formatsSheet() }] },
  { name: 'dates counted from 1904', sheets: () => [{ name: '書式', sheet: formatsSheet() }], options: { date1904: true } },
  { name: 'texts in the shared string table', sheets: () => [{ name: '型', sheet: typesSheet() }, { name: '書式', sheet: formatsSheet() }], options: { sharedStrings: true } },
  { name: 'a grid away from A1, widths, heights, merges, blank rows and columns', sheets: () => [{ name: '配置', sheet: layoutSheet() }] },
  {
    name: 'many sheets, empty ones among them, widths on several',
    sheets: () =>
      Array.from({ length: 30 }, (_, i) => {
        const sheet = i % 7 === 3 ? sheetFrom([]) : i % 5 === 0 ? layoutSheet() : gridSheet(3 + (i % 4), 2 + (i % 3), (r, c) => (c === 0 ? `行${r}` : r * c + i / 8));
        if (i % 4 === 1) sheet['!cols'] = [{ width: 8.43 + i }, { wch: 12 }];
        return { name: `シート${i + 1}`, sheet };
      }),
  },
  {
    name: 'the benchmark’s kind of sheet: ids, numbers, short texts, dates as texts',
    sheets: () => {
      const rows = generateRows(1500, 20);
      const cells = rows.map((row, r) => row.map((v, c) => (r > 0 && c % 4 === 1 ? Number(v.replace(/\D+$/, '')) : v)));
      return [{ name: 'データ', sheet: utils.aoa_to_sheet(cells) }];
    },
  },
];

describe('the fast workbook reader gives the library’s record', () => {
  it.each(WORKBOOKS)('$name', async ({ sheets, options }) => {
    await expectSameRecord(workbookBytes(sheets(), 'xlsx', options));
  });

  it('reads inline strings, rich text runs without their phonetic runs, entities and kept spaces', async () => {
    const plain = workbookBytes([{ name: 'S', sheet: sheetFrom([['a', 'b', 'c', 'd', 'e']]) }], 'xlsx', { sharedStrings: true });
    const strings = rewritePart(plain, 'xl/sharedStrings.xml', (xml) =>
      xml
        .replace('<t>a</t>', '<r><rPr><b/></rPr><t>太字</t></r><r><t xml:space="preserve"> と普通</t></r><rPh sb="0" eb="2"><t>フトジ</t></rPh>')
        .replace('<t>b</t>', '<t xml:space="preserve">  空白  </t>')
        .replace('<t>c</t>', '<t>&lt;tag&gt; &amp;amp; &#x41;&#66; _x0043_</t>')
        .replace('<t>d</t>', '<t>一行目&#13;\n二行目</t>'),
    );
    const bytes = rewritePart(strings, 'xl/worksheets/sheet1.xml', (xml) =>
      xml.replace(/<c r="E1"[^>]*>.*?<\/c>/, '<c r="E1" t="inlineStr"><is><r><t>イン</t></r><r><t>ライン</t></r><rPh sb="0" eb="1"><t>イ</t></rPh></is></c>'),
    );
    const record = await expectSameRecord(bytes);
    expect(record.sheets[0].rows[0]).toEqual(['太字 と普通', '  空白  ', '<tag> &amp; AB C', '一行目\n二行目', 'インライン']);
  });

  it('takes the declared range, or the cells’ extent when none is declared', async () => {
    const sheet = sheetFrom([[1, 2], [3, 4]], 'B2');
    const declared = workbookBytes([{ name: 'S', sheet: { ...sheet, '!ref': 'A1:D5' } as WorkSheet }]);
    expect((await expectSameRecord(declared)).sheets[0].rows).toHaveLength(5);
    const undeclared = rewritePart(declared, 'xl/worksheets/sheet1.xml', (xml) => xml.replace(/<dimension[^>]*\/>/, ''));
    expect((await expectSameRecord(undeclared)).sheets[0].rows).toEqual([['1', '2'], ['3', '4']]);
  });

  it.each([
    { rows: 1000, cols: 500, refused: false },
    { rows: 1000, cols: 501, refused: true },
  ])('a sheet of $rows × $cols cells: refused=$refused, naming the sheet', async ({ rows, cols, refused }) => {
    const big = sheetFrom([['左上']]);
    big[cellName(rows - 1, cols - 1)] = { t: 's', v: '右下' };
    big['!ref'] = `A1:${cellName(rows - 1, cols - 1)}`;
    const bytes = workbookBytes([{ name: '小さい', sheet: gridSheet(2, 2) }, { name: '大きい表', sheet: big }]);
    expect(await readPlainXlsx(bytes)).not.toBeNull();
    if (refused) await expect(workbookRecordTextOf(bytes)).rejects.toThrow('シート「大きい表」は 500,000 セルを超えるため解析できません。');
    else expect(JSON.parse(await workbookRecordTextOf(bytes)).sheets[1].rows).toHaveLength(rows);
  });
});

describe('files the fast reader leaves to the library', () => {
  const base = () => workbookBytes([{ name: 'S', sheet: typesSheet() }]);
  const sheetXml = 'xl/worksheets/sheet1.xml';
  it.each([
    { name: 'a cell holding an ISO date', bytes: () => rewritePart(base(), sheetXml, (x) => x.replace(/<c r="B1"[^>]*>.*?<\/c>/, '<c r="B1" t="d"><v>2024-01-15T00:00:00Z</v></c>')) },
    { name: 'strict OOXML', bytes: () => rewritePart(base(), 'xl/workbook.xml', (x) => x.replace('http://schemas.openxmlformats.org/spreadsheetml/2006/main', 'http://purl.oclc.org/ooxml/spreadsheetml/main')) },
    { name: 'prefixed elements', bytes: () => rewritePart(base(), sheetXml, (x) => x.replace(/<(\/?)(c|row|v)([ >])/g, '<$1x:$2$3').replace('<worksheet ', '<worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ')) },
    { name: 'a numeric character reference in a formula’s text', bytes: () => rewritePart(base(), sheetXml, (x) => x.replace('<v>式の結果</v>', '<v>&#x5F0F;の結果</v>')) },
    { name: 'a cell without a reference', bytes: () => rewritePart(base(), sheetXml, (x) => x.replace('<c r="B1"', '<c')) },
    { name: 'a shared string that is not there', bytes: () => rewritePart(workbookBytes([{ name: 'S', sheet: typesSheet() }], 'xlsx', { sharedStrings: true }), sheetXml, (x) => x.replace(/<c r="A1" t="s"><v>\d+<\/v>/, '<c r="A1" t="s"><v>9999</v>')) },
  ])('$name', async ({ bytes }) => {
    const file = bytes();
    const sheets = await readPlainXlsx(file);
    if (sheets !== null) expect(() => sheets.map(sheetRecordOf)).toThrow(PlainReaderDeclined);
    expect(await workbookRecordTextOf(file)).toBe(libraryRecord(file));
  });

  it('a compound-file workbook (.xls) and a damaged zip are read by the library alone', async () => {
    const xls = workbookBytes([{ name: 'S', sheet: gridSheet(3, 2) }], 'xls');
    expect(await workbookRecordTextOf(xls)).toBe(libraryRecord(xls));
    const zip = base();
    const truncated = zip.slice(0, Math.floor(zip.length / 2));
    expect(await readPlainXlsx(truncated)).toBeNull();
    await expect(workbookRecordTextOf(truncated)).rejects.toThrow(/Excel ファイルを解析できませんでした/);
  });
});
