// The library of comparisons in the browser: a compared pair comes back as a
// "最近" chip after a reload and reopens; the library screen renames, saves
// and deletes; a file pair reopens waiting for its files.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openWebBuild, type WebBuildSession, workspaceReady } from './harness';

const LIBRARY_KEY = 'velmaris.library.v1';


describe('library of comparisons in the browser', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild();
    await workspaceReady(session.page);
  });
  afterAll(async () => {
    await session?.close();
  });

  it('a compared pair comes back as a chip after a reload and reopens its results', async () => {
    const { page } = session;
    await page.getByLabel('変更前のテキスト').fill('営業時間は 10:00 から\n');
    await page.getByLabel('変更後のテキスト').fill('営業時間は 9:30 から\n');
    await page.getByRole('button', { name: '比較する' }).click();
    await page.locator('.dv-row.dv-modified').first().waitFor();
    await page.waitForFunction((key) => (localStorage.getItem(key) ?? '').includes('"modified":1'), LIBRARY_KEY);
    // After a reload the chip stands in the intake panel of a new, empty tab.
    await page.reload();
    await workspaceReady(page);
    await page.getByRole('button', { name: '新しい比較を開く' }).click();
    const chip = page.locator('.ws-panel:not([hidden])').getByRole('group', { name: '最近の比較' }).getByRole('button', { name: '変更前.txt ↔ 変更後.txt' });
    expect(await chip.getAttribute('title')).toBe('変更前.txt ↔ 変更後.txt');
    await chip.click();
    const shown = page.locator('.ws-panel:not([hidden]) .dv-row.dv-modified .dv-cell-right');
    await shown.first().waitFor();
    expect(await shown.first().textContent()).toContain('9:30');
  });

  it('the library screen renames, saves and deletes entries', async () => {
    const { page } = session;
    await page.getByRole('button', { name: '履歴', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: '比較の履歴' });
    await dialog.getByRole('button', { name: '「変更前.txt ↔ 変更後.txt」の名前を変更' }).click();
    await dialog.getByLabel('比較の名前').fill('営業時間の見直し');
    await dialog.getByLabel('比較の名前').press('Enter');
    await dialog.getByRole('button', { name: '「営業時間の見直し」を保存' }).click();
    const saved = dialog.getByRole('region', { name: '保存した比較' });
    expect(await saved.locator('.lb-entry-label').allTextContents()).toEqual(['営業時間の見直し']);
    expect(await saved.getByRole('button', { name: '「営業時間の見直し」を保存' }).getAttribute('aria-pressed')).toBe('true');
    const stored = JSON.parse((await page.evaluate((key) => localStorage.getItem(key), LIBRARY_KEY))!);
    expect(stored.entries[0]).toMatchObject({ title: '営業時間の見直し', saved: true });
    await dialog.getByRole('button', { name: '「営業時間の見直し」を削除' }).click();
    expect(await dialog.locator('.lb-entry').count()).toBe(0);
    await page.keyboard.press('Escape');
  });

  it('a recorded file pair reopens waiting for its files, named in the tab and the banner', async () => {
    const context = await session.browser.newContext({ locale: 'ja-JP', viewport: { width: 1400, height: 900 } });
    const entry = (name: string) => ({ name, kind: 'text', metadata: { name, sizeBytes: 1200, modifiedAt: '2026-12-01T00:00:00.000Z', picker: 'web' }, content: null });
    await context.addInitScript(
      ({ key, value }) => {
        if (!sessionStorage.getItem('seeded')) {
          localStorage.setItem(key, value);
          sessionStorage.setItem('seeded', '1');
        }
      },
      { key: LIBRARY_KEY, value: JSON.stringify({ v: 1, entries: [{ id: 'recent-1', title: null, saved: false, recordedAt: 1, counts: null, left: entry('old.csv'), right: entry('new.csv') }] }) },
    );
    const page = await context.newPage();
    await page.goto(session.baseUrl);
    await workspaceReady(page);
    const chip = page.getByRole('button', { name: 'old.csv ↔ new.csv' });
    expect(await chip.getAttribute('title')).toBe('old.csv ↔ new.csv（ファイルを選び直して開きます）');
    await chip.click();
    await page.getByText('履歴の比較を開いています。記録したファイルを左右それぞれ選び直してください。').waitFor();
    expect(await page.getByRole('tab').first().textContent()).toContain('old.csv ↔ new.csv');
    expect(await page.locator('.ws-status-line').textContent()).toBe('履歴のファイルを左右それぞれ選び直してください');
    await context.close();
  });
});
