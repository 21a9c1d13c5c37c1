// The two-workbook drop-to-grid run shared by the desktop and the Chromium benchmarks: the
// workbooks (the largest pair under the size limit) and the scripts run in the page. The
// scripts take their arguments as WebDriver's asynchronous scripts do: the last one is the callback.
import { utils, write } from '@e965/xlsx';
import { editedCopy, generateRows } from './generate';

export const LIMIT_BYTES = 5 * 1024 * 1024;
export const COLS = 20;
export const BUDGET_MS = 2_000;
export const PAUSE_BUDGET_MS = 50;
export const MEMORY_BUDGET_MB = 400;

/** Numbers stay numbers in the workbook, so the reader formats them as a user's file would be. */
function workbookOf(rows: string[][]): Buffer {
  const cells = rows.map((row, r) => row.map((v, c) => (r > 0 && c % 4 === 1 ? Number(v.replace(/\D+$/, '')) : v)));
  const book = utils.book_new();
  utils.book_append_sheet(book, utils.aoa_to_sheet(cells), 'データ');
  return Buffer.from(write(book, { type: 'array', bookType: 'xlsx', compression: true }) as ArrayBuffer);
}

/** The largest pair under the limit: the row count is scaled down from a first try. */
export function workbookPair(): { left: Buffer; right: Buffer; rows: number } {
  let rows = 40_000;
  for (;;) {
    const leftRows = generateRows(rows, COLS);
    const left = workbookOf(leftRows);
    const right = workbookOf(editedCopy(leftRows, 10, 200));
    if (left.length <= LIMIT_BYTES && right.length <= LIMIT_BYTES) return { left, right, rows };
    rows = Math.floor(rows * (LIMIT_BYTES / Math.max(left.length, right.length)) * 0.98);
  }
}

export const DROP = `
  const [files, done] = [arguments[0], arguments[arguments.length - 1]];
  window.__pause = { max: 0, last: performance.now(), on: true, long: [] };
  const beat = () => {
    const now = performance.now();
    const gap = now - window.__pause.last;
    window.__pause.max = Math.max(window.__pause.max, gap);
    if (gap > 50) window.__pause.long.push([Math.round(window.__pause.last - window.__pause.t0), Math.round(gap)]);
    window.__pause.last = now;
    if (window.__pause.on) setTimeout(beat, 0);
  };
  beat();
  const transfer = new DataTransfer();
  for (const f of files) transfer.items.add(new File([Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))], f.name));
  // Building the files above is the test's own work: the pause is measured from the drop on.
  window.__pause.max = 0;
  window.__pause.long = [];
  window.__pause.last = performance.now();
  window.__pause.t0 = performance.now();
  const started = performance.now();
  const slot = document.querySelector('.ws-slot[data-side="left"]');
  const loaded = () => document.querySelector('.ws-slot[data-side="right"]')?.textContent.includes('後.xlsx')
    && !document.querySelector('.ws-slot[data-side="left"]')?.textContent.includes('読み込み中');
  const observer = new MutationObserver(() => { if (loaded()) { observer.disconnect(); done(performance.now() - started); } });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  slot.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  slot.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
`;

export const COMPARE = `
  const done = arguments[arguments.length - 1];
  const started = performance.now();
  window.__pause.compareAt = Math.round(started - window.__pause.t0);
  const observer = new MutationObserver(() => {
    if (!document.querySelector('.ss-cell')) return;
    observer.disconnect();
    const cells = performance.now() - started;
    requestAnimationFrame(() => requestAnimationFrame(() => done({ cells, painted: performance.now() - started })));
  });
  observer.observe(document.body, { subtree: true, childList: true });
  [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '比較する').click();
`;

/** Scrolls the grid in steps to its bottom, a new screen of cells each time; answers the median and slowest step until its second frame. */
export const SCROLL = `
  const done = arguments[arguments.length - 1];
  const body = document.querySelector('[data-testid=sheet-grid-body]');
  const steps = 40;
  const times = [];
  let i = 0;
  const step = () => {
    if (i === steps) { times.sort((a, b) => a - b); done({ median: times[steps >> 1], worst: times[steps - 1] }); return; }
    i++;
    const started = performance.now();
    body.scrollTop = (body.scrollHeight - body.clientHeight) * (i / steps);
    body.scrollLeft = (body.scrollWidth - body.clientWidth) * ((i % 2) / 2);
    requestAnimationFrame(() => requestAnimationFrame(() => { times.push(performance.now() - started); step(); }));
  };
  step();
`;

