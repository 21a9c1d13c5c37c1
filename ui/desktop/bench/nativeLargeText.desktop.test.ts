// Benchmark of a large-text comparison in the real program, run only with
// VELMARIS_BENCH=1: two generated files of 1 GB each, timed from pressing
// 比較する to the first rows shown, then scrolling to the middle, and jumping
// to the last change. The generated files are kept in VELMARIS_BENCH_DIR.
import { createWriteStream, existsSync, mkdirSync, statSync, writeFileSync } from 'node:fs';
import { once } from 'node:events';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { launchDesktop, type DesktopSession } from '../harness';

const LINE_BYTES = 50;
/** 1,000,000,000 bytes: exactly the engine's limit of 20,000,000 lines per file. */
const LINES = 20_000_000;
const CHANGE_EVERY = 1_000_000;
/** Far enough from the end to be above the rows shown when scrolled to the bottom. */
const LAST_CHANGE = LINES - 1_000;
const BENCH_TIMEOUT_MS = 20 * 60_000;

function line(i: number, right: boolean): string {
  const changed = right && (i % CHANGE_EVERY === CHANGE_EVERY / 2 || i === LAST_CHANGE);
  const head = `${String(i).padStart(10, '0')} ${changed ? 'changed' : 'original'} `;
  return head + 'abcdefghijklmnopqrstuvwxyz0123456789'.repeat(2).slice(0, LINE_BYTES - 1 - head.length) + '\n';
}

async function generate(path: string, right: boolean): Promise<void> {
  if (existsSync(path) && statSync(path).size === LINES * LINE_BYTES) return;
  const out = createWriteStream(path);
  let chunk = '';
  for (let i = 0; i < LINES; i++) {
    chunk += line(i, right);
    if (chunk.length >= 4 << 20) {
      if (!out.write(chunk)) await once(out, 'drain');
      chunk = '';
    }
  }
  out.end(chunk);
  await once(out, 'finish');
}

/** Starts `action` in the page and answers the milliseconds until `done` holds, checked on every DOM change. */
function timeInPage(s: DesktopSession, action: string, done: string, timeoutMs: number): Promise<number> {
  return s.executeAsync<number>(
    `const finish = arguments[arguments.length - 1];
     const done = () => { ${done} };
     const started = performance.now();
     const observer = new MutationObserver(() => { if (done()) { observer.disconnect(); clearTimeout(timer); finish(performance.now() - started); } });
     const timer = setTimeout(() => { observer.disconnect(); finish(-1); }, ${timeoutMs});
     observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
     ${action}`,
  );
}

const NATIVE_BUTTON = (side: 'left' | 'right') => `.ws-slot[data-side="${side}"] button[title="とても大きなファイルを、ウィンドウに読み込まずに比較します"]`;

describe.skipIf(!process.env.VELMARIS_BENCH)('large-text benchmark', () => {
  let session: DesktopSession | undefined;
  afterAll(async () => {
    await session?.close();
  });

  it(
    'two 1 GB files of 20,000,000 lines',
    async () => {
      const dir = process.env.VELMARIS_BENCH_DIR ?? join(tmpdir(), 'velmaris-bench');
      mkdirSync(dir, { recursive: true });
      const leftPath = join(dir, 'left-1gb.txt');
      const rightPath = join(dir, 'right-1gb.txt');
      await generate(leftPath, false);
      await generate(rightPath, true);
      const answers = join(dir, 'dialog-answers.txt');
      writeFileSync(answers, leftPath + '\n');
      session = await launchDesktop({ dialogAnswersFile: answers });
      const s = session;
      await s.click(NATIVE_BUTTON('left'));
      await s.waitFor(`return document.querySelector('.ws-slot[data-side="left"]')?.textContent.includes('left-1gb.txt')`);
      writeFileSync(answers, rightPath + '\n');
      await s.click(NATIVE_BUTTON('right'));
      await s.waitFor(`return document.querySelector('.ws-slot[data-side="right"]')?.textContent.includes('right-1gb.txt')`);

      // When each stage of the job was first shown, to tell reading, comparing and indexing apart.
      await s.execute(`
        window.__stages = {};
        const started = performance.now();
        window.__stageObserver = new MutationObserver(() => {
          const detail = document.querySelector('.nv-panel .nv-detail')?.textContent ?? (document.querySelector('.nv-result') ? '表示' : null);
          if (detail && !(detail in window.__stages)) window.__stages[detail] = Math.round(performance.now() - started);
        });
        window.__stageObserver.observe(document.body, { subtree: true, childList: true, characterData: true });
      `);
      const firstRows = await timeInPage(
        s,
        `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '比較する').click();`,
        `return document.querySelector('.nv-result .dv-row[data-row="0"]')?.textContent.includes('0000000000 original');`,
        BENCH_TIMEOUT_MS,
      );
      expect(firstRows).toBeGreaterThan(0);
      const stages = await s.execute<Record<string, number>>('window.__stageObserver.disconnect(); return window.__stages;');

      const middle = Math.floor(LINES / 2);
      const middleRows = await timeInPage(
        s,
        `const v = document.querySelector('.nv-result .dv-viewport'); v.scrollTop = (v.scrollHeight - v.clientHeight) / 2;`,
        `const rows = [...document.querySelectorAll('.nv-result .dv-row[data-row]')].filter((r) => Math.abs(Number(r.dataset.row) - ${middle}) < 200);
         return rows.length > 0 && rows.every((r) => !r.classList.contains('dv-placeholder'));`,
        60_000,
      );
      expect(middleRows).toBeGreaterThan(0);

      await timeInPage(
        s,
        `const v = document.querySelector('.nv-result .dv-viewport'); v.scrollTop = v.scrollHeight;`,
        `return document.querySelector('.nv-result .dv-row[data-row="${LINES - 1}"]:not(.dv-placeholder)');`,
        60_000,
      );
      const lastChange = await timeInPage(
        s,
        `document.querySelector('button[aria-label="前の変更"]').click();`,
        `return document.querySelector('.nv-result .dv-row[data-row="${LAST_CHANGE}"][data-current="true"]:not(.dv-placeholder)');`,
        60_000,
      );
      expect(lastChange).toBeGreaterThan(0);

      const summary = await s.execute<string>(`return document.querySelector('.nv-result .dv-summary').textContent`);
      console.log(
        JSON.stringify({ files: '2 × 1 GB', lines: LINES, compareToFirstRowsMs: Math.round(firstRows), middleRowsMs: Math.round(middleRows), lastChangeJumpMs: Math.round(lastChange), stagesFirstShownMs: stages, summary }),
      );
    },
    BENCH_TIMEOUT_MS + 120_000,
  );
});
