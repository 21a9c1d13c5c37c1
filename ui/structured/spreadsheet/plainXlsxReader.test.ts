// The fast reader against the workbook library on the same bytes: every record must be equal
// to the text, and files it does not fully understand must go to the library.
import { CFB, read, utils, type CellObject, type WorkSheet } from '@e965/xlsx';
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

/** A zip of the given parts, deflated, as a spreadsheet program writes one. */
function zipOf(parts: Record<string, string>): Uint8Array {
  const zip = CFB.utils.cfb_new();
  for (const [path, text] of Object.entries(parts)) CFB.utils.cfb_add(zip, path, new TextEncoder().encode(text));
  return new Uint8Array(CFB.write(zip, { fileType: 'zip', type: 'array', compression: true }) as ArrayBuffer);
}

const MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n';

/** The parts of a workbook with the markup desktop spreadsheet programs add around the cells. */
function programWorkbook(): Record<string, string> {
  return {
    '[Content_Types].xml': `${XML}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/></Types>`,
    '_rels/.rels': `${XML}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>`,
    'xl/_rels/workbook.xml.rels': `${XML}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId3" Type="${REL}/styles" Target="styles.xml"/><Relationship Id="rId2" Type="${REL}/worksheet" Target="worksheets/sheet2.xml"/><Relationship Id="rId1" Type="${REL}/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId4" Type="${REL}/sharedStrings" Target="sharedStrings.xml"/></Relationships>`,
    'xl/workbook.xml': `${XML}<workbook xmlns="${MAIN}" xmlns:r="${REL}" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x15"><fileVersion appName="xl" lastEdited="7" lowestEdited="7" rupBuild="27328"/><workbookPr defaultThemeVersion="166925"/><mc:AlternateContent><mc:Choice Requires="x15"><x15ac:absPath xmlns:x15ac="http://schemas.microsoft.com/office/spreadsheetml/2010/11/ac" url="C:\\作業\\"/></mc:Choice></mc:AlternateContent><bookViews><workbookView xWindow="0" yWindow="0" windowWidth="28800" windowHeight="12300"/></bookViews><sheets><sheet name="売上 &amp; 在庫" sheetId="1" r:id="rId1"/><sheet name="隠し" sheetId="3" state="hidden" r:id="rId2"/></sheets><definedNames><definedName name="_xlnm.Print_Area" localSheetId="0">'売上 &amp; 在庫'!$A$1:$D$5</definedName></definedNames><calcPr calcId="191029"/></workbook>`,
    'xl/styles.xml': `${XML}<styleSheet xmlns="${MAIN}" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x14ac x16r2" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"><numFmts count="2"><numFmt numFmtId="176" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;;@"/><numFmt numFmtId="177" formatCode="#,##0_ ;[Red]\-#,##0\ "/></numFmts><fonts count="1" x14ac:knownFonts="1"><font><sz val="11"/><color theme="1"/><name val="游ゴシック"/><family val="2"/><charset val="128"/><scheme val="minor"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"><alignment vertical="center"/></xf></cellStyleXfs><cellXfs count="5"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"><alignment vertical="center"/></xf><xf numFmtId="176" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"><alignment vertical="center"/></xf><xf numFmtId="177" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/><xf numFmtId="10" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/><xf numFmtId="31" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs><cellStyles count="1"><cellStyle name="標準" xfId="0" builtinId="0"/></cellStyles><dxfs count="0"/><tableStyles count="0" defaultTableStyle="TableStyleMedium2" defaultPivotStyle="PivotStyleLight16"/><extLst><ext uri="{EB79DEF2-80B8-43e5-95BD-54CBDDF9020C}" xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"><x14:slicerStyles defaultSlicerStyle="SlicerStyleLight1"/></ext></extLst></styleSheet>`,
    'xl/sharedStrings.xml': `${XML}<sst xmlns="${MAIN}" count="5" uniqueCount="5"><si><t>品名</t><phoneticPr fontId="1"/></si><si><t>日付</t><rPh sb="0" eb="2"><t>ヒヅケ</t></rPh><phoneticPr fontId="1"/></si><si><r><rPr><b/><sz val="11"/><color rgb="FFFF0000"/><rFont val="游ゴシック"/><family val="3"/><charset val="128"/><scheme val="minor"/></rPr><t>赤い</t></r><r><rPr><sz val="11"/><rFont val="游ゴシック"/></rPr><t xml:space="preserve"> りんご</t></r><rPh sb="0" eb="2"><t>アカ</t></rPh><phoneticPr fontId="1"/></si><si><t xml:space="preserve">  前後  </t></si><si><t>1行目&#10;2行目</t></si></sst>`,
    'xl/worksheets/sheet1.xml': `${XML}<worksheet xmlns="${MAIN}" xmlns:r="${REL}" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x14ac xr xr2 xr3" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision" xr:uid="{00000000-0001-0000-0000-000000000000}"><sheetPr><pageSetUpPr fitToPage="1"/></sheetPr><dimension ref="A1:E6"/><sheetViews><sheetView tabSelected="1" workbookViewId="0"><pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/><selection pane="bottomLeft" activeCell="B3" sqref="B3"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight="18.75" x14ac:dyDescent="0.4"/><cols><col min="1" max="1" width="13" customWidth="1"/><col min="2" max="3" width="10.625" style="1" customWidth="1"/><col min="5" max="5" width="9" hidden="1" customWidth="1"/></cols><sheetData><row r="1" spans="1:5" ht="24" customHeight="1" x14ac:dyDescent="0.4"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" s="3"><v>0.1234</v></c><c r="D1" t="s"><v>3</v></c><c r="E1" t="s"><v>4</v></c></row><row r="2" spans="1:5" x14ac:dyDescent="0.4"><c r="A2" t="s"><v>2</v></c><c r="B2" s="1"><v>45306</v></c><c r="C2" s="2"><v>-1234567</v></c><c r="D2" s="4"><v>45306.5</v></c><c r="E2" t="b"><v>1</v></c></row><row r="4" spans="1:5" hidden="1" x14ac:dyDescent="0.4"><c r="A4" cm="1"><f>SUM(C1:C2)</f><v>-1234566.8766</v></c><c r="B4" t="str"><f>A1&amp;"&amp;"&amp;B1</f><v>品名&amp;日付</v></c><c r="C4" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="D4" s="2"><f t="shared" ref="D4:D5" si="0">C2*2</f><v>-2469134</v></c></row><row r="5" spans="1:5" x14ac:dyDescent="0.4"><c r="D5" s="2"><f t="shared" si="0"/><v>0</v></c><c r="E5" s="1"/></row><row r="6" spans="1:5" ht="6" customHeight="1" x14ac:dyDescent="0.4"/></sheetData><mergeCells count="1"><mergeCell ref="A4:A5"/></mergeCells><phoneticPr fontId="1"/><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/><pageSetup paperSize="9" orientation="portrait" r:id="rId1"/><extLst><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}" xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"><x14:conditionalFormattings/></ext></extLst></worksheet>`,
    'xl/worksheets/sheet2.xml': `${XML}<worksheet xmlns="${MAIN}" xmlns:r="${REL}"><dimension ref="B2:C3"/><sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="18.75"/><sheetData><row r="2"><c r="B2"><v>1</v></c></row><row r="3"><c r="C3" t="inlineStr"><is><t>インライン</t></is></c></row></sheetData></worksheet>`,
    'xl/calcChain.xml': `${XML}<calcChain xmlns="${MAIN}"><c r="A4" i="1"/></calcChain>`,
  };
}

describe('a workbook in the shape a desktop spreadsheet program writes', () => {
  it('is read by the fast reader to the library’s record', async () => {
    const record = await expectSameRecord(zipOf(programWorkbook()));
    expect(record.sheets.map((s) => s.name)).toEqual(['売上 & 在庫', '隠し']);
    expect(record.sheets[0].rows[1].slice(0, 2)).toEqual(['赤い りんご', '2024年1月15日']);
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
