// Two workbooks dropped into the web build, compared in its workers, read as a user would.
import { utils, write } from '@e965/xlsx';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openWebBuild, type WebBuildSession } from './harness';

function workbook(sheets: Record<string, unknown[][]>): string {
  const book = utils.book_new();
  for (const [name, rows] of Object.entries(sheets)) utils.book_append_sheet(book, utils.aoa_to_sheet(rows), name);
  return Buffer.from(write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer).toString('base64');
}

/** Drops files (base64 bytes) on an element the way a file manager would. */
async function dropFiles(page: Page, selector: string, files: Array<{ name: string; base64: string }>) {
  await page.evaluate(
    ({ selector, files }) => {
      const target = document.querySelector(selector);
      if (!target) throw new Error(`no ${selector}`);
      const transfer = new DataTransfer();
      for (const f of files) transfer.items.add(new File([Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))], f.name));
      target.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      target.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    },
    { selector, files },
  );
}

const LEFT = workbook({
  売上: [['品目', '数量', '単価'], ['りんご', 3, 120], ['みかん', 5, 80], ['ぶどう', 1, 500]],
  在庫: [['倉庫', '数'], ['東', 10]],
  旧シート: [['削除される']],
});
const RIGHT = workbook({
  売上: [['品目', '数量', '単価'], ['もも', 2, 300], ['りんご', 3, 120], ['みかん', 6, 80], ['ぶどう', 1, 500]],
  在庫: [['倉庫', '数'], ['東', 12]],
  新シート: [['追加された']],
});

describe('spreadsheet comparison in the browser', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild();
    await session.page.waitForSelector('html[data-velmaris-ready="true"]');
  });
  afterAll(async () => {
    await session?.close();
  });

  it('drop two workbooks, see the changed cells, switch sheets, jump with F7 and align rows', async () => {
    const { page } = session;
    await dropFiles(page, '.ws-slot[data-side="left"]', [
      { name: '前.xlsx', base64: LEFT },
      { name: '後.xlsx', base64: RIGHT },
    ]);
    await page.getByRole('button', { name: '比較する', exact: true }).and(page.locator(':not([disabled])')).click();
    const summary = page.getByTestId('spreadsheet-summary');
    // 売上: the inserted row shifts the three rows below it (9 cells) and adds a last row (3); 在庫 one cell; one sheet on each side.
    await expect.poll(() => summary.textContent()).toBe('15 / 21 セル差分');
    const tabs = page.getByRole('tablist', { name: 'シート' }).getByRole('tab');
    expect(await tabs.allTextContents()).toEqual(['売上12', '在庫1', '旧シート左のみ', '新シート右のみ']);
    expect(await tabs.nth(0).getAttribute('aria-selected')).toBe('true');
    expect(await page.locator('.ss-col-header').allTextContents()).toEqual(['A', 'B', 'C']);

    await tabs.nth(1).click();
    expect(await page.locator('.ss-cell[data-cell="B2"]').getAttribute('data-status')).toBe('modified');
    expect(await page.locator('.ss-cell[data-cell="B2"] .ss-cell-text').textContent()).toBe('10 → 12');
    await page.keyboard.press('F7');
    expect(await page.locator('.ss-cell[data-selected="true"]').getAttribute('data-cell')).toBe('B2');

    await tabs.nth(0).click();
    await page.keyboard.press('F7');
    await page.keyboard.press('F7');
    expect(await page.locator('.ss-cell[data-selected="true"]').getAttribute('data-cell')).toBe('B2');
    await page.keyboard.press('Shift+F7');
    expect(await page.locator('.ss-cell[data-selected="true"]').getAttribute('data-cell')).toBe('A2');

    await page.getByRole('checkbox', { name: '行を揃える' }).check();
    await expect.poll(() => summary.textContent()).toBe('7 / 21 セル差分');
    expect(await page.getByTestId('alignment-mode').textContent()).toBe('比較方法: 行を揃える（行全体で対応付け）');
    expect(await page.locator('.ss-row-header').allTextContents()).toEqual(['1 │ 1', '– │ 2', '2 │ 3', '3 │ 4', '4 │ 5']);
    const row2 = await page.locator('.ss-cell[data-cell^="A2"], .ss-cell[data-cell^="B2"], .ss-cell[data-cell^="C2"]').evaluateAll((cells) =>
      cells.map((c) => c.getAttribute('data-status')),
    );
    expect(row2).toEqual(['added', 'added', 'added']);
    expect(await page.locator('.ss-cell[data-cell="B4"]').getAttribute('data-status')).toBe('modified');
    expect(session.errors).toEqual([]);
  });

  it('a text file named .xlsx is refused by its signature and the other side stays loaded', async () => {
    const { page } = session;
    await page.getByRole('button', { name: '入力へ戻る' }).click();
    await dropFiles(page, '.ws-slot[data-side="right"]', [{ name: '偽物.xlsx', base64: Buffer.from('a,b\n1,2\n').toString('base64') }]);
    await page.locator('.toast-title', { hasText: '偽物.xlsx を読み込めませんでした' }).waitFor();
    expect(await page.locator('.toast', { hasText: '偽物.xlsx' }).textContent()).toContain(
      'Excel ファイルの形式を確認できません。破損しているか、拡張子と内容が一致していません。',
    );
    expect(await page.locator('.ws-slot[data-side="left"]').textContent()).toContain('前.xlsx');
    expect(await page.locator('.ws-slot[data-side="right"]').textContent()).toContain('後.xlsx');
  });
});
