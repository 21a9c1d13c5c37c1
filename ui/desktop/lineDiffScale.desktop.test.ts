// The text worker's search runs in slices that yield to the worker's messages; WebKitGTK's
// workers must carry it to the end as Chromium's do.
import { afterEach, describe, expect, it } from 'vitest';
import { launchDesktop, type DesktopSession } from './harness';

const READY = "return document.documentElement.dataset.velmarisReady === 'true' && document.querySelector('[role=tablist]') !== null";
const SET_TEXTS = `
  const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
  for (const [side, text] of [['left', arguments[0]], ['right', arguments[1]]]) {
    const area = document.querySelector('textarea[data-side="' + side + '"]');
    setter.call(area, text);
    area.dispatchEvent(new Event('input', { bubbles: true }));
  }`;

describe('line diff at scale in the desktop shell', () => {
  let session: DesktopSession | undefined;
  afterEach(async () => {
    await session?.close();
    session = undefined;
  });

  it('unrelated texts, with and without a shared line, finish with their changes', async () => {
    session = await launchDesktop();
    await session.waitFor(READY, 20_000);
    for (const [left, right, changes] of [
      ['a\n'.repeat(20_000), 'b\n'.repeat(20_000), 1],
      [`${'a\n'.repeat(2_000)}shared\n${'a\n'.repeat(2_000)}`, `${'b\n'.repeat(2_000)}shared\n${'b\n'.repeat(2_000)}`, 2],
    ] as const) {
      if (await session.execute<boolean>("return document.querySelector('.ws-results') !== null")) {
        // Back to the inputs for the next pair.
        await session.execute("[...document.querySelectorAll('.ws-results button')].find((b) => b.textContent === '編集に戻る').click()");
      }
      await session.waitFor("return document.querySelector('textarea[data-side=\"left\"]') !== null", 10_000);
      await session.execute(SET_TEXTS, [left, right]);
      await session.click('.ws-intake-actions .ws-button-primary');
      await session.waitFor(`return (document.querySelector('.ws-results .dv-position')?.textContent || '').includes('/ ${changes}')`, 60_000);
      expect(await session.execute<number>("return document.querySelectorAll('.ws-results .dv-row').length")).toBeGreaterThan(0);
    }
  });
});
