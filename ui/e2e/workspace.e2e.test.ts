// The comparison workspace in a plain browser, used as a new user would.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openWebBuild, timeLimitMs, type WebBuildSession, workspaceReady, pasteTexts } from './harness';

const SESSION_KEY = 'velmaris.session.v1';
// 「日本語の文章です」 in Shift_JIS: not valid UTF-8, so the encoding is a guess.
const SJIS_TEXT = Buffer.from([0x93, 0xfa, 0x96, 0x7b, 0x8c, 0xea, 0x82, 0xcc, 0x95, 0xb6, 0x8f, 0xcd, 0x82, 0xc5, 0x82, 0xb7, 0x0a]);


async function newPage(browser: Browser, baseUrl: string, initScript?: string): Promise<{ page: Page; errors: string[]; close(): Promise<void> }> {
  const context = await browser.newContext({ locale: 'ja-JP', viewport: { width: 1400, height: 900 } });
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(baseUrl);
  await workspaceReady(page);
  return { page, errors, close: () => context.close() };
}

const toastTitles = (page: Page) => page.locator('.toast-title').allTextContents();

async function waitForToast(page: Page, title: string) {
  await page.locator('.toast-title', { hasText: title }).first().waitFor();
}

/** Drops files on an element the way a file manager would, with a DataTransfer built in the page. */
async function dropFiles(page: Page, selector: string, files: Array<{ name: string; bytes: number[] }>) {
  await page.evaluate(
    ({ selector, files }) => {
      const target = document.querySelector(selector);
      if (!target) throw new Error(`no ${selector}`);
      const transfer = new DataTransfer();
      for (const f of files) transfer.items.add(new File([new Uint8Array(f.bytes)], f.name));
      target.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      target.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    },
    { selector, files },
  );
}

const bytesOf = (text: string) => [...Buffer.from(text, 'utf8')];

