// Workbooks read and compared in the real program: SheetJS and both workers under WebKitGTK.
import { utils, write, type CellObject } from '@e965/xlsx';
import { afterEach, describe, expect, it } from 'vitest';
import { cellName } from '../structured/spreadsheet/excelDiff';
import { readPlainXlsx } from '../structured/spreadsheet/plainXlsxReader';
import { readWorkbookRecord } from '../structured/spreadsheet/recordText';
import { workbookRecordText } from '../structured/spreadsheet/xlsxParse';
import { launchDesktop, type DesktopSession } from './harness';

const READY = "return document.documentElement.dataset.velmarisReady === 'true' && document.querySelector('[role=tablist]') !== null";

function workbook(sheets: Record<string, unknown[][]>, merges: string[] = []): string {
  const book = utils.book_new();
  for (const [name, rows] of Object.entries(sheets)) {
    const sheet = utils.aoa_to_sheet(rows);
    sheet['!merges'] = merges.map((m) => utils.decode_range(m));
    sheet['!cols'] = [{ wch: 12 }];
    utils.book_append_sheet(book, sheet, name);
  }
  return Buffer.from(write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer).toString('base64');
}

/** Builds the files in the page and drops them on the left slot, as a file manager would. */
const DROP = `
  const [files, done] = [arguments[0], arguments[arguments.length - 1]];
  const transfer = new DataTransfer();
  for (const f of files) transfer.items.add(new File([Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))], f.name));
  const slot = document.querySelector('.ws-slot[data-side="left"]');
  slot.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  slot.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  done(true);
`;

/**
 * Presses the button with the given text the moment it appears after an action (a drop of
 * these files, or a click on a button with that text); both in one script, so the watch is
 * in place before the action. Answers once it was pressed.
 */
const PRESS_WHEN_SHOWN = `
  const [text, action, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
  const find = () => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
  const observer = new MutationObserver(() => {
    const button = find();
    if (!button) return;
    observer.disconnect();
    button.click();
    done(true);
  });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  if (action.files) {
    const transfer = new DataTransfer();
    for (const f of action.files) transfer.items.add(new File([Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))], f.name));
    const slot = document.querySelector('.ws-slot[data-side="left"]');
    slot.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    slot.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  } else {
    [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === action.click).click();
  }
`;

