// Comparison profiles in the browser: applied from the results header, kept with the session,
// created in the profile editor with an ignore pattern, and a refused pattern explained before saving.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openWebBuild, type WebBuildSession, workspaceReady, pasteTexts } from './harness';



const profileSelect = (page: Page) => page.getByLabel('比較プロファイル', { exact: true });
const highlights = (page: Page) => page.locator('.ws-results .dv-hl').allTextContents();

describe('comparison profiles in the browser', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild();
    await workspaceReady(session.page);
  });
  afterAll(async () => {
    await session?.close();
  });

  async function freshPage() {
    const context = await session.browser.newContext({ locale: 'ja-JP', viewport: { width: 1400, height: 900 } });
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto(session.baseUrl);
    await workspaceReady(page);
    return { page, errors, close: () => context.close() };
  }

  it('単語単位 from the header shows word highlights with the run\'s evidence, and is kept after a reload', async () => {
    const { page, errors, close } = await freshPage();
    try {
      await pasteTexts(page, '会議は 月曜日 の 10:00 から 第一会議室 です\n', '会議は 火曜日 の 10:00 から 第一会議室 です\n');
      await page.getByRole('button', { name: '比較する' }).click();
      await page.locator('.ws-results .dv-row').first().waitFor();
      await profileSelect(page).selectOption({ label: '単語単位' });
      await page.getByRole('button', { name: '詳細' }).waitFor();
      // Whole words are marked, and only the changed ones.
      expect(await highlights(page)).toEqual(expect.arrayContaining(['月曜日', '火曜日']));
      expect((await highlights(page)).join('')).not.toContain('会議室');
      await page.getByRole('button', { name: '詳細' }).click();
      const hash = await page.locator('[data-evidence="resultHash"]').textContent();
      expect(hash).toMatch(/^[0-9a-f]{64}$/);
      await page.keyboard.press('Escape');

      // The plain options go off with a profile, and come back off it.
      expect(await page.getByLabel('空白を無視', { exact: true }).isChecked()).toBe(false);
      await page.waitForFunction(() => (localStorage.getItem('velmaris.session.v1') ?? '').includes('builtin-text-word'));
      await page.reload();
      await workspaceReady(page);
      await page.locator('.ws-results .dv-row').first().waitFor();
      expect(await profileSelect(page).inputValue()).toBe('builtin-text-word');
      await page.getByRole('button', { name: '詳細' }).waitFor();
      expect(await highlights(page)).toEqual(expect.arrayContaining(['月曜日', '火曜日']));

      await page.getByLabel('空白を無視', { exact: true }).check();
      expect(await profileSelect(page).inputValue()).toBe('builtin-runtime-text-ignore-whitespace');
      await expect.poll(() => page.getByRole('button', { name: '詳細' }).count()).toBe(0);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('a user profile with an ignore pattern, made in the editor and applied, compares masked text as equal', async () => {
    const { page, errors, close } = await freshPage();
    try {
      await pasteTexts(page, '注文番号 12345 を確認しました\n', '注文番号 67890 を確認しました\n');
      await page.getByRole('button', { name: '比較する' }).click();
      await page.locator('.ws-results .dv-row').first().waitFor();
      expect(await page.locator('.ws-results .dv-modified').count()).toBeGreaterThan(0);

      await page.getByRole('button', { name: 'プロファイルの管理' }).click();
      const editor = page.getByRole('dialog', { name: '比較プロファイル' });
      await editor.getByRole('button', { name: '新規作成' }).click();
      await editor.getByText('プロファイルを作成しました。').waitFor();
      await editor.getByLabel('名前').fill('番号を無視');

      await editor.getByLabel('比較の単位').selectOption('word');
      await editor.getByRole('button', { name: '無視ルールを追加' }).click();
      await editor.getByLabel('パターン').fill('\\d+');
      await editor.getByLabel('サンプル', { exact: true }).fill('ID: 12345');
      expect(await editor.getByLabel('変換後のサンプル').textContent()).toBe('ID: ▒');
      await editor.getByRole('button', { name: '保存' }).click();
      await editor.getByText('プロファイルを保存しました。').waitFor();
      await editor.getByRole('button', { name: '閉じる' }).click();

      await profileSelect(page).selectOption({ label: '番号を無視' });
      await page.getByRole('button', { name: '詳細' }).waitFor();
      await page.getByRole('button', { name: '詳細' }).click();
      expect(await page.getByRole('dialog', { name: 'プロファイル実行の詳細' }).getByText('無視ルールで隠した箇所').locator('..').textContent()).toContain('1');
      await page.keyboard.press('Escape');
      // The numbers are masked on both sides: the line compares equal.
      await expect.poll(() => page.locator('.ws-results .dv-modified').count()).toBe(0);
      expect(await page.locator('.ws-results .dv-equal').count()).toBeGreaterThan(0);
      expect(await highlights(page)).toEqual([]);
      const stats = await page.evaluate(() => JSON.parse(localStorage.getItem('velmaris.profiles.v1') ?? '{}'));
      expect(stats.profiles[0].settings.ignore.patterns[0].pattern).toBe('\\d+');
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('a pattern the safety check refuses is explained before it can be saved; a stale draft is refused by the store', async () => {
    const { page, close } = await freshPage();
    try {
      await page.evaluate(() => (window as unknown as { dispatchEvent(e: Event): void }).dispatchEvent(new Event('velmaris:open-profile-editor')));
      const editor = page.getByRole('dialog', { name: '比較プロファイル' });
      await editor.getByRole('button', { name: '新規作成' }).click();
      await editor.getByRole('button', { name: '無視ルールを追加' }).click();
      await editor.getByLabel('パターン').fill('(a+)+$');
      await editor.getByText('照合に極端な時間がかかるおそれがあるため使えません', { exact: false }).waitFor();
      expect(await editor.getByRole('button', { name: '保存' }).isDisabled()).toBe(true);
      await editor.getByLabel('パターン').fill('a+$');
      expect(await editor.getByRole('button', { name: '保存' }).isDisabled()).toBe(false);
      // A pattern for another scope is refused by the text run's check, in the same place.
      await editor.getByLabel('対象').selectOption('path');
      await editor.getByText('テキスト比較では内容を対象とする無視ルールを指定してください。').waitFor();

      // Saved meanwhile from another window: the store refuses the stale draft and says why.
      await editor.getByLabel('対象').selectOption('content');
      await editor.getByRole('button', { name: '保存' }).click();
      await editor.getByText('プロファイルを保存しました。').waitFor();
      await page.evaluate(() => {
        const stored = JSON.parse(localStorage.getItem('velmaris.profiles.v1')!);
        stored.profiles[0].revision += 1;
        localStorage.setItem('velmaris.profiles.v1', JSON.stringify(stored));
      });
      await editor.getByLabel('名前').fill('ここでの変更');
      await editor.getByRole('button', { name: '保存' }).click();
      await editor.getByText('別の画面で更新されています。選び直して最新の内容を確認してください。').waitFor();
      expect(await editor.getByLabel('名前').inputValue()).toBe('ここでの変更');
    } finally {
      await close();
    }
  });
});
