// Texts whose line diff used to outlast the worker's time-out finish with results in the web build.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openWebBuild, type WebBuildSession, workspaceReady, pasteTexts } from './harness';



describe('line diff at scale in the browser', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild();
    await workspaceReady(session.page);
  });
  afterAll(async () => {
    await session?.close();
  });

  it.each([
    // No line in common: every line differs, one change from the first line to the last.
    ['20,000 unrelated lines a side', 'a\n'.repeat(20_000), 'b\n'.repeat(20_000)],
    // One shared line keeps the search from answering at once: thousands of edit costs searched in the worker.
    ['4,000 unrelated lines around one shared line', `${'a\n'.repeat(2_000)}shared\n${'a\n'.repeat(2_000)}`, `${'b\n'.repeat(2_000)}shared\n${'b\n'.repeat(2_000)}`],
  ])('%s finishes with results', async (_name, left, right) => {
    const context = await session.browser.newContext({ locale: 'ja-JP', viewport: { width: 1400, height: 900 } });
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    try {
      await page.goto(session.baseUrl);
      await workspaceReady(page);
      await pasteTexts(page, left, right);
      await page.getByRole('button', { name: '比較する' }).click();
      await page.locator('.ws-results .dv-row').first().waitFor({ timeout: 45_000 });
      const changes = left.includes('shared') ? 2 : 1;
      await page.locator('.ws-results .dv-position', { hasText: `/ ${changes}` }).waitFor();
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });
});
