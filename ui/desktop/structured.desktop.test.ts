// JSON compared by structure in the real program (WebKitGTK): the canonical texts made in the
// text diff worker, a large right side in the worker it starts for it, with the YAML library
// loaded there on demand under the program's content-security policy.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktop, type DesktopSession } from './harness';

/**
 * Puts a JSON pair made in the page into the file input: `count` records, the left side
 * indented, the right one on one line with its keys in reverse order and the price of every thousandth record (7, 1007, …) changed.
 */
export const PUT_JSON_PAIR = `const [count] = arguments;
  const records = (reversed) => JSON.stringify(Array.from({ length: count }, (_, i) => {
    const record = { id: i, name: '項目 ' + i, price: i % 1000 === 7 && reversed ? 2.5 : 1.25, tags: ['a', 'b', 'c'].slice(0, 1 + (i % 3)), owner: { first: '名' + (i % 97) }, note: 'x'.repeat(40 + (i % 60)) };
    return reversed ? Object.fromEntries(Object.entries(record).reverse()) : record;
  }), null, reversed ? 0 : 2);
  window.confirm = () => true;
  const input = document.querySelector('[data-testid="file-input-left"]');
  const transfer = new DataTransfer();
  transfer.items.add(new File([records(false)], 'old.json'));
  transfer.items.add(new File([records(true)], 'new.json'));
  input.files = transfer.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));`;

export const START_COMPARISON = `[...document.querySelectorAll('button')].find((b) => b.textContent === '比較する').click()`;
export const CAN_COMPARE = `return [...document.querySelectorAll('button')].some((b) => b.textContent === '比較する' && !b.disabled)`;
export const IGNORE_KEY_ORDER = `const box = [...document.querySelectorAll('label.ws-toggle')].find((l) => l.textContent.includes('JSON / YAML のキー順を無視')).querySelector('input');
  if (!box.checked) box.click();`;
export const SUMMARY = `return document.querySelector('.ws-results .dv-summary')?.textContent ?? null`;

describe('JSON by structure in the desktop program', () => {
  let session: DesktopSession;
  beforeAll(async () => {
    session = await launchDesktop();
    await session.execute(`window.__violations = [];
      document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));`);
  }, 60_000);
  afterAll(async () => {
    await session?.close();
  });

  it.each([
    ['a small pair', 50, 1],
    // Past the size at which the right side is read by a worker of its own.
    ['a 3 MB pair', 20_000, 20],
  ])('%s differs only in its changed values once key order is ignored, with no policy violation', async (_case, count, changed) => {
    await session.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent === '編集に戻る')?.click()`);
    await session.execute(PUT_JSON_PAIR, [count]);
    await session.waitFor(CAN_COMPARE, 30_000);
    await session.execute(START_COMPARISON);
    await session.waitFor(SUMMARY, 60_000);
    await session.execute(IGNORE_KEY_ORDER);
    const expected = `追加 0 行.*削除 0 行.*変更 ${changed} 行`;
    const summary = await session.waitFor<string>(`const t = document.querySelector('.ws-results .dv-summary')?.textContent ?? ''; return new RegExp(${JSON.stringify(expected)}).test(t) ? t : null`, 60_000);
    expect(summary).toMatch(new RegExp(expected));
    expect(await session.execute('return window.__violations')).toEqual([]);
  }, 120_000);
});
