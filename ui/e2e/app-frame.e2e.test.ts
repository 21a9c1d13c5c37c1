import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openWebBuild, type WebBuildSession } from './harness';

describe('web build in a plain browser', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild();
  });
  afterAll(async () => {
    await session?.close();
  });

  it('shows the Japanese application frame with desktop features off', async () => {
    const { page } = session;
    await page.waitForSelector('html[data-velmaris-ready="true"]');
    expect(await page.title()).toBe('velmaris');
    expect(await page.locator('.app-frame').getAttribute('data-desktop')).toBe('false');
    expect(await page.locator('.app-mode').textContent()).toBe('ブラウザ版');
    expect(session.errors).toEqual([]);
  });
});
