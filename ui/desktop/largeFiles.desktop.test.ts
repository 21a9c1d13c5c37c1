// Large inputs in the desktop program. Two 9 MB text files opened with
// ファイルを開く show as file cards rather than text areas, and 比較する reaches the
// rows; a long comparison can be cancelled, and its worker goes with it. With
// VELMARIS_BENCH=1 the 9 MB path is timed against the large-text engine on the
// same pair, in one run, and the ratio printed.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { launchDesktop, type DesktopSession } from './harness';

const READY = "return document.documentElement.dataset.velmarisReady === 'true' && document.querySelector('[role=tablist]') !== null";
const LINES = 90_000;
/** One line in a hundred differs between the sides, spread over the whole file. */
const CHANGE_EVERY = 100;
const BENCH_RUNS = 3;

function line(i: number, right: boolean): string {
  const changed = right && i % CHANGE_EVERY === CHANGE_EVERY / 2;
  return `${String(i).padStart(7, '0')} ${changed ? '変更後の記録' : '処理を記録しました'} status=ok elapsed=${(i * 7) % 1000}ms ${'abcdefghij'.repeat(4)}\n`;
}

function writePair(dir: string): { left: string; right: string; bytes: number } {
  const left = join(dir, 'left-9mb.log');
  const right = join(dir, 'right-9mb.log');
  const leftText = Array.from({ length: LINES }, (_, i) => line(i, false)).join('');
  writeFileSync(left, leftText);
  writeFileSync(right, Array.from({ length: LINES }, (_, i) => line(i, true)).join(''));
  return { left, right, bytes: Buffer.byteLength(leftText) };
}

const card = (side: 'left' | 'right', name: string) =>
  `return document.querySelector('.ws-slot[data-side="${side}"] .ws-text-file-card')?.textContent.includes('${name}')`;

/** ファイルを開く on both sides, then 比較する; milliseconds until the first rows of the results show. */
async function openAndCompare(s: DesktopSession, pair: { left: string; right: string }): Promise<number> {
  const started = Date.now();
  await s.typeInto('[data-testid="file-input-left"]', pair.left);
  await s.waitFor(card('left', 'left-9mb.log'), 60_000);
  await s.typeInto('[data-testid="file-input-right"]', pair.right);
  await s.waitFor(card('right', 'right-9mb.log'), 60_000);
  await s.click('.ws-intake-actions .ws-button-primary');
  await s.waitFor("return document.querySelector('.ws-results .dv-row') !== null", 180_000);
  return Date.now() - started;
}

const NATIVE_BUTTON = (side: 'left' | 'right') => `.ws-slot[data-side="${side}"] button[title="とても大きなファイルを、ウィンドウに読み込まずに比較します"]`;

