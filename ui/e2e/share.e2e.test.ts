// A comparison handed on as a link: built in the share panel, opened in a fresh page.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openWebBuild, type WebBuildSession } from './harness';

describe('share link in the browser', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild();
  });
  afterAll(async () => {
    await session?.close();
  });

  it('builds a link in the panel that opens the same comparison in a new page and cleans the address', async () => {
    const { page, browser } = session;
    await page.waitForSelector('html[data-velmaris-ready="true"]');
    await page.getByLabel('変更前のテキスト').fill('共有する左\n同じ行\n');
    await page.getByLabel('変更後のテキスト').fill('共有する右\n同じ行\n');
    await page.getByRole('button', { name: '比較する', exact: true }).click();
    await page.getByRole('button', { name: '共有' }).click();
    const dialog = page.getByRole('dialog', { name: '差分を URL で共有' });
    const field = dialog.getByRole('textbox', { name: '共有 URL' });
    // On a busy two-core machine the panel's first opening (its chunk, the compression) took 10–30 s.
    await field.waitFor({ timeout: 55_000 });
    const link = await field.inputValue();
    expect(link).toMatch(/#d=[A-Za-z0-9_-]+$/);
    expect(await dialog.getByText('スマートフォン等のカメラから読み取って同じ差分を開けます。').isVisible()).toBe(true);
    expect(await dialog.getByRole('img', { name: '共有 URL の QR コード' }).isVisible()).toBe(true);

    const receiver = await browser.newContext({ locale: 'ja-JP', viewport: { width: 1400, height: 900 } });
    const opened = await receiver.newPage();
    await opened.goto(link);
    await opened.locator('.toast-title', { hasText: '共有URLから差分を読み込みました' }).waitFor();
    await opened.getByText('共有する右').first().waitFor();
    expect(opened.url()).toBe(`${session.baseUrl}index.html`);
    // Replaced, not pushed: as many history entries as a plain visit of the page gives.
    const plain = await receiver.newPage();
    await plain.goto(session.baseUrl);
    expect(await opened.evaluate(() => history.length)).toBe(await plain.evaluate(() => history.length));
    await receiver.close();
  });

  it('refuses a broken link with the error notice and leaves the workspace as it was', async () => {
    const context = await session.browser.newContext({ locale: 'ja-JP' });
    const page = await context.newPage();
    await page.goto(`${session.baseUrl}#d=not-a-payload`);
    await page.locator('.toast-title', { hasText: '旧形式の共有 URL は期限切れです' }).waitFor();
    expect(await page.getByLabel('変更前のテキスト').inputValue()).toBe('');
    await context.close();
  });
});
