// Folder comparison in a plain browser: two folders picked through the directory input, as a user would.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeDocx, makePdf } from '../structured/document/testDocuments';
import { openWebBuild, type WebBuildSession } from './harness';

const work = mkdtempSync(join(tmpdir(), 'velmaris-folder-e2e-'));

function tree(root: string, files: Record<string, string | Buffer>) {
  for (const [path, content] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), content);
  }
}

const mainC = (third: string) => ['#include <stdio.h>', 'int main(void) {', third, '  return 0;', '}', ''].join('\n');

async function openFolderScreen(page: Page) {
  await page.waitForSelector('html[data-velmaris-ready="true"]');
  await page.getByRole('button', { name: 'フォルダを比較' }).click();
  await page.locator('.fv-root').waitFor();
}

const rows = (page: Page) => page.locator('.ws-panel:not([hidden]) .fv-list-pane .fv-row').evaluateAll((els) => els.map((e) => `${e.getAttribute('data-status')}:${e.getAttribute('data-name')}`));

describe('folder comparison in the browser', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    tree(join(work, 'proj-a'), {
      'readme.md': '# 説明\n同じ内容\n',
      'src/main.c': mainC('  puts("こんにちは");'),
      'src/util.c': 'int util;\n',
      'crlf.txt': '一行目\r\n二行目\r\n',
      'logo.png': Buffer.alloc(64, 1),
    });
    tree(join(work, 'proj-b'), {
      'readme.md': '# 説明\n同じ内容\n',
      'src/main.c': mainC('  puts("さようなら");'),
      'docs/new.md': '新しい資料\n',
      'crlf.txt': '一行目\n二行目\n',
    });
    tree(join(work, 'docs-a'), {
      'report.pdf': Buffer.from(makePdf(['Quarterly report', 'Total 100'])),
      'memo.docx': Buffer.from(await makeDocx(['First paragraph'])),
      'broken.pdf': 'this is not a pdf',
    });
    tree(join(work, 'docs-b'), {
      'report.pdf': Buffer.from(makePdf(['Quarterly report', 'Total 120'])),
      'memo.docx': Buffer.from(await makeDocx(['First paragraph'])),
    });
    tree(join(work, 'many'), Object.fromEntries(Array.from({ length: 600 }, (_, i) => [`f${String(i).padStart(3, '0')}.txt`, `${i}\n`])));
    session = await openWebBuild();
  });
  afterAll(async () => {
    await session?.close();
    rmSync(work, { recursive: true, force: true });
  });

  it('picks two folders, compares, filters, searches, previews, opens a pair and comes back to the list', async () => {
    const { page } = session;
    await openFolderScreen(page);
    expect(await page.locator('.fv-selector[data-side=left] .fv-selector-name').textContent()).toBe('クリックして選択');
    await page.locator('input.fv-directory-input[data-side=left]').setInputFiles(join(work, 'proj-a'));
    await page.locator('.fv-selector[data-side=left] .fv-selector-count', { hasText: '4 ファイル' }).waitFor();
    await page.locator('.toast-title', { hasText: '1 件のファイルを読み込めませんでした' }).waitFor();
    await page.locator('input.fv-directory-input[data-side=right]').setInputFiles(join(work, 'proj-b'));
    await page.locator('.fv-selector[data-side=right] .fv-selector-count', { hasText: '4 ファイル' }).waitFor();
    expect(await page.locator('.fv-selector[data-side=left] .fv-selector-name').textContent()).toBe('proj-a');

    await page.getByRole('button', { name: '比較開始' }).click();
    await page.locator('.fv-stats').waitFor();
    // These tests walk the folder screen's own list, which comes back once the workspace's navigator is closed.
    await page.getByRole('button', { name: 'ナビゲーターを隠す' }).click();
    const stats = await page.locator('.fv-stats span').allTextContents();
    expect(stats.slice(0, 5)).toEqual(['対象 5 / 除外 1', '1 差分', '2 同一', '1 左のみ', '1 右のみ']);
    expect(stats[5]).toMatch(/^比較時間 [\d.]+ 秒$/);
    expect(await rows(page)).toEqual(['different:src/main.c', 'left-only:src/util.c', 'right-only:docs/new.md', 'same:crlf.txt', 'same:readme.md']);
    expect(await page.locator('.fv-list-pane .fv-pane-header').textContent()).toContain('5 件を表示');

    // The first entry is selected and previewed from a little before its first difference.
    expect(await page.locator('.fv-preview-name').textContent()).toBe('src/main.c');
    expect(await page.locator('.fv-preview-stats').textContent()).toBe('1 変更 0 追加 0 削除');
    const columns = page.locator('.fv-preview-column');
    expect(await columns.nth(0).locator('.fv-preview-text').textContent()).toContain('こんにちは');
    expect(await columns.nth(1).locator('.fv-preview-text').textContent()).toContain('さようなら');
    expect(await columns.nth(0).locator('.fv-preview-range').textContent()).toBe('1-5 / 5 行');

    // Filters and search.
    await page.locator('.fv-filter[data-filter=same]').click();
    expect(await rows(page)).toEqual(['same:crlf.txt', 'same:readme.md']);
    expect(await page.locator('.fv-preview-name').textContent()).toBe('crlf.txt');
    await page.locator('.fv-filter[data-filter=all]').click();
    await page.getByRole('searchbox', { name: 'フォルダ内ファイル検索' }).fill('  SRC/ ');
    expect(await rows(page)).toEqual(['different:src/main.c', 'left-only:src/util.c']);
    await page.locator('.fv-list-pane .fv-row[data-name="src/util.c"]').click();
    expect(await columns.nth(1).textContent()).toContain('右側には存在しません。');
    await page.getByRole('searchbox', { name: 'フォルダ内ファイル検索' }).fill('nothing-matches');
    await page.getByText('このフィルタに一致するファイルはありません。').waitFor();
    await page.getByRole('searchbox', { name: 'フォルダ内ファイル検索' }).fill('');

    // F7 walks the files that are not identical; D shows only those.
    await page.locator('.fv-list-pane .fv-row[data-name="src/main.c"]').click();
    await page.keyboard.press('F7');
    expect(await page.locator('.fv-preview-name').textContent()).toBe('src/util.c');
    await page.keyboard.press('Shift+F7');
    expect(await page.locator('.fv-preview-name').textContent()).toBe('src/main.c');
    await page.keyboard.press('d');
    expect(await rows(page)).toEqual(['different:src/main.c', 'left-only:src/util.c', 'right-only:docs/new.md']);
    await page.keyboard.press('d');

    // The skipped files with their legend.
    await page.locator('.fv-skipped summary').click();
    expect(await page.locator('.fv-skipped summary').textContent()).toBe('読み込めなかったファイル (1)');
    expect(await page.locator('.fv-skipped-row').allTextContents()).toEqual(['左バイナリproj-a/logo.png']);

    // The tree groups by folder with counts.
    await page.getByRole('button', { name: 'ツリー表示' }).click();
    expect(await page.locator('.fv-tree-folder').allTextContents()).toEqual(['▾ src/ 2 / 2', '▾ docs/ 1 / 1']);
    await page.locator('.fv-tree-folder', { hasText: 'src/' }).click();
    expect(await rows(page)).toEqual(['right-only:docs/new.md', 'same:crlf.txt', 'same:readme.md']);
    await page.getByRole('button', { name: 'ツリー表示' }).click();

    // Open the pair as a file comparison, then come back to the same list.
    await page.locator('.fv-list-pane .fv-row[data-name="src/main.c"]').click();
    await page.getByRole('button', { name: 'ファイル比較で開く' }).click();
    const back = page.getByRole('button', { name: 'フォルダ一覧へ' });
    await back.waitFor();
    await page.getByText('さようなら').first().waitFor();
    await back.click();
    await page.locator('.fv-stats').waitFor();
    expect(await page.locator('.fv-preview-name').textContent()).toBe('src/main.c');
    expect(await rows(page)).toHaveLength(5);
    expect(session.errors).toEqual([]);
  });

  it('PDF and Word files are compared by their text; a broken PDF is a parse-failed skip, not a failed folder', async () => {
    const { page } = session;
    await page.getByRole('button', { name: '新しい比較を開く' }).click();
    const panel = page.locator('.ws-panel:not([hidden])');
    await panel.getByRole('button', { name: 'フォルダを比較' }).click();
    await panel.locator('input.fv-directory-input[data-side=left]').setInputFiles(join(work, 'docs-a'));
    await panel.locator('.fv-selector[data-side=left] .fv-selector-count', { hasText: '2 ファイル' }).waitFor();
    await panel.locator('input.fv-directory-input[data-side=right]').setInputFiles(join(work, 'docs-b'));
    await panel.locator('.fv-selector[data-side=right] .fv-selector-count', { hasText: '2 ファイル' }).waitFor();
    await panel.getByRole('button', { name: '比較開始' }).click();
    await panel.locator('.fv-stats').waitFor();
    expect(await rows(page)).toEqual(['different:report.pdf', 'same:memo.docx']);
    const preview = panel.locator('.fv-preview-column').nth(1).locator('.fv-preview-text');
    expect(await preview.textContent()).toContain('━━━ Page 2 ━━━');
    expect(await preview.textContent()).toContain('Total 120');
    await panel.locator('.fv-skipped summary').click();
    expect(await panel.locator('.fv-skipped-row').allTextContents()).toEqual(['左解析失敗docs-a/broken.pdf']);
  });

  it('a folder of 600 files takes the first 500 in a browser and lists the rest as skipped', async () => {
    const { page } = session;
    await page.getByRole('button', { name: '新しい比較を開く' }).click();
    const panel = page.locator('.ws-panel:not([hidden])');
    await panel.getByRole('button', { name: 'フォルダを比較' }).click();
    await panel.locator('input.fv-directory-input[data-side=left]').setInputFiles(join(work, 'many'));
    await panel.locator('.fv-selector[data-side=left] .fv-selector-count', { hasText: '500 ファイル' }).waitFor();
    await page.locator('.toast-title', { hasText: '100 件のファイルを読み込めませんでした' }).waitFor();
    await panel.locator('input.fv-directory-input[data-side=right]').setInputFiles(join(work, 'proj-b'));
    await panel.getByRole('button', { name: '比較開始' }).click();
    await panel.locator('.fv-stats').waitFor();
    expect(await panel.locator('.fv-stats span').first().textContent()).toBe('対象 504 / 除外 100');
    await panel.locator('.fv-skipped summary').click();
    expect(await panel.locator('.fv-skipped-legend').textContent()).toBe('ファイル数上限');
  });

  it('a folder deleted while it is read fails as a whole with the notice; a single deleted file is a skip', async () => {
    const { page } = session;
    // Reads wait at a gate the test opens once the files are gone from disk, so that they go mid-read.
    const gateReads = () =>
      page.evaluate(() => {
        const w = window as unknown as { __openReads?: () => void };
        const opened = new Promise<void>((resolve) => (w.__openReads = resolve));
        const text = Blob.prototype.text;
        Blob.prototype.text = async function (this: Blob) {
          await opened;
          Blob.prototype.text = text;
          return text.call(this);
        };
      });
    const openReads = () => page.evaluate(() => (window as unknown as { __openReads: () => void }).__openReads());
    tree(join(work, 'vanishing'), { 'readme.md': 'a\n', 'src/a.c': 'int a;\n', 'src/b.c': 'int b;\n' });
    tree(join(work, 'thinning'), { 'readme.md': 'a\n', 'src/a.c': 'int a;\n', 'src/b.c': 'int b;\n' });

    await page.getByRole('button', { name: '新しい比較を開く' }).click();
    const panel = page.locator('.ws-panel:not([hidden])');
    await panel.getByRole('button', { name: 'フォルダを比較' }).click();
    await gateReads();
    await panel.locator('input.fv-directory-input[data-side=left]').setInputFiles(join(work, 'vanishing'));
    await panel.locator('.fv-selector[data-side=left] .fv-selector-name', { hasText: '読み込み中…' }).waitFor();
    rmSync(join(work, 'vanishing'), { recursive: true, force: true });
    await openReads();
    const notice = page.locator('.toast', { hasText: 'フォルダを読み込めませんでした' });
    await notice.waitFor();
    expect(await notice.textContent()).toContain('フォルダが見つかりません。移動または削除された可能性があります。');
    expect(await panel.locator('.fv-selector[data-side=left] .fv-selector-name').textContent()).toBe('クリックして選択');
    expect(await panel.locator('.fv-selector[data-side=left] .fv-selector-count').count()).toBe(0);

    await gateReads();
    await panel.locator('input.fv-directory-input[data-side=right]').setInputFiles(join(work, 'thinning'));
    await panel.locator('.fv-selector[data-side=right] .fv-selector-name', { hasText: '読み込み中…' }).waitFor();
    rmSync(join(work, 'thinning', 'src', 'b.c'));
    await openReads();
    await panel.locator('.fv-selector[data-side=right] .fv-selector-count', { hasText: '2 ファイル' }).waitFor();
    await page.locator('.toast-title', { hasText: '1 件のファイルを読み込めませんでした' }).waitFor();
  });
});
