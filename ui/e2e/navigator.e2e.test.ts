// The workspace's navigator in the web build: a folder pair's files and a workbook pair's sheets
// and cells drawn beside the viewer, and a click or Enter on an item moving the viewer there.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sheetFrom, workbookBytes } from '../structured/spreadsheet/testWorkbooks';
import { openWebBuild, type WebBuildSession } from './harness';

const work = mkdtempSync(join(tmpdir(), 'velmaris-navigator-e2e-'));

function tree(root: string, files: Record<string, string | Buffer>) {
  for (const [path, content] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), content);
  }
}

const shownPanel = (page: Page) => page.locator('.ws-panel:not([hidden])');
const navigatorRows = (page: Page) =>
  shownPanel(page)
    .locator('.nav-row')
    .evaluateAll((els) => els.map((e) => `${e.getAttribute('data-status')}:${e.querySelector('.nav-label')?.textContent}`));
const activeItem = (page: Page) => shownPanel(page).locator('.nav-row[aria-selected="true"]').getAttribute('data-id');

describe('the workspace navigator in the browser', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    tree(join(work, 'proj-a'), { 'src/main.c': 'int a = 1;\n', 'src/util.c': 'int u;\n', 'readme.md': '同じ\n', 'logo.png': Buffer.alloc(64, 1) });
    tree(join(work, 'proj-b'), { 'src/main.c': 'int a = 2;\n', 'docs/new.md': '新しい\n', 'readme.md': '同じ\n' });
    writeFileSync(
      join(work, '前.xlsx'),
      workbookBytes([
        { name: '売上', sheet: sheetFrom([['品目', '数量'], ['りんご', 3], ['みかん', 5]]) },
        { name: '在庫', sheet: sheetFrom([['倉庫', '数'], ['東', 10]]) },
        { name: '同じ', sheet: sheetFrom([['x']]) },
      ]),
    );
    writeFileSync(
      join(work, '後.xlsx'),
      workbookBytes([
        { name: '売上', sheet: sheetFrom([['品目', '数量'], ['りんご', 4], ['みかん', 6]]) },
        { name: '在庫', sheet: sheetFrom([['倉庫', '数'], ['東', 12]]) },
        { name: '同じ', sheet: sheetFrom([['x']]) },
      ]),
    );
    const many = (changed: string) => Object.fromEntries(Array.from({ length: 400 }, (_, i) => [`f${String(i).padStart(3, '0')}.txt`, i === 0 ? changed : `${i}\n`]));
    tree(join(work, 'many-a'), many('前\n'));
    tree(join(work, 'many-b'), many('後\n'));
    session = await openWebBuild();
    await session.page.waitForSelector('html[data-velmaris-ready="true"]');
  });
  afterAll(async () => {
    await session?.close();
    rmSync(work, { recursive: true, force: true });
  });

  it('shows a folder pair as a tree in place of the list pane, and a click or Enter opens a file', async () => {
    const { page } = session;
    await page.getByRole('button', { name: 'フォルダを比較' }).click();
    await page.locator('input.fv-directory-input[data-side=left]').setInputFiles(join(work, 'proj-a'));
    await page.locator('.fv-selector[data-side=left] .fv-selector-count', { hasText: '3 ファイル' }).waitFor();
    await page.locator('input.fv-directory-input[data-side=right]').setInputFiles(join(work, 'proj-b'));
    await page.locator('.fv-selector[data-side=right] .fv-selector-count', { hasText: '3 ファイル' }).waitFor();
    await page.getByRole('button', { name: '比較開始' }).click();
    await page.locator('.fv-stats').waitFor();

    const navigator = shownPanel(page).getByRole('complementary', { name: 'ナビゲーター' });
    // Before the comparison the navigator already lists the file that could not be read; the files come once it is done.
    await expect.poll(() => navigatorRows(page)).toEqual(['same:src', 'modified:main.c', 'removed:util.c', 'same:docs', 'added:new.md', 'same:readme.md', 'same:proj-a', 'same:logo.png']);
    expect(await shownPanel(page).locator('.fv-list-pane').count()).toBe(0);
    expect(await navigator.getByRole('heading').textContent()).toBe('ナビゲーターファイル');
    expect(await navigator.getByTestId('navigator-summary').textContent()).toBe('変更 1 · 追加 1 · 削除 1（ファイル）');
    const skipped = navigator.locator('.nav-row[data-id="skipped:left:proj-a/logo.png"]');
    expect(await skipped.getAttribute('aria-disabled')).toBe('true');
    expect(await skipped.locator('.nav-detail').textContent()).toBe('左 · バイナリ');

    await navigator.locator('.nav-row', { hasText: 'util.c' }).click();
    await expect.poll(() => page.locator('.fv-preview-name').textContent()).toBe('src/util.c');
    await expect.poll(() => activeItem(page)).toBe('file:src/util.c');
    // A skipped file cannot be opened: the preview stays where it was.
    await skipped.click({ force: true });
    expect(await page.locator('.fv-preview-name').textContent()).toBe('src/util.c');

    await navigator.getByRole('button', { name: '次の変更（ファイル）' }).click();
    await expect.poll(() => page.locator('.fv-preview-name').textContent()).toBe('docs/new.md');
    // The position follows the viewer's next publish, a task after the preview moves.
    await expect.poll(() => navigator.getByTestId('navigator-change-position').textContent()).toBe('3 / 3（ファイル）');

    await navigator.getByRole('tree').focus();
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.locator('.fv-preview-name').textContent()).toBe('src/main.c');
    await page.keyboard.press('F7');
    await expect.poll(() => page.locator('.fv-preview-name').textContent()).toBe('src/util.c');

    // Closing the navigator brings the folder screen's own list back; Alt+N opens it again.
    await navigator.getByRole('button', { name: 'ナビゲーターを隠す' }).click();
    await shownPanel(page).locator('.fv-list-pane').waitFor();
    await page.keyboard.press('Alt+N');
    await shownPanel(page).locator('.nav-tree').waitFor();
    expect(await shownPanel(page).locator('.fv-list-pane').count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.getAttribute('role'))).toBe('tree');
    expect(session.errors).toEqual([]);
  });

  it('keeps its place in a long list while another tab is in front', async () => {
    const { page } = session;
    await page.getByRole('button', { name: '新しい比較を開く' }).click();
    await shownPanel(page).getByRole('button', { name: 'フォルダを比較' }).click();
    await shownPanel(page).locator('input.fv-directory-input[data-side=left]').setInputFiles(join(work, 'many-a'));
    await shownPanel(page).locator('.fv-selector[data-side=left] .fv-selector-count', { hasText: '400 ファイル' }).waitFor();
    await shownPanel(page).locator('input.fv-directory-input[data-side=right]').setInputFiles(join(work, 'many-b'));
    await shownPanel(page).locator('.fv-selector[data-side=right] .fv-selector-count', { hasText: '400 ファイル' }).waitFor();
    await shownPanel(page).getByRole('button', { name: '比較開始' }).click();
    await shownPanel(page).locator('.fv-stats').waitFor();
    const list = shownPanel(page).locator('.nav-tree');
    await list.waitFor();
    // Only the rows in view are drawn.
    expect(await list.locator('.nav-row').count()).toBeLessThan(100);
    await list.evaluate((el) => el.scrollTo(0, el.scrollHeight));
    await list.locator('.nav-row', { hasText: 'f399.txt' }).waitFor();

    const tabs = page.getByRole('tablist', { name: '比較セッション' }).getByRole('tab');
    await tabs.nth(0).click();
    await tabs.nth(1).click();
    await shownPanel(page).locator('.nav-tree .nav-row', { hasText: 'f399.txt' }).waitFor();
    expect(await shownPanel(page).locator('.nav-tree').evaluate((el) => el.scrollTop)).toBeGreaterThan(0);
  });

  it('shows a workbook pair by sheet with its changed cells, and a click on a cell selects it in the grid', async () => {
    const { page } = session;
    await page.getByRole('button', { name: '新しい比較を開く' }).click();
    await shownPanel(page).getByTestId('file-input-left').setInputFiles(join(work, '前.xlsx'));
    await shownPanel(page).getByTestId('file-input-right').setInputFiles(join(work, '後.xlsx'));
    await shownPanel(page).getByRole('button', { name: '比較する', exact: true }).and(page.locator(':not([disabled])')).click();

    const navigator = shownPanel(page).getByRole('complementary', { name: 'ナビゲーター' });
    await navigator.getByRole('tree').waitFor();
    expect(await navigator.getByRole('heading').textContent()).toBe('ナビゲーターシート・セル');
    expect(await navigator.getByTestId('navigator-summary').textContent()).toBe('3 / 11 セル差分');
    // Sheets start closed: their cells are built when a sheet is opened.
    expect(await navigatorRows(page)).toEqual(['modified:売上', 'modified:在庫', 'same:同じ']);
    expect(await navigator.locator('.nav-row[data-id="sheet:%E5%9C%A8%E5%BA%AB"] .nav-detail').textContent()).toBe('1 セル');

    await navigator.locator('.nav-row', { hasText: '在庫' }).locator('.nav-twisty').click();
    expect(await navigatorRows(page)).toEqual(['modified:売上', 'modified:在庫', 'modified:B2', 'same:同じ']);
    await navigator.locator('.nav-row', { hasText: 'B2' }).click();
    await expect.poll(() => shownPanel(page).locator('.ss-cell[data-selected="true"]').getAttribute('data-cell')).toBe('B2');
    expect(await shownPanel(page).getByRole('tablist', { name: 'シート' }).getByRole('tab', { name: /在庫/ }).getAttribute('aria-selected')).toBe('true');
    await expect.poll(() => activeItem(page)).toBe('sheet:%E5%9C%A8%E5%BA%AB:cell:1:1');

    // Change navigation goes by sheet, as the spreadsheet counts it.
    await expect.poll(() => navigator.getByTestId('navigator-change-position').textContent()).toBe('2 / 2（シート）');
    await navigator.getByRole('button', { name: '前の変更（シート）' }).click();
    await expect.poll(() => shownPanel(page).getByRole('tablist', { name: 'シート' }).getByRole('tab', { name: /売上/ }).getAttribute('aria-selected')).toBe('true');
    // Opening the active sheet's cells shows the first changed one in view and the grid follows a click on it.
    await navigator.locator('.nav-row', { hasText: '売上' }).locator('.nav-twisty').click();
    await navigator.locator('.nav-row', { hasText: 'B3' }).click();
    await expect.poll(() => shownPanel(page).locator('.ss-cell[data-selected="true"]').getAttribute('data-cell')).toBe('B3');
    expect(session.errors).toEqual([]);
  });
});