describe('spreadsheet comparison in the desktop program', () => {
  let session: DesktopSession | undefined;
  afterEach(async () => {
    await session?.close();
    session = undefined;
  });

  it('reads two workbooks in its reader worker, compares them and steps to a changed cell with F7', async () => {
    session = await launchDesktop();
    await session.waitFor(READY, 20_000);
    const left = workbook({ 集計: [['見出し', ''], ['a', 1], ['b', 2]] }, ['A1:B1']);
    const right = workbook({ 集計: [['見出し', ''], ['a', 1], ['b', 3]] }, ['A1:B1']);
    await session.executeAsync(DROP, [
      [
        { name: '前.xlsx', base64: left },
        { name: '後.xlsx', base64: right },
      ],
    ]);
    await session.waitFor("return document.querySelector('.ws-slot[data-side=\"right\"]')?.textContent.includes('後.xlsx')", 15_000);
    await session.click('.ws-intake-actions .ws-button-primary');
    const summary = await session.waitFor<string>(
      "const s = document.querySelector('[data-testid=spreadsheet-summary]'); return s && s.textContent",
      15_000,
    );
    expect(summary).toBe('1 / 6 セル差分');
    // The merge both sides share is drawn as one cell over two columns.
    expect(await session.execute<string | null>("return document.querySelector('.ss-cell[data-cell=\"B1\"]') && 'drawn'")).toBeNull();
    // Column A is declared about 12 characters wide; the merged head covers it and column B.
    const width = parseFloat(await session.execute<string>("return document.querySelector('.ss-cell[data-cell=\"A1\"]').style.width"));
    expect(width).toBeGreaterThan(12 * 6 + 96);
    await session.execute("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F7', bubbles: true }))");
    expect(await session.execute<string>("return document.querySelector('.ss-cell[data-selected=\"true\"]')?.dataset.cell")).toBe('B3');
    expect(await session.execute<string>("return document.querySelector('.ss-cell[data-cell=\"B3\"] .ss-cell-text').textContent")).toBe('2 → 3');
  });

  it('shows the same texts as the workbook library for formats, dates, booleans, errors and shared strings', async () => {
    // Read by the fast reader in the program's worker (the platform inflates the zip there).
    const formats = ['0.00', '#,##0', '0%', 'yyyy-mm-dd', 'm/d/yy h:mm', '[h]:mm:ss', '"¥"#,##0;[Red]-"¥"#,##0', '# ?/?', '0.00E+00'];
    const rows: unknown[][] = formats.map((z, r) => [
      { t: 's', v: `書式 ${z}` },
      ...[45306.75, -1234.5, 0.125, r].map((v) => ({ t: 'n', v, z })),
      { t: 'b', v: r % 2 === 0 },
      { t: 'e', v: 7, w: '#DIV/0!' },
      { t: 's', v: r % 3 === 0 ? 'a & <b> "c"' : `共有${r % 3}` },
    ]);
    const bytesOf = (last: string) => {
      const sheet = utils.aoa_to_sheet(rows as CellObject[][]);
      sheet['J1'] = { t: 's', v: last };
      sheet['!ref'] = `A1:J${rows.length}`;
      const book = utils.book_new();
      utils.book_append_sheet(book, sheet, '書式');
      return new Uint8Array(write(book, { type: 'array', bookType: 'xlsx', bookSST: true }) as ArrayBuffer);
    };
    const left = bytesOf('前');
    expect(await readPlainXlsx(left)).not.toBeNull();
    const expected = readWorkbookRecord(workbookRecordText(left))!.sheets[0].rows;
    session = await launchDesktop();
    await session.waitFor(READY, 20_000);
    expect(await session.execute<boolean>("try { new DecompressionStream('deflate-raw'); return true; } catch { return false; }")).toBe(true);
    await session.executeAsync(DROP, [
      [
        { name: '前.xlsx', base64: Buffer.from(left).toString('base64') },
        { name: '後.xlsx', base64: Buffer.from(bytesOf('後')).toString('base64') },
      ],
    ]);
    await session.waitFor("return document.querySelector('.ws-slot[data-side=\"right\"]')?.textContent.includes('後.xlsx')", 15_000);
    await session.click('.ws-intake-actions .ws-button-primary');
    await session.waitFor("return document.querySelector('[data-testid=spreadsheet-summary]')", 15_000);
    const shown = await session.execute<Record<string, string>>(
      "return Object.fromEntries([...document.querySelectorAll('.ss-cell[data-cell]')].map((c) => [c.dataset.cell, c.querySelector('.ss-cell-text')?.textContent ?? '']))",
    );
    const mismatches: string[] = [];
    expected.forEach((row, r) =>
      row.forEach((text, c) => {
        const name = cellName(r, c);
        const want = name === 'J1' ? '前 → 後' : text;
        if (shown[name] !== want) mismatches.push(`${name}: ${JSON.stringify(shown[name])} ≠ ${JSON.stringify(want)}`);
      }),
    );
    expect(mismatches).toEqual([]);
    expect(expected[3][3]).toMatch(/^\d{4}-\d{2}-\d{2}$/);
  });

  it('refuses a workbook whose sheet is over the cell limit, naming the sheet', async () => {
    session = await launchDesktop();
    await session.waitFor(READY, 20_000);
    const big = utils.aoa_to_sheet([['左上']]);
    big['!ref'] = 'A1:SG1000';
    const book = utils.book_new();
    utils.book_append_sheet(book, big, '大きい表');
    const bigBase64 = Buffer.from(write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer).toString('base64');
    await session.executeAsync(DROP, [[{ name: '大きい.xlsx', base64: bigBase64 }]]);
    const toast = await session.waitFor<string>(
      "const t = [...document.querySelectorAll('.toast')].find((e) => e.textContent.includes('大きい.xlsx')); return t && t.textContent",
      15_000,
    );
    expect(toast).toContain('シート「大きい表」は 500,000 セルを超えるため解析できません。');
  });

  it('stops the reader workers and the comparison worker on the user’s キャンセル, keeping the inputs', async () => {
    session = await launchDesktop();
    await session.waitFor(READY, 20_000);
    const left = workbook({ 集計: [['a', 1], ['b', 2]] });
    const right = workbook({ 集計: [['a', 1], ['b', 3]] });
    const files = [
      { name: '前.xlsx', base64: left },
      { name: '後.xlsx', base64: right },
    ];
    // The slot's キャンセル is pressed the moment the read shows it: nothing is loaded and nothing is told.
    await session.executeAsync(PRESS_WHEN_SHOWN, ['キャンセル', { files }]);
    await session.waitFor("return !document.querySelector('.ws-slot[data-side=\"left\"]').textContent.includes('読み込み中')", 15_000);
    await new Promise((resolve) => setTimeout(resolve, 1_000));
    expect(await session.execute<string>("return document.querySelector('.ws-slot[data-side=\"right\"]').textContent")).not.toContain('後.xlsx');
    expect(await session.execute<number>("return [...document.querySelectorAll('.toast')].filter((t) => t.textContent.includes('読み込')).length")).toBe(0);

    await session.executeAsync(DROP, [files]);
    await session.waitFor("return document.querySelector('.ws-slot[data-side=\"right\"]')?.textContent.includes('後.xlsx')", 15_000);
    // The comparison's キャンセル, pressed as soon as the view shows it, before the worker can answer.
    await session.executeAsync(PRESS_WHEN_SHOWN, ['キャンセル', { click: '比較する' }]);
    await session.waitFor("return document.body.textContent.includes('Excel データの比較を中止しました')", 15_000);
    await session.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'もう一度比較する').click()");
    const summary = await session.waitFor<string>("const s = document.querySelector('[data-testid=spreadsheet-summary]'); return s && s.textContent", 15_000);
    expect(summary).toBe('1 / 4 セル差分');
  });
});
