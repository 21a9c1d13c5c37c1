// Display settings in the browser: the dark theme keeps every diff colour
// readable, settings survive a reload, and a corrupt record is left alone.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openWebBuild, type WebBuildSession, workspaceReady } from './harness';

const SETTINGS_KEY = 'velmaris.settings.v1';


async function compare(page: Page) {
  // Rows: equal, modified, removed, equal, added.
  await page.getByLabel('変更前のテキスト').fill('同じ行\n営業時間は 10:00 から 18:00 まで\n消える行\n終わり\n');
  await page.getByLabel('変更後のテキスト').fill('同じ行\n営業時間は 9:30 から 18:00 まで\n終わり\n追加の行\n');
  await page.getByRole('button', { name: '比較する' }).click();
  await page.locator('.dv-row.dv-modified .dv-hl').first().waitFor();
}

async function chooseTheme(page: Page, label: string) {
  await page.getByRole('button', { name: '表示設定' }).first().click();
  await page.getByRole('radio', { name: label }).check();
  await page.keyboard.press('Escape');
}

/**
 * Contrast of each coloured part of the rows: its text colour against its background, composited
 * over the backgrounds beneath it as the page paints them (WCAG relative luminance).
 */
function contrasts(page: Page) {
  return page.evaluate(() => {
    const parse = (c: string) => {
      const m = /rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)/.exec(c);
      return m ? { r: +m[1], g: +m[2], b: +m[3], a: m[4] === undefined ? 1 : +m[4] } : { r: 0, g: 0, b: 0, a: 0 };
    };
    const over = (top: { r: number; g: number; b: number; a: number }, under: { r: number; g: number; b: number }) => ({
      r: top.r * top.a + under.r * (1 - top.a),
      g: top.g * top.a + under.g * (1 - top.a),
      b: top.b * top.a + under.b * (1 - top.a),
    });
    const background = (el: Element | null): { r: number; g: number; b: number } => {
      if (!el) return { r: 255, g: 255, b: 255 };
      const own = parse(getComputedStyle(el).backgroundColor);
      if (own.a >= 1) return own;
      return over(own, background(el.parentElement));
    };
    const luminance = ({ r, g, b }: { r: number; g: number; b: number }) => {
      const ch = (v: number) => {
        const s = v / 255;
        return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
      };
      return 0.2126 * ch(r) + 0.7152 * ch(g) + 0.0722 * ch(b);
    };
    const ratio = (el: Element) => {
      const fg = over(parse(getComputedStyle(el).color), background(el));
      const a = luminance(fg);
      const b = luminance(background(el));
      return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
    };
    const parts: Record<string, string> = {
      'plain row': '.dv-row.dv-equal .dv-cell-left .dv-text',
      'added row': '.dv-row.dv-added .dv-cell-right .dv-text',
      'removed row': '.dv-row.dv-removed .dv-cell-left .dv-text',
      'modified row': '.dv-row.dv-modified .dv-cell-left .dv-text',
      'removed words': '.dv-row.dv-modified .dv-cell-left .dv-hl',
      'added words': '.dv-row.dv-modified .dv-cell-right .dv-hl',
      'line number': '.dv-row.dv-equal .dv-num',
      'added count': '.dv-stat-added',
      'removed count': '.dv-stat-removed',
      'modified count': '.dv-stat-modified',
      'pressed toggle': '.dv-button[aria-pressed="true"]',
    };
    const out: Record<string, number> = {};
    for (const [name, css] of Object.entries(parts)) {
      const el = document.querySelector(css);
      out[name] = el ? Math.round(ratio(el) * 100) / 100 : -1;
    }
    return out;
  });
}

/** Mean luminance (0..1) of a screenshot of the rows, read back through a canvas in the page. */
async function paintedLuminance(page: Page): Promise<number> {
  const shot = await page.locator('.dv-rows').first().screenshot();
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d')!;
    context.drawImage(image, 0, 0);
    const { data } = context.getImageData(0, 0, image.width, image.height);
    let sum = 0;
    for (let i = 0; i < data.length; i += 4) sum += (0.2126 * data[i] + 0.7152 * data[i + 1] + 0.0722 * data[i + 2]) / 255;
    return sum / (data.length / 4);
  }, shot.toString('base64'));
}

