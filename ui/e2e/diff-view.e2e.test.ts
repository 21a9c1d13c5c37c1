import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openWebBuild, timeLimitMs, type WebBuildSession } from './harness';

/** Longest main-thread task allowed while the user scrolls. */
const MAX_TASK_MS = timeLimitMs(100);

describe('diff view on a small pair', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild('__test/diff-view.html?pair=small');
    await session.page.waitForSelector('html[data-diff-view-ready="true"]');
  });
  afterAll(async () => {
    await session?.close();
  });

  it('shows the rows side by side with counts and intra-line highlights', async () => {
    const { page } = session;
    await page.locator('.dv-row-split.dv-modified').first().waitFor();
    expect(await page.locator('.dv-summary').textContent()).toContain('追加 1 行');
    const left = page.locator('.dv-row-split.dv-modified .dv-cell-left .dv-hl').filter({ hasText: '日' });
    const right = page.locator('.dv-row-split.dv-modified .dv-cell-right .dv-hl').filter({ hasText: '水' });
    expect(await left.isVisible()).toBe(true);
    expect(await right.isVisible()).toBe(true);
    expect(session.errors.filter((e) => !e.includes('404'))).toEqual([]);
  });

  it('switches to the unified layout: a modified row becomes a removed and an added line', async () => {
    const { page } = session;
    await page.getByRole('button', { name: '統合' }).click();
    await page.locator('.dv-row-unified').first().waitFor();
    const kinds = await page.locator('.dv-row-unified').evaluateAll((rows) =>
      rows.slice(0, 5).map((r) => (r.classList.contains('dv-removed') ? '-' : r.classList.contains('dv-added') ? '+' : '=')),
    );
    expect(kinds.join('')).toBe('==-+=');
    await page.getByRole('button', { name: '分割' }).click();
    await page.locator('.dv-row-split').first().waitFor();
  });

  it('moves to the next and previous change with F7, Shift+F7 and the buttons', async () => {
    const { page } = session;
    await page.locator('.dv-viewport').click({ position: { x: 5, y: 5 } });
    const position = page.locator('.dv-position');
    // The indicator names change 1 before any key; the first F7 therefore moves to change 2.
    expect(await position.textContent()).toBe('変更 1 / 5');
    await page.keyboard.press('F7');
    expect(await position.textContent()).toBe('変更 2 / 5');
    expect(await page.locator('[data-current="true"] .dv-cell-right').first().textContent()).toContain('水曜');
    await page.keyboard.press('Alt+ArrowDown');
    expect(await position.textContent()).toBe('変更 3 / 5');
    await page.keyboard.press('Shift+F7');
    expect(await position.textContent()).toBe('変更 2 / 5');
    await page.getByRole('button', { name: '次の変更' }).click();
    expect(await position.textContent()).toBe('変更 3 / 5');
    await page.getByRole('button', { name: '前の変更' }).hover();
    expect(await page.getByRole('tooltip').textContent()).toBe('前の変更 (Shift+F7 / Alt+↑)');
  });

  it('copies a selection on one side only, keeping blank lines', async () => {
    const { page } = session;
    await page.evaluate(() => {
      document.querySelector('.dv-viewport')!.scrollTop = 0;
    });
    const from = (await page.locator('.dv-row[data-row="2"] .dv-cell-left').boundingBox())!;
    const to = (await page.locator('.dv-row[data-row="6"] .dv-cell-left').boundingBox())!;
    await page.mouse.move(from.x + 2, from.y + 10);
    await page.mouse.down();
    await page.mouse.move(to.x + 400, to.y + 10, { steps: 5 });
    await page.mouse.up();
    const copied = await page.evaluate(() => {
      const data = new DataTransfer();
      const event = new ClipboardEvent('copy', { clipboardData: data, bubbles: true, cancelable: true });
      getSelection()!.anchorNode!.parentElement!.dispatchEvent(event);
      return data.getData('text/plain');
    });
    expect(copied).toBe('平日: 9:00 〜 18:00\n土曜: 10:00 〜 17:00\n定休日: 日曜・祝日\n\nご予約はお電話で承ります。');
  });

  it('scrolls a long line sideways on its own side, leaving the line numbers in place', async () => {
    const { page } = session;
    const long = page.locator('.dv-cell-left .dv-text').filter({ hasText: '注意事項' });
    await page.getByText('注意事項').first().evaluate((el) => el.closest('.dv-row')!.scrollIntoView());
    await long.waitFor();
    const box = (await long.boundingBox())!;
    const rightText = page.locator('.dv-cell-right .dv-text').filter({ hasText: '注意事項' });
    const rightBefore = (await rightText.boundingBox())!.x;
    const gutter = page.locator('.dv-row', { hasText: '注意事項' }).locator('.dv-num').first();
    const gutterBefore = (await gutter.boundingBox())!.x;
    await page.mouse.move(box.x + 100, box.y + 10);
    await page.mouse.wheel(300, 0);
    await page.waitForFunction((x) => {
      const el = [...document.querySelectorAll('.dv-cell-left .dv-text')].find((e) => e.textContent?.includes('注意事項'));
      return el !== undefined && el.getBoundingClientRect().x < x - 100;
    }, box.x);
    expect((await rightText.boundingBox())!.x).toBe(rightBefore);
    expect((await gutter.boundingBox())!.x).toBe(gutterBefore);
  });

  it('folds unchanged rows and opens a fold on click', async () => {
    const { page } = session;
    await page.getByRole('button', { name: '変更のない行を折りたたむ' }).click();
    const fold = page.locator('.dv-fold-button').first();
    await fold.waitFor();
    const label = (await fold.textContent()) ?? '';
    expect(label).toMatch(/変更のない 3\d 行を表示/);
    const before = await page.locator('.dv-fold-button').count();
    await fold.click();
    await page.waitForFunction((n) => document.querySelectorAll('.dv-fold-button').length === n - 1, before);
    expect(await page.getByText('備考 20: 変わらない行です。').first().isVisible()).toBe(true);
    await page.getByRole('button', { name: '変更のない行を折りたたむ' }).click();
  });
});

