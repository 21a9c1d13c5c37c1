// How the navigator holds up at 100,000 files in 5,556 folders in Chromium, against the same
// files drawn as one plain list of elements: time to the first draw, the longest frame while
// scrolling through the tree, opening and closing a folder, and End to the last file.
// Run with VELMARIS_BENCH=1; it prints the figures and their ratios.
import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { openWebBuild, type WebBuildSession } from '../harness';

const ITEMS = 100_000;

/** Milliseconds from a change the page makes to the frame after it. */
async function frameAfter(page: Page, change: string): Promise<number> {
  return page.evaluate(
    (code) =>
      new Promise<number>((done) => {
        const start = performance.now();
        new Function(code)();
        requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));
      }),
    change,
  );
}

async function longestTask(page: Page): Promise<number> {
  return page.evaluate(() => (window as unknown as { __longest?: number }).__longest ?? 0);
}

async function watchLongTasks(page: Page) {
  await page.evaluate(() => {
    const w = window as unknown as { __longest?: number };
    w.__longest = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) w.__longest = Math.max(w.__longest ?? 0, entry.duration);
    }).observe({ type: 'longtask', buffered: false });
  });
}

describe.skipIf(!process.env.VELMARIS_BENCH)('the navigator with 100,000 files', () => {
  let session: WebBuildSession | undefined;
  afterEach(async () => {
    await session?.close();
    session = undefined;
  });

  it('against a plain list of the same files', async () => {
    session = await openWebBuild(`__test/navigator.html?items=${ITEMS}&plain=1`);
    await session.page.waitForFunction(() => (window as unknown as { __drawnMs?: number }).__drawnMs !== undefined, null, { timeout: 120_000 });
    const plainMs = await session.page.evaluate(() => (window as unknown as { __drawnMs: number }).__drawnMs);
    await session.close();

    session = await openWebBuild(`__test/navigator.html?items=${ITEMS}`);
    const { page } = session;
    await page.waitForFunction(() => (window as unknown as { __drawnMs?: number }).__drawnMs !== undefined);
    const drawnMs = await page.evaluate(() => (window as unknown as { __drawnMs: number }).__drawnMs);
    const drawnRows = await page.locator('.nav-row').count();
    await watchLongTasks(page);

    let scrollFrame = 0;
    for (let step = 1; step <= 20; step++) {
      const ms = await frameAfter(page, `const t = document.querySelector('.nav-tree'); t.scrollTop = t.scrollHeight * ${step / 20};`);
      scrollFrame = Math.max(scrollFrame, ms);
    }
    const toggleMs = await frameAfter(page, "document.querySelector('.nav-row[data-kind=folder] .nav-twisty').click()");
    const reopenMs = await frameAfter(page, "document.querySelector('.nav-row[data-kind=folder] .nav-twisty').click()");
    await page.locator('.nav-tree').focus();
    const endMs = await frameAfter(page, "document.querySelector('.nav-tree').dispatchEvent(new KeyboardEvent('keydown', { key: 'End', bubbles: true }))");
    const enterMs = await frameAfter(page, "document.querySelector('.nav-tree').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))");
    const wentTo = await page.evaluate(() => (window as unknown as { __wentTo?: string }).__wentTo);
    const longest = await longestTask(page);
    expect(wentTo).toBe(`file:dir${Math.ceil(ITEMS / 18) - 1}/file${(ITEMS - 1) % 18}.txt`);

    const ratio = (a: number, b: number) => (a / b).toFixed(2);
    console.log(
      [
        `navigator, ${ITEMS.toLocaleString('en')} files in Chromium:`,
        `  first draw ${drawnMs.toFixed(0)} ms (${drawnRows} rows in the document); plain list ${plainMs.toFixed(0)} ms; ratio ${ratio(drawnMs, plainMs)}`,
        `  longest scroll frame ${scrollFrame.toFixed(0)} ms; folder closed ${toggleMs.toFixed(0)} ms, opened ${reopenMs.toFixed(0)} ms; End ${endMs.toFixed(0)} ms; Enter ${enterMs.toFixed(0)} ms`,
        `  longest task after the first draw ${longest.toFixed(0)} ms`,
      ].join('\n'),
    );
  });
});
