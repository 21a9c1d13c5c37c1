// A profile run in the desktop shell: the precision engine runs in WebKitGTK's text worker.
import { afterEach, describe, expect, it } from 'vitest';
import { launchDesktop, type DesktopSession } from './harness';

const READY = "return document.documentElement.dataset.velmarisReady === 'true' && document.querySelector('[role=tablist]') !== null";

describe('comparison profiles in the desktop shell', () => {
  let session: DesktopSession | undefined;
  afterEach(async () => {
    await session?.close();
    session = undefined;
  });

  it('単語単位 from the header runs in the worker and marks the changed words', async () => {
    session = await launchDesktop();
    await session.waitFor(READY, 20_000);
    await session.typeInto('textarea[data-side="left"]', '会議は 月曜日 の 10:00 から です');
    await session.typeInto('textarea[data-side="right"]', '会議は 火曜日 の 10:00 から です');
    await session.click('.ws-intake-actions .ws-button-primary');
    await session.waitFor("return document.querySelectorAll('.ws-results .dv-row').length > 0", 10_000);
    await session.execute(`
      const select = document.querySelector('select[aria-label="比較プロファイル"]');
      const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
      setter.call(select, 'builtin-text-word');
      select.dispatchEvent(new Event('change', { bubbles: true }));`);
    await session.waitFor("return [...document.querySelectorAll('.ws-results-header button')].some((b) => b.textContent === '詳細')", 20_000);
    const marked = await session.execute<string[]>("return [...document.querySelectorAll('.ws-results .dv-hl')].map((e) => e.textContent)");
    expect(marked).toEqual(expect.arrayContaining(['月曜日', '火曜日']));
  });
});
