// JSON and YAML compared by structure in the browser: key order gone, a broken side told.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openWebBuild, type WebBuildSession } from './harness';

describe('JSON / YAML key order in the browser', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild();
    await session.page.waitForSelector('html[data-velmaris-ready="true"]');
  });
  afterAll(async () => {
    await session?.close();
  });

  it('shows no difference for key order with the option on, and the status bar for a broken side', async () => {
    const { page } = session;
    await page.getByTestId('file-input-left').setInputFiles([
      { name: 'a.json', mimeType: 'application/json', buffer: Buffer.from('{"name":"velmaris","version":1,"deps":{"b":2,"a":1}}\n') },
      { name: 'b.json', mimeType: 'application/json', buffer: Buffer.from('{\n  "deps": {"a": 1, "b": 2},\n  "version": 1,\n  "name": "velmaris"\n}\n') },
    ]);
    await page.getByRole('button', { name: '比較する', exact: true }).click();
    await page.locator('.ws-results .dv-row').first().waitFor();
    expect(await page.locator('.dv-stat-none').count()).toBe(0);

    await page.getByLabel('JSON / YAML のキー順を無視').check();
    await page.locator('.dv-stat-none', { hasText: '差分なし' }).waitFor();

    // A trailing comma on the right: that side falls back to its raw text and the user is told.
    await page.getByRole('button', { name: '編集に戻る' }).click();
    await page.getByLabel('変更後のテキスト').fill('{"name": "velmaris",}\n');
    await page.getByRole('button', { name: '比較する', exact: true }).click();
    await page.locator('.toast-title', { hasText: '右ファイルのパース失敗: 生テキスト比較にフォールバック' }).waitFor();
    const bar = page.locator('.ws-structured-status');
    await bar.waitFor();
    expect(await bar.textContent()).toContain('JSON / YAML として読み取れなかったため、テキストとして比較しています（変更後: ');
    await bar.getByRole('button', { name: 'キー順の無視をやめる' }).click();
    expect(await bar.count()).toBe(0);
    expect(await page.getByLabel('JSON / YAML のキー順を無視').isChecked()).toBe(false);
  });
  it('names the path of each changed row in its tooltip while key order is ignored', async () => {
    const { page } = session;
    await page.reload();
    await page.waitForSelector('html[data-velmaris-ready="true"]');
    await page.getByTestId('file-input-left').setInputFiles([
      { name: 'a.json', mimeType: 'application/json', buffer: Buffer.from('{"name":"app","dependencies":{"react":"18.0.0","vite":"5.0.0"}}\n') },
      { name: 'b.json', mimeType: 'application/json', buffer: Buffer.from('{"dependencies":{"vite":"5.0.0","react":"19.0.0"},"name":"app"}\n') },
    ]);
    await page.getByRole('button', { name: '比較する', exact: true }).click();
    await page.locator('.ws-results .dv-row').first().waitFor();
    const changedTitles = () => page.locator('.ws-results .dv-row:not(.dv-equal)').evaluateAll((rows) => rows.map((row) => row.getAttribute('title')));
    expect((await changedTitles()).every((title) => title === null)).toBe(true);

    await page.getByLabel('JSON / YAML のキー順を無視').check();
    await page.locator('.ws-results .dv-row.dv-modified').first().waitFor();
    expect(await changedTitles()).toEqual(['パス: $.dependencies.react']);
  });
});