describe('notices', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild('__test/diff-view.html?pair=small');
    await session.page.waitForSelector('html[data-diff-view-ready="true"]');
  });
  afterAll(async () => {
    await session?.close();
  });

  it('shows errors as alerts, waits while hovered and then goes away by itself', async () => {
    const { page } = session;
    await page.getByRole('button', { name: '通知の例' }).click();
    const status = page.getByRole('status').filter({ hasText: '営業時間_変更後.txt を読み込みました' });
    const alert = page.getByRole('alert').filter({ hasText: '資料.pdf を読み込めませんでした' });
    await status.waitFor();
    expect(await alert.textContent()).toContain('テキストファイルでない可能性があります');
    await status.hover();
    await page.waitForTimeout(2_500);
    expect(await status.isVisible()).toBe(true);
    expect(await alert.isVisible()).toBe(true);
    await page.mouse.move(10, 300);
    await status.waitFor({ state: 'detached', timeout: 5_000 });
    await alert.waitFor({ state: 'detached', timeout: 5_000 });
  });
});

describe('diff view on a 100,000-row pair', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild('__test/diff-view.html?pair=large');
    await session.page.waitForSelector('html[data-diff-view-ready="true"]');
    await session.page.locator('.dv-row').first().waitFor();
  });
  afterAll(async () => {
    await session?.close();
  });

  it('keeps only the visible rows in the page', async () => {
    const count = await session.page.locator('.dv-row').count();
    expect(count).toBeGreaterThan(10);
    expect(count).toBeLessThan(150);
  });

  it('scrolls from top to bottom without a task longer than 100 ms', async () => {
    const { page } = session;
    await page.evaluate(() => {
      const w = window as unknown as { __longTasks: number[] };
      w.__longTasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) w.__longTasks.push(entry.duration);
      }).observe({ type: 'longtask' });
    });
    const viewport = page.locator('.dv-viewport');
    const box = (await viewport.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let i = 0; i < 40; i++) {
      await page.mouse.wheel(0, 1200);
      await page.waitForTimeout(16);
    }
    // jumps as when dragging the scroll bar or clicking the ruler
    for (let i = 0; i <= 20; i++) {
      await page.evaluate((f) => {
        const el = document.querySelector('.dv-viewport')!;
        el.scrollTop = (el.scrollHeight - el.clientHeight) * f;
      }, i / 20);
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    }
    const last = await page.locator('.dv-row').evaluateAll((rows) => Math.max(...rows.map((r) => Number(r.getAttribute('data-row')))));
    expect(last).toBe(99_999);
    expect(await page.getByText('const value99999 = compute(99999', { exact: false }).first().isVisible()).toBe(true);
    const tasks = await page.evaluate(() => (window as unknown as { __longTasks: number[] }).__longTasks);
    expect(tasks.filter((d) => d > MAX_TASK_MS)).toEqual([]);
  });

  it('finds a row far below the screen and marks the match', async () => {
    const { page } = session;
    await page.locator('.dv-viewport').focus();
    await page.keyboard.press('Control+f');
    const field = page.getByRole('searchbox', { name: '差分内を検索' });
    expect(await field.evaluate((el) => el === document.activeElement)).toBe(true);
    await page.keyboard.type('value77777 ');
    const match = page.locator('.dv-row[data-match="current"] .dv-found').first();
    await match.waitFor();
    expect(await match.textContent()).toBe('value77777 ');
    expect(await page.locator('.dv-search-count').textContent()).toBe('1 / 1 行');
    await page.keyboard.press('Escape');
    expect(await page.locator('.dv-found').count()).toBe(0);
  });

  it('jumps far with F7 from the view and with the overview ruler', async () => {
    const { page } = session;
    await page.evaluate(() => {
      document.querySelector('.dv-viewport')!.scrollTop = 0;
    });
    await page.locator('.dv-viewport').focus();
    await page.keyboard.press('F7');
    await page.keyboard.press('F7');
    expect(await page.locator('.dv-position').textContent()).toBe('変更 2 / 400');
    const ruler = (await page.locator('.dv-ruler').boundingBox())!;
    await page.mouse.click(ruler.x + ruler.width / 2, ruler.y + ruler.height / 2);
    await page.waitForFunction(() => {
      const rows = [...document.querySelectorAll('.dv-row[data-row]')].map((r) => Number(r.getAttribute('data-row')));
      return rows.some((n) => n > 45_000 && n < 55_000);
    });
  });
});
