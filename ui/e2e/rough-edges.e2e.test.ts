// Things a new user tripped over in the web build: each case keeps one of them from coming back.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openWebBuild, type WebBuildSession } from './harness';

const RULER_TIP = '変更の位置（クリックで移動）';

/** A page in a context of its own: no session stored by another case, in local storage or its copy. */
async function fresh(session: WebBuildSession): Promise<Page> {
  const context = await session.browser.newContext({ locale: 'ja-JP', viewport: { width: 1400, height: 900 } });
  const page = await context.newPage();
  page.on('close', () => void context.close());
  await page.goto(session.baseUrl);
  await page.waitForSelector('html[data-velmaris-ready="true"]');
  return page;
}

/** Two texts of 200 lines where every tenth line differs: 20 changes, the first one at the top. */
async function typePair(page: Page) {
  const lines = Array.from({ length: 200 }, (_, i) => `行 ${i + 1}`);
  await page.getByLabel('変更前のテキスト').fill(lines.join('\n') + '\n');
  await page.getByLabel('変更後のテキスト').fill(lines.map((l, i) => (i % 10 === 0 ? `${l} 改` : l)).join('\n') + '\n');
}

const tipShown = (page: Page) =>
  page.evaluate((text) => [...document.querySelectorAll('*')].some((el) => el.children.length === 0 && el.textContent === text && el.checkVisibility()), RULER_TIP);

describe('rough edges of the workspace', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild();
  });
  afterAll(async () => {
    await session?.close();
  });

  it('the overview ruler explains itself while pointed at and not after the tab is switched away', async () => {
    const page = await fresh(session);
    await typePair(page);
    await page.getByRole('button', { name: '比較する', exact: true }).click();
    const ruler = page.locator('.ws-results .dv-ruler');
    await ruler.waitFor();
    // No system tooltip: it is what stayed on screen after the tab had gone.
    expect(await page.locator(`[title="${RULER_TIP}"]`).count()).toBe(0);
    await ruler.hover();
    await page.waitForFunction((text) => [...document.querySelectorAll('.dv-ruler-tip')].some((el) => el.textContent === text && el.checkVisibility()), RULER_TIP);
    await page.getByRole('button', { name: '新しい比較を開く' }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('tab', { name: '新しい比較 2' }).waitFor();
    await page.getByRole('tab', { name: '新しい比較 2' }).focus();
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowRight');
    expect(await page.getByRole('tab', { name: '新しい比較 2' }).getAttribute('aria-selected')).toBe('true');
    expect(await tipShown(page)).toBe(false);
    await page.close();
  });

  it('after 比較する the first F7 moves on from the change the indicator names', async () => {
    const page = await fresh(session);
    await typePair(page);
    await page.getByRole('button', { name: '比較する', exact: true }).click();
    const position = page.locator('.ws-results .dv-position');
    await position.waitFor();
    expect(await position.textContent()).toBe('変更 1 / 20');
    await page.keyboard.press('F7');
    await page.locator('.ws-results .dv-position', { hasText: '変更 2 / 20' }).waitFor();
    expect(await page.locator('.ws-results .dv-row[data-current="true"]').first().textContent()).toContain('行 11');
    await page.close();
  });

  it('the layout and 変更のみ chosen in the preview are what the results open with, and back again', async () => {
    const page = await fresh(session);
    await typePair(page);
    const preview = page.locator('section.ws-preview');
    await preview.locator('.dv-row').first().waitFor();
    await preview.getByRole('button', { name: '統合' }).click();
    await preview.getByRole('button', { name: '変更のみ' }).click();
    await preview.locator('.dv-layout-unified').waitFor();
    await page.getByRole('button', { name: '比較する', exact: true }).click();
    const results = page.locator('.ws-results');
    await results.locator('.dv-layout-unified .dv-row').first().waitFor();
    expect(await results.getByRole('button', { name: '変更のみ' }).getAttribute('aria-pressed')).toBe('true');
    expect(await results.getByRole('button', { name: '統合' }).getAttribute('aria-pressed')).toBe('true');
    // Rows without a change are not drawn.
    const drawn = await results.locator('.dv-row').evaluateAll((rows) => rows.map((r) => r.classList.contains('dv-removed') || r.classList.contains('dv-added')));
    expect(drawn.length).toBeGreaterThan(0);
    expect(drawn.every(Boolean)).toBe(true);
    await results.getByRole('button', { name: '分割' }).click();
    await page.getByRole('button', { name: '編集に戻る' }).click();
    await preview.locator('.dv-layout-split').waitFor();
    expect(await preview.getByRole('button', { name: '変更のみ' }).getAttribute('aria-pressed')).toBe('true');
    await page.close();
  });
});