describe('display settings in the browser', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild();
    await workspaceReady(session.page);
  });
  afterAll(async () => {
    await session?.close();
  });

  it('every diff colour stays readable in the light and the dark theme, and the dark one is what is painted', async () => {
    const { page } = session;
    await compare(page);
    await chooseTheme(page, 'ライト');
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('light');
    const light = await contrasts(page);
    const lightPaint = await paintedLuminance(page);
    await chooseTheme(page, 'ダーク');
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
    const dark = await contrasts(page);
    for (const [theme, ratios] of [['light', light], ['dark', dark]] as const) {
      for (const [part, ratio] of Object.entries(ratios)) expect(ratio, `${theme}: ${part}`).toBeGreaterThanOrEqual(4.5);
    }
    const darkPaint = await paintedLuminance(page);
    expect(lightPaint).toBeGreaterThan(0.7);
    expect(darkPaint).toBeLessThan(0.25);
    // The rest of the interface follows, not only the rows.
    const header = await page.evaluate(() => getComputedStyle(document.querySelector('.app-header')!).backgroundColor);
    expect(header).not.toBe('rgb(255, 255, 255)');
  });

  it('keeps the theme, text size, tab width and default layout after a reload', async () => {
    const { page } = session;
    await page.getByRole('button', { name: '表示設定' }).first().click();
    await page.getByRole('radio', { name: 'ダーク' }).check();
    await page.getByLabel('文字サイズ').selectOption('15');
    await page.getByLabel('タブ幅').selectOption('8');
    await page.getByRole('radio', { name: '統合（1 列にまとめる）' }).check();
    await page.keyboard.press('Escape');
    expect(JSON.parse((await page.evaluate((key) => localStorage.getItem(key), SETTINGS_KEY))!)).toEqual({
      v: 1,
      theme: 'dark',
      fontSize: 15,
      tabWidth: 8,
      wrapLines: false,
      defaultLayout: 'unified',
    });
    await page.reload();
    await workspaceReady(page);
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
    await page.locator('.dv-rows').first().waitFor();
    const rows = await page.evaluate(() => {
      const el = document.querySelector('.dv-rows')!;
      return { fontSize: getComputedStyle(el).fontSize, tabSize: getComputedStyle(document.querySelector('.dv-cell')!).tabSize };
    });
    expect(rows).toEqual({ fontSize: '15px', tabSize: '8' });
    // A new tab opens in the chosen layout.
    await page.getByRole('button', { name: '新しい比較を開く' }).click();
    await page.getByLabel('変更前のテキスト').last().fill('a\n');
    await page.getByLabel('変更後のテキスト').last().fill('b\n');
    await page.getByRole('button', { name: '比較する' }).last().click();
    await page.locator('.ws-panel:not([hidden]) .dv-row-unified').first().waitFor();
  });

  it('wraps long lines: a row grows to its text, the next row starts below it, nothing scrolls sideways', async () => {
    const context = await session.browser.newContext({ locale: 'ja-JP', viewport: { width: 1200, height: 800 } });
    const page = await context.newPage();
    await page.goto(session.baseUrl);
    await workspaceReady(page);
    const long = `${'長い行の内容 '.repeat(40)}終わり`;
    await page.getByLabel('変更前のテキスト').fill(`一行目\n${long}\n三行目\n`);
    await page.getByLabel('変更後のテキスト').fill(`一行目\n${long}!\n三行目\n`);
    await page.getByRole('button', { name: '比較する' }).click();
    await page.locator('.dv-row[data-row="2"]').waitFor();
    const shape = () =>
      page.evaluate(() => {
        const box = (i: number) => document.querySelector(`.dv-row[data-row="${i}"]`)!.getBoundingClientRect();
        const cell = document.querySelector('.dv-row[data-row="1"] .dv-cell-left')!;
        const text = cell.querySelector('.dv-text')!.getBoundingClientRect();
        return {
          height: box(1).height,
          gap: Math.round(box(2).top - box(1).bottom),
          textInside: text.bottom <= cell.getBoundingClientRect().bottom + 0.5 && text.right <= cell.getBoundingClientRect().right + 0.5,
          bars: (document.querySelector('.dv-hbars') as HTMLElement).hidden,
        };
      });
    expect(await shape()).toMatchObject({ height: 20, bars: false });
    await page.getByRole('button', { name: '表示設定' }).first().click();
    await page.getByLabel('長い行を折り返す').check();
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.querySelector('.dv-row[data-row="1"]')!.getBoundingClientRect().height > 20);
    const wrapped = await shape();
    expect(wrapped.height % 20).toBe(0);
    expect(wrapped.height).toBeGreaterThanOrEqual(60);
    expect(wrapped).toMatchObject({ gap: 0, textInside: true, bars: true });
    await context.close();
  });

  it('the palette opens the settings and the library', async () => {
    const context = await session.browser.newContext({ locale: 'ja-JP', viewport: { width: 1200, height: 800 } });
    const page = await context.newPage();
    await page.goto(session.baseUrl);
    await workspaceReady(page);
    for (const [command, dialog] of [
      ['表示設定を開く', '表示設定'],
      ['比較の履歴を開く', '比較の履歴'],
    ]) {
      await page.keyboard.press('Control+K');
      await page.getByLabel('操作を検索').fill(command);
      await page.keyboard.press('Enter');
      await page.getByRole('dialog', { name: dialog }).waitFor();
      await page.keyboard.press('Escape');
      await page.getByRole('dialog', { name: dialog }).waitFor({ state: 'detached' });
    }
    await context.close();
  });

  it('a corrupt settings record warns once and is never overwritten', async () => {
    const context = await session.browser.newContext({ locale: 'ja-JP', viewport: { width: 1400, height: 900 } });
    await context.addInitScript((key) => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem(key, '{"v":1,"theme":"sepia"');
        sessionStorage.setItem('seeded', '1');
      }
    }, SETTINGS_KEY);
    const page = await context.newPage();
    await page.goto(session.baseUrl);
    await workspaceReady(page);
    await page.locator('.toast-title', { hasText: '設定を読み込めませんでした' }).waitFor();
    await chooseTheme(page, 'ダーク');
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
    expect(await page.evaluate((key) => localStorage.getItem(key), SETTINGS_KEY)).toBe('{"v":1,"theme":"sepia"');
    expect(await page.locator('.toast-title', { hasText: '設定を読み込めませんでした' }).count()).toBe(1);
    await context.close();
  });
});
