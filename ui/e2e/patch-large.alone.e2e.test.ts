// A very large pasted patch: read off the page with progress, its file list drawn only where seen.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openWebBuild, timeLimitMs, type WebBuildSession } from './harness';

const FILES = 100_000;

/** 100,000 one-line changes, about 11 MB: the size of patch that held the page for seconds. */
function largePatch(): string {
  const parts: string[] = [];
  for (let i = 0; i < FILES; i++) {
    const path = `src/m${i}`;
    parts.push(`diff --git a/${path} b/${path}\nindex 1234567..89abcde 100644\n--- a/${path}\n+++ b/${path}\n@@ -1 +1 @@\n-old ${i}\n+new ${i}\n`);
  }
  return parts.join('');
}

describe('a pasted patch of 100,000 files', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild();
    await session.page.waitForSelector('html[data-velmaris-ready="true"]');
    await session.context.grantPermissions(['clipboard-read', 'clipboard-write']);
  });
  afterAll(async () => {
    await session?.close();
  });

  it('keeps the page answering within 100 ms while it is read, then lists every file', async () => {
    const { page } = session;
    const text = largePatch();
    expect(text.length).toBeGreaterThan(10_000_000);
    await page.evaluate((t) => navigator.clipboard.writeText(t), text);
    // In the page: the longest wait of a 10 ms timer while the reading notice is shown.
    await page.evaluate(() => {
      const w = window as unknown as { readingGap: number; readingSeen: boolean };
      w.readingGap = 0;
      w.readingSeen = false;
      let last = performance.now();
      const tick = () => {
        const now = performance.now();
        if (document.querySelector('.gp-progress')) {
          // The first wait is the paste itself, which put the notice up; reading starts after it.
          if (w.readingSeen) w.readingGap = Math.max(w.readingGap, now - last);
          w.readingSeen = true;
        }
        last = now;
        if (!document.querySelector('.gp-files-totals')) setTimeout(tick, 10);
      };
      tick();
    });
    await page.getByLabel('変更前のテキスト').click();
    await page.keyboard.press('Control+V');
    await page.locator('.gp-progress').waitFor({ timeout: 10_000 });

    // From outside: how long a script takes to run in the page while it reads.
    const answers: number[] = [];
    while ((await page.locator('.gp-progress').count()) > 0) {
      const sent = Date.now();
      await page.evaluate(() => 1);
      answers.push(Date.now() - sent);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    await page.locator('.gp-files-totals', { hasText: `${FILES} ファイル` }).waitFor({ timeout: 60_000 });
    expect(await page.locator('.gp-files-totals').textContent()).toBe(`${FILES} ファイル +${FILES} −${FILES}`);
    const { readingGap, readingSeen } = await page.evaluate(() => {
      const w = window as unknown as { readingGap: number; readingSeen: boolean };
      return { readingGap: w.readingGap, readingSeen: w.readingSeen };
    });
    console.log(`page answered in at most ${Math.max(...answers)} ms (${answers.length} probes); longest timer wait ${Math.round(readingGap)} ms`);
    expect(readingSeen).toBe(true);
    expect(answers.length).toBeGreaterThan(0);
    expect(Math.max(...answers)).toBeLessThan(timeLimitMs(100));
    expect(readingGap).toBeLessThan(timeLimitMs(100));

    // Only the rows in view are drawn; the last file is reached by scrolling and shows its rows.
    expect(await page.locator('.gp-file').count()).toBeLessThan(200);
    await page.locator('.gp-file-list').evaluate((list) => {
      list.scrollTop = list.scrollHeight;
    });
    await page.locator('.gp-file[title="変更: src/m99999"]').click();
    await page.locator('.gp-file-view .dv-row', { hasText: 'new 99999' }).first().waitFor();
    expect(await page.locator('.gp-file[aria-current="true"]').getAttribute('title')).toBe('変更: src/m99999');
    expect(await page.locator('.gp-file').count()).toBeLessThan(200);
  }, 120_000);
});
