// Page scripts shared by the desktop tests and benchmark of key-order-free JSON comparisons.

/**
 * A JSON pair as two one-line texts: `count` records, the right side with every record's keys
 * shuffled and the price of a `changedShare` of the records changed
 * (seeded, so every run makes the same pair). The body of a function of `count` and
 * `changedShare` that returns { left, right, changed }, run in the page and in Node alike.
 */
export const JSON_PAIR_SOURCE = `let state = 42;
  const next = () => ((state = (Math.imul(state, 1664525) + 1013904223) >>> 0) / 2 ** 32);
  const shuffled = (items) => {
    for (let i = items.length - 1; i > 0; i--) {
      const j = Math.floor(next() * (i + 1));
      [items[i], items[j]] = [items[j], items[i]];
    }
    return items;
  };
  const left = [];
  const right = [];
  let changed = 0;
  for (let i = 0; i < count; i++) {
    const record = {
      id: i, name: '項目 ' + i, price: Math.round(next() * 100000) / 100, stock: Math.floor(next() * 1000),
      tags: ['a', 'b', 'c'].slice(0, 1 + (i % 3)), active: i % 2 === 0, created: '2026-01-' + String(1 + (i % 28)).padStart(2, '0'),
      owner: { first: '名' + (i % 97) }, rank: i % 17, code: i.toString(36),
    };
    left.push(record);
    const change = next() < changedShare;
    if (change) changed++;
    right.push(Object.fromEntries(shuffled(Object.entries(change ? { ...record, price: record.price + 1 } : record))));
  }
  return { left: JSON.stringify(left), right: JSON.stringify(right), changed };`;

/** Puts the pair of JSON_PAIR_SOURCE into the file input (arguments: count, changedShare); returns how many records changed. */
export const PUT_JSON_PAIR = `const [count, changedShare] = arguments;
  const pair = ((count, changedShare) => { ${JSON_PAIR_SOURCE} })(count, changedShare);
  window.confirm = () => true;
  const input = document.querySelector('[data-testid="file-input-left"]');
  const transfer = new DataTransfer();
  transfer.items.add(new File([pair.left], 'old.json'));
  transfer.items.add(new File([pair.right], 'new.json'));
  input.files = transfer.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
  return pair.changed;`;

export const BACK_TO_INPUTS = `[...document.querySelectorAll('button')].find((b) => b.textContent === '編集に戻る')?.click()`;
export const CAN_COMPARE = `return [...document.querySelectorAll('button')].some((b) => b.textContent === '比較する' && !b.disabled)`;
export const START_COMPARISON = `[...document.querySelectorAll('button')].find((b) => b.textContent === '比較する').click()`;
export const SUMMARY = `return document.querySelector('.ws-results .dv-summary')?.textContent ?? null`;
/** Switches "JSON / YAML のキー順を無視" on; it is shown with the results. */
export const IGNORE_KEY_ORDER = `const box = [...document.querySelectorAll('label.ws-toggle')].find((l) => l.textContent.includes('JSON / YAML のキー順を無視')).querySelector('input');
  if (!box.checked) box.click();`;

/** The summary of a comparison that changed `modified` lines and added or removed none. */
export function onlyModifiedPattern(modified: number): string {
  return modified === 0 ? '差分なし' : `追加 0 行.*削除 0 行.*変更 ${modified} 行`;
}