describe('comparison workspace in the browser', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild();
    await workspaceReady(session.page);
  });
  afterAll(async () => {
    await session?.close();
  });

  it('paste, preview, compare, switch layout, navigate, use tabs and come back after a reload', async () => {
    const { page, context } = session;
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    const left = page.getByLabel('変更前のテキスト');
    const right = page.getByLabel('変更後のテキスト');
    expect(await page.locator('.ws-status-line').textContent()).toBe('左右にテキストを入力するか、ファイルを選んでください');
    expect(await page.getByRole('button', { name: '比較する', exact: true }).isDisabled()).toBe(true);

    // A real paste through the clipboard on the left, typing on the right.
    await page.evaluate(() => navigator.clipboard.writeText('一行目\n二行目は古い\n三行目\n四行目\n五行目\n六行目\n'));
    await left.click();
    await page.keyboard.press('Control+V');
    expect(await left.inputValue()).toBe('一行目\n二行目は古い\n三行目\n四行目\n五行目\n六行目\n');
    await right.fill('一行目\n二行目は新しい\n三行目\n四行目\n五行目\n六行目は変更\n七行目\n');

    await page.locator('.ws-preview-note', { hasText: '入力が止まると更新します' }).waitFor();
    await page.locator('.ws-preview-counts[data-stale="false"]').waitFor();
    expect(await page.locator('.ws-preview-counts').textContent()).toBe('+1 −0 ~2');
    expect(await page.locator('.ws-preview-counts').getAttribute('aria-label')).toBe('追加 1・削除 0・変更 2 行');
    expect(await page.locator('.ws-status-line').textContent()).toBe('比較できます');

    await page.getByRole('button', { name: '比較する', exact: true }).click();
    await page.locator('.ws-results .dv-layout-split .dv-row').first().waitFor();
    // Focus moves to the back button so the keyboard continues from the results.
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('編集に戻る');
    expect(await page.locator('.ws-results .dv-hl').count()).toBeGreaterThan(0);
    const highlighted = await page.locator('.ws-results .dv-cell-right .dv-hl').allTextContents();
    expect(highlighted.join('')).toContain('新しい');
    expect(await page.locator('.ws-pill-name').allTextContents()).toEqual(['変更前.txt', '変更後.txt']);

    await page.locator('.ws-results').getByRole('button', { name: /統合/ }).click();
    await page.locator('.ws-results .dv-layout-unified .dv-row').first().waitFor();

    const position = page.locator('.ws-results .dv-position');
    const first = await position.textContent();
    expect(first).toBe('変更 1 / 2');
    // The indicator names change 1, so the first press moves on to change 2.
    await page.keyboard.press('F7');
    await page.locator('.ws-results .dv-position', { hasText: '変更 2 / 2' }).waitFor();
    await page.keyboard.press('Alt+ArrowUp');
    await page.locator('.ws-results .dv-position', { hasText: '変更 1 / 2' }).waitFor();
    await page.keyboard.press('Alt+ArrowDown');
    await page.locator('.ws-results .dv-position', { hasText: '変更 2 / 2' }).waitFor();

    // A second tab: opened, announced and focused; arrows move between tabs.
    await page.getByRole('button', { name: '新しい比較を開く' }).click();
    const tabs = page.getByRole('tab');
    await page.getByRole('tab', { name: '新しい比較 2' }).waitFor();
    expect(await page.getByTestId('tab-announcement').textContent()).toBe('新しい比較 2を開きました');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('role'))).toBe('tab');
    expect(await tabs.nth(1).getAttribute('aria-selected')).toBe('true');
    // The first tab's results stay rendered, hidden.
    expect(await page.locator('.ws-panel[data-inactive="true"] .dv-row').count()).toBeGreaterThan(0);
    await page.keyboard.press('ArrowRight');
    expect(await tabs.nth(0).getAttribute('aria-selected')).toBe('true');
    await page.keyboard.press('End');
    expect(await tabs.nth(1).getAttribute('aria-selected')).toBe('true');

    await page.locator('.ws-panel:not([hidden])').getByLabel('変更前のテキスト').fill('保存される左\n');
    await page.locator('.ws-panel:not([hidden])').getByLabel('変更後のテキスト').fill('保存される右\n');
    expect(await tabs.allTextContents()).toEqual(['変更前.txt ↔ 変更後.txt', '変更前.txt ↔ 変更後.txt']);

    // A third tab closed again with Delete: announced, focus back on the tab that became current.
    await page.getByRole('button', { name: '新しい比較を開く' }).click();
    await page.getByRole('tab', { name: '新しい比較 3' }).waitFor();
    await page.keyboard.press('Delete');
    await page.getByTestId('tab-announcement').filter({ hasText: '新しい比較 3を閉じました' }).waitFor();
    expect(await tabs.count()).toBe(2);
    expect(await tabs.nth(1).getAttribute('aria-selected')).toBe('true');
    expect(await page.evaluate(() => document.activeElement?.id)).toBe(await tabs.nth(1).getAttribute('id'));

    // Only the active tab is saved; after a reload it is the one tab.
    await page.waitForFunction((key) => localStorage.getItem(key)?.includes('保存される左'), SESSION_KEY);
    await page.reload();
    await workspaceReady(page);
    expect(await tabs.count()).toBe(1);
    expect(await page.getByLabel('変更前のテキスト').inputValue()).toBe('保存される左\n');
    expect(await page.getByLabel('変更後のテキスト').inputValue()).toBe('保存される右\n');
    await page.locator('.ws-preview-counts', { hasText: '+0 −0 ~1' }).waitFor();
    expect(session.errors).toEqual([]);
  });

  it('a Shift_JIS and a UTF-8 file picked together fill both sides, the guess is marked and can be changed', async () => {
    const { page, errors, close } = await newPage(session.browser, session.baseUrl);
    try {
      await page.getByTestId('file-input-left').setInputFiles([
        { name: '旧.txt', mimeType: 'text/plain', buffer: SJIS_TEXT },
        { name: '新.txt', mimeType: 'text/plain', buffer: Buffer.from('日本語の文章です\n追記\n', 'utf8') },
      ]);
      await page.locator('.ws-slot[data-side="left"] .ws-encoding-badge').waitFor();
      expect(await page.getByLabel('変更前のテキスト').inputValue()).toBe('日本語の文章です\n');
      expect(await page.locator('.ws-slot[data-side="left"] .ws-encoding-badge').textContent()).toBe('Shift_JIS?');
      expect(await page.locator('.ws-slot[data-side="left"] .ws-encoding-badge').getAttribute('title')).toBe(
        '左 (旧.txt): バイト列からの推定。必要なら切り替えてください',
      );
      expect(await page.locator('.ws-slot[data-side="right"] .ws-encoding-badge').textContent()).toBe('UTF-8');

      await page.getByRole('button', { name: '比較する', exact: true }).click();
      await page.locator('.ws-results .dv-row').first().waitFor();
      expect(await page.locator('.ws-header-badges .ws-encoding-badge').allTextContents()).toEqual(['Shift_JIS?', 'UTF-8']);

      await page.locator('.ws-header-badges .ws-encoding-badge[data-side="left"]').click();
      await page.getByText('左のエンコーディング').waitFor();
      await page.getByRole('menuitemradio', { name: 'EUC-JP' }).click();
      await waitForToast(page, 'EUC-JP で読み直しました');
      // A manual choice is no guess any more.
      expect(await page.locator('.ws-slot[data-side="left"] .ws-encoding-badge, .ws-header-badges [data-side="left"]').first().textContent()).toBe('EUC-JP');
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('works from the keyboard: the palette loads the sample, Alt+S swaps, Ctrl+Enter compares', async () => {
    const { page, errors, close } = await newPage(session.browser, session.baseUrl);
    try {
      await page.keyboard.press('Control+K');
      await page.getByLabel('操作を検索').fill('サンプル');
      await page.keyboard.press('Enter');
      await page.getByRole('tab', { name: '営業時間_変更前.txt ↔ 営業時間_変更後.txt' }).waitFor();
      await page.getByLabel('変更前のテキスト').focus();
      await page.keyboard.press('Alt+S');
      await page.getByRole('tab', { name: '営業時間_変更後.txt ↔ 営業時間_変更前.txt' }).waitFor();
      await page.keyboard.press('Control+Enter');
      await page.locator('.ws-results .dv-row').first().waitFor();
      expect(await page.locator('.ws-pill-name').allTextContents()).toEqual(['営業時間_変更後.txt', '営業時間_変更前.txt']);
      await page.getByRole('button', { name: '編集に戻る' }).click();
      expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('変更前のテキスト');
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('the preview waits while an input method composes and updates once the text is committed', async () => {
    const { page, errors, close } = await newPage(session.browser, session.baseUrl);
    try {
      await page.getByLabel('変更前のテキスト').fill('あ\n');
      await page.getByLabel('変更後のテキスト').fill('あ\n');
      await page.locator('.ws-preview-counts', { hasText: '差分なし' }).waitFor();
      await page.getByLabel('変更後のテキスト').press('End');
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Input.imeSetComposition', { text: 'にほん', selectionStart: 3, selectionEnd: 3 });
      await page.waitForTimeout(900);
      expect(await page.locator('.ws-preview-note').textContent()).toBe('入力が止まると更新します');
      expect(await page.locator('.ws-preview-counts').textContent()).toBe('差分なし');
      await cdp.send('Input.insertText', { text: '日本' });
      await page.locator('.ws-preview-counts', { hasText: '+1 −0 ~0' }).waitFor();
      expect(await page.getByLabel('変更後のテキスト').inputValue()).toBe('あ\n日本');
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('two long texts skip the preview and are compared in the worker after 比較する', async () => {
    const { page, errors, close } = await newPage(session.browser, session.baseUrl);
    try {
      const line = (i: number) => `行 ${i} ${'あ'.repeat(40)}\n`;
      const left = Array.from({ length: 13_000 }, (_, i) => line(i)).join('');
      const right = left.replace('行 6000 ', '行 6000 変更 ');
      expect(left.length).toBeGreaterThan(600_000);
      await pasteTexts(page, left, right);
      const note = `${(left.length + right.length).toLocaleString('en-US')} 文字は「比較する」で比較します`;
      await page.locator('.ws-preview-note', { hasText: note }).waitFor();
      const started = Date.now();
      await page.getByLabel('変更後のテキスト').press('End');
      await page.keyboard.type('x');
      expect(Date.now() - started).toBeLessThan(timeLimitMs(1_000));
      await page.getByRole('button', { name: '比較する', exact: true }).click();
      await page.locator('.ws-results .dv-row').first().waitFor();
      await page.locator('.ws-results .dv-position', { hasText: '/ 2' }).waitFor();
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('cancelling a running comparison returns to the inputs, as they were, with no worker left running', async () => {
    const { page, errors, close } = await newPage(session.browser, session.baseUrl);
    try {
      // Unrelated lines around one shared line: the search has to run to its end, so the
      // comparison is still running when cancelled (sides with no line in common need no search).
      const side = (mark: string) => Array.from({ length: 40_000 }, (_, i) => (i === 20_000 ? '共通の行\n' : `${mark} ${i} ${'x'.repeat(12)}\n`)).join('');
      const left = side('左');
      const right = side('右');
      await pasteTexts(page, left, right);
      await page.locator('.ws-preview-note').waitFor();
      expect(page.workers()).toHaveLength(0);
      await page.getByRole('button', { name: '比較する', exact: true }).click();
      await page.getByText('ブラウザで差分を計算しています…').waitFor();
      await expect.poll(() => page.workers().length).toBe(1);
      await page.getByRole('progressbar', { name: '差分の計算' }).waitFor();
      // The search reports how far it has come while it runs.
      await page.locator('.ws-notice .ws-muted', { hasText: '行まで探索済み' }).waitFor();
      await page.getByRole('button', { name: '比較をキャンセル' }).click();
      await page.getByRole('heading', { name: '貼り付けるか、ファイルを置いてください。' }).waitFor();
      await expect.poll(() => page.workers().length).toBe(0);
      const values = await page.evaluate(() =>
        ['left', 'right'].map((side) => document.querySelector<HTMLTextAreaElement>(`textarea[data-side="${side}"]`)!.value),
      );
      expect(values).toEqual([left, right]);
      // Nothing starts the cancelled work again behind the user's back.
      await page.waitForTimeout(1_000);
      expect(page.workers()).toHaveLength(0);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('refuses bad input with its message and leaves the workspace as it was', async () => {
    const { page, errors, close } = await newPage(session.browser, session.baseUrl);
    try {
      await page.getByLabel('変更前のテキスト').fill('そのまま\n');
      await dropFiles(page, '.ws-slot[data-side="right"]', [{ name: 'binary.txt', bytes: [0x61, 0x00, 0x62] }]);
      await waitForToast(page, 'binary.txt を読み込めませんでした');
      expect(await page.locator('.toast-description').first().textContent()).toBe('テキストとして読み込めない形式です。対応するファイルを選んでください。');

      await dropFiles(page, '.ws-slot[data-side="left"]', [
        { name: 'a.txt', bytes: bytesOf('a') },
        { name: 'b.txt', bytes: bytesOf('b') },
        { name: 'c.txt', bytes: bytesOf('c') },
      ]);
      await waitForToast(page, 'ファイルは2つまで選んでください');
      expect(await page.getByLabel('変更前のテキスト').inputValue()).toBe('そのまま\n');
      expect(await page.getByLabel('変更後のテキスト').inputValue()).toBe('');
      expect(await page.locator('.ws-status-line').textContent()).toBe('変更後を入力してください');

      // Two files dropped on the right slot still go left then right.
      await dropFiles(page, '.ws-slot[data-side="right"]', [
        { name: 'first.txt', bytes: bytesOf('1\n') },
        { name: 'second.txt', bytes: bytesOf('2\n') },
      ]);
      await page.getByRole('tab', { name: 'first.txt ↔ second.txt' }).waitFor();
      expect(await page.getByLabel('変更前のテキスト').inputValue()).toBe('1\n');
      expect(await page.getByLabel('変更後のテキスト').inputValue()).toBe('2\n');
      // The drop is undoable.
      await page.getByRole('button', { name: '元に戻す' }).click();
      expect(await page.getByLabel('変更前のテキスト').inputValue()).toBe('そのまま\n');
      // So is clearing, from its notice.
      await page.getByRole('button', { name: '比較をクリア' }).click();
      await waitForToast(page, '比較をクリアしました');
      expect(await page.getByLabel('変更前のテキスト').inputValue()).toBe('');
      await page.locator('.toast').getByRole('button', { name: '元に戻す' }).click();
      expect(await page.getByLabel('変更前のテキスト').inputValue()).toBe('そのまま\n');
      // A file pasted from the file manager replaces the side like a drop.
      await page.evaluate(() => {
        const transfer = new DataTransfer();
        transfer.items.add(new File(['貼り付けたファイル\n'], 'pasted.txt'));
        const area = document.querySelector('textarea[data-side="left"]')!;
        area.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
      });
      await page.getByRole('tab', { name: 'pasted.txt' }).waitFor();
      expect(await page.getByLabel('変更前のテキスト').inputValue()).toBe('貼り付けたファイル\n');
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('a corrupt stored session starts a fresh workspace, says so, and is never overwritten', async () => {
    const seed = `if (!sessionStorage.getItem('seeded')) { sessionStorage.setItem('seeded', '1'); localStorage.setItem('${SESSION_KEY}', '{"v":1,"leftContent":'); }`;
    const { page, errors, close } = await newPage(session.browser, session.baseUrl, seed);
    try {
      await waitForToast(page, '前回のセッションを復元できませんでした');
      expect(await page.getByRole('tab').allTextContents()).toEqual(['新しい比較 1']);
      await page.getByLabel('変更前のテキスト').fill('新しい入力');
      await page.waitForTimeout(800);
      expect(await page.evaluate((key) => localStorage.getItem(key), SESSION_KEY)).toBe('{"v":1,"leftContent":');
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('storage that throws warns once and the comparison goes on', async () => {
    const throwing = `Storage.prototype.setItem = function () { throw new DOMException('quota', 'QuotaExceededError'); };`;
    const { page, errors, close } = await newPage(session.browser, session.baseUrl, throwing);
    try {
      await page.getByLabel('変更前のテキスト').fill('a\n');
      await page.getByLabel('変更後のテキスト').fill('b\n');
      await waitForToast(page, 'セッションを自動保存できませんでした');
      await page.getByLabel('変更後のテキスト').fill('c\n');
      await page.waitForTimeout(800);
      expect((await toastTitles(page)).filter((t) => t === 'セッションを自動保存できませんでした')).toHaveLength(1);
      await page.getByRole('button', { name: '比較する', exact: true }).click();
      await page.locator('.ws-results .dv-row').first().waitFor();
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('eight tabs in a narrow window shorten their labels and stay within the tab bar', async () => {
    const { page, errors, close } = await newPage(session.browser, session.baseUrl);
    try {
      await page.setViewportSize({ width: 900, height: 600 });
      for (let i = 1; i < 8; i += 1) await page.getByRole('button', { name: '新しい比較を開く' }).click();
      await page.locator('.ws-panel:not([hidden])').getByLabel('変更前のテキスト').fill('長い名前の比較になるように左右を入力します');
      const edges = await page.evaluate(() => {
        const bar = document.querySelector('.ws-tablist')!.getBoundingClientRect();
        const tabs = [...document.querySelectorAll('.ws-tab-wrap')].map((t) => t.getBoundingClientRect());
        return { inside: tabs.every((t) => t.left >= bar.left - 0.5 && t.right <= bar.right + 0.5), add: document.querySelector('.ws-tab-add')!.getBoundingClientRect().right };
      });
      expect(edges.inside).toBe(true);
      expect(edges.add).toBeLessThanOrEqual(900);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('typing into a CR LF file keeps its line breaks: no line-ending difference appears', async () => {
    const { page, errors, close } = await newPage(session.browser, session.baseUrl);
    try {
      const text = '一行目\r\n二行目\r\n三行目\r\n';
      await dropFiles(page, '.ws-slot[data-side="left"]', [
        { name: 'a.txt', bytes: bytesOf(text) },
        { name: 'b.txt', bytes: bytesOf(text) },
      ]);
      await waitForToast(page, 'b.txt を読み込みました');
      const area = page.getByLabel('変更前のテキスト');
      await area.focus();
      await page.keyboard.press('Control+End');
      await page.keyboard.type('四行目');
      await page.locator('.ws-preview .dv-summary', { hasText: '削除 1 行' }).waitFor();
      expect(await page.locator('.ws-preview .dv-summary').textContent()).not.toContain('改行コード');
      expect(await area.inputValue()).toBe('一行目\n二行目\n三行目\n四行目');
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('ignoring whitespace in the results reruns the comparison and keeps the change the user was on', async () => {
    const { page, errors, close } = await newPage(session.browser, session.baseUrl);
    try {
      const lines = Array.from({ length: 300 }, (_, i) => `行 ${i + 1}`);
      await page.getByLabel('変更前のテキスト').fill(lines.join('\n') + '\n');
      await page.getByLabel('変更後のテキスト').fill(lines.map((l, i) => ((i + 1) % 50 === 0 ? `${l} 変更` : l)).join('\n') + '\n');
      await page.getByRole('button', { name: '比較する', exact: true }).click();
      await page.locator('.ws-results .dv-row').first().waitFor();
      for (let i = 0; i < 3; i += 1) await page.keyboard.press('F7');
      await page.locator('.dv-position', { hasText: '変更 3 / 6' }).waitFor();
      await page.getByLabel('空白を無視').check();
      await page.locator('.ws-results .dv-row').first().waitFor();
      expect(await page.locator('.dv-position').textContent()).toBe('変更 3 / 6');
      expect(await page.locator('.ws-results .dv-row[data-current="true"]').first().textContent()).toContain('行 150');
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});