/** The same pair through 大容量テキスト: both native pickers, 比較する, the first rows. */
async function openNatively(s: DesktopSession, answers: string, pair: { left: string; right: string }): Promise<number> {
  const started = Date.now();
  writeFileSync(answers, pair.left + '\n');
  await s.click(NATIVE_BUTTON('left'));
  await s.waitFor(`return document.querySelector('.ws-slot[data-side="left"]')?.textContent.includes('left-9mb.log')`, 60_000);
  writeFileSync(answers, pair.right + '\n');
  await s.click(NATIVE_BUTTON('right'));
  await s.waitFor(`return document.querySelector('.ws-slot[data-side="right"]')?.textContent.includes('right-9mb.log')`, 60_000);
  await s.click('.ws-intake-actions .ws-button-primary');
  await s.waitFor(`return document.querySelector('.nv-result .dv-row[data-row="0"]') !== null`, 180_000);
  return Date.now() - started;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

describe('large text files in the desktop program', () => {
  let session: DesktopSession | undefined;
  afterEach(async () => {
    await session?.close();
    session = undefined;
  });

  it('two 9 MB files opened with ファイルを開く show as cards and reach the results', async () => {
    const pair = writePair(mkdtempSync(join(tmpdir(), 'velmaris-9mb-')));
    expect(pair.bytes).toBeGreaterThan(9_000_000);
    expect(pair.bytes).toBeLessThan(10_000_000);
    session = await launchDesktop();
    await session.waitFor(READY, 20_000);
    await openAndCompare(session, pair);
    expect(await session.execute<number>("return document.querySelectorAll('.ws-slot textarea').length")).toBe(0);
    await session.waitFor(`return document.querySelector('.ws-results .dv-summary')?.textContent.includes('${(LINES / CHANGE_EVERY).toLocaleString('en-US')}')`, 10_000);
  }, 240_000);

  it('cancelling a running comparison returns to the inputs, as they were, and terminates its worker', async () => {
    session = await launchDesktop();
    const s = session;
    await s.waitFor(READY, 20_000);
    // Every worker the page starts is noted, with whether the page terminated it.
    await s.execute(`
      const Native = window.Worker;
      window.__workers = [];
      window.Worker = function (...args) {
        const worker = new Native(...args);
        const entry = { terminated: false };
        const terminate = worker.terminate.bind(worker);
        worker.terminate = () => { entry.terminated = true; terminate(); };
        window.__workers.push(entry);
        return worker;
      };
      // Unrelated lines around one shared line: the search runs to its end, long enough to be
      // cancelled (sides with no line in common need no search).
      const make = (mark) => Array.from({ length: 40000 }, (_, i) => (i === 20000 ? '共通の行' : mark + ' ' + i + ' ' + 'x'.repeat(12)) + '\\n').join('');
      window.__texts = [make('左'), make('右')];
      const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
      ['left', 'right'].forEach((side, i) => {
        const area = document.querySelector('textarea[data-side="' + side + '"]');
        setter.call(area, window.__texts[i]);
        area.dispatchEvent(new Event('input', { bubbles: true }));
      });`);
    await s.waitFor("return document.querySelector('.ws-preview-note') !== null", 10_000);
    await s.click('.ws-intake-actions .ws-button-primary');
    await s.waitFor("return document.querySelector('[role=progressbar]') !== null && window.__workers.length === 1", 10_000);
    // The search reports how far it has come while it runs.
    await s.waitFor("return [...document.querySelectorAll('.ws-notice .ws-muted')].some((p) => p.textContent.includes('行まで探索済み'))", 20_000);
    await s.click('button[aria-label="比較をキャンセル"]');
    await s.waitFor("return document.querySelector('textarea[data-side=\"left\"]') !== null", 10_000);
    expect(
      await s.execute<boolean>(
        "return ['left', 'right'].every((side, i) => document.querySelector('textarea[data-side=\"' + side + '\"]').value === window.__texts[i])",
      ),
    ).toBe(true);
    await new Promise((resolve) => setTimeout(resolve, 1_000));
    expect(await s.execute<Array<{ terminated: boolean }>>('return window.__workers')).toEqual([{ terminated: true }]);
    expect(await s.execute<number>("return document.querySelectorAll('.ws-results').length")).toBe(0);
  }, 120_000);

  it.skipIf(!process.env.VELMARIS_BENCH)('benchmark: ファイルを開く to results against 大容量テキスト on the same pair', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'velmaris-9mb-bench-'));
    const pair = writePair(dir);
    const answers = join(dir, 'dialog-answers.txt');
    writeFileSync(answers, pair.left + '\n');
    const page: number[] = [];
    const native: number[] = [];
    for (let run = 0; run < BENCH_RUNS; run++) {
      session = await launchDesktop({ dialogAnswersFile: answers });
      await session.waitFor(READY, 20_000);
      page.push(await openAndCompare(session, pair));
      await session.close();
      session = await launchDesktop({ dialogAnswersFile: answers });
      await session.waitFor(READY, 20_000);
      native.push(await openNatively(session, answers, pair));
      await session.close();
      session = undefined;
    }
    const pageMs = median(page);
    const nativeMs = median(native);
    console.log(
      JSON.stringify({
        pair: `2 × ${(pair.bytes / 1e6).toFixed(1)} MB, ${LINES} lines, 1 % changed`,
        openFilesToResultsMs: pageMs,
        largeTextToResultsMs: nativeMs,
        ratio: Number((pageMs / nativeMs).toFixed(2)),
        goalMs: 3000,
        runs: { page, native },
      }),
    );
  }, 30 * 60_000);
});
