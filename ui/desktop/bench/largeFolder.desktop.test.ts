// The desktop's large-folder path at its scale: two generated trees of 100,000 files in 5,500
// folders (about 2 GB a side, backend/bench/make_folder_trees.py), both chosen through the shell's
// folder dialog, compared with 大容量フォルダとして比較 to the list shown, then the list scrolled to
// its middle and filtered; against `diff -rq` on the same trees in the same run, with the page's
// longest stall. Runs only with VELMARIS_BENCH=1; the trees are made under /tmp/velmaris-folders
// (VELMARIS_BENCH_DIR to put them elsewhere), reused when already there, and deleted afterwards
// unless VELMARIS_BENCH_KEEP=1.
import { spawnSync } from 'node:child_process';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { launchDesktop, type DesktopSession } from '../harness';
import { startStallWatch, STOP_STALL_WATCH, type PageStall } from './pageStall';

const GOAL_RATIO = 2;
const STALL_GOAL_MS = 50;
const BENCH_TIMEOUT_MS = 900_000;

function timeCommand(command: string, args: string[]): number {
  const started = performance.now();
  const run = spawnSync(command, args, { stdio: 'ignore' });
  if (run.error) throw run.error;
  return performance.now() - started;
}

describe.skipIf(!process.env.VELMARIS_BENCH)('large-folder benchmark', () => {
  let session: DesktopSession | undefined;
  const root = process.env.VELMARIS_BENCH_DIR ? join(process.env.VELMARIS_BENCH_DIR, 'large-folders') : '/tmp/velmaris-folders';
  afterAll(async () => {
    await session?.close();
    if (!process.env.VELMARIS_BENCH_KEEP) rmSync(root, { recursive: true, force: true });
  });

  it(
    '100,000 files a side: chosen to the list shown through the backend, against diff -rq',
    async () => {
      const made = spawnSync('python3', [join(__dirname, '../../../backend/bench/make_folder_trees.py'), root], { stdio: 'inherit' });
      if (made.status !== 0) throw new Error('the trees could not be made');
      const left = join(root, 'left');
      const right = join(root, 'right');
      timeCommand('diff', ['-rq', left, right]);
      const diffMs = timeCommand('diff', ['-rq', left, right]);

      const answers = join(root, 'dialog-answers.txt');
      writeFileSync(answers, left + '\n');
      session = await launchDesktop({ dialogAnswersFile: answers });
      const s = session;
      await s.execute(`Array.from(document.querySelectorAll('button')).find((b) => b.textContent.trim() === 'フォルダを比較').click(); return true;`);
      await s.waitFor("return document.querySelector('.fv-root') !== null");
      await s.execute(startStallWatch(STALL_GOAL_MS));
      const started = Date.now();
      await s.click('.fv-selector[data-side=left]');
      await s.waitFor("return document.querySelector('.fv-selector[data-side=left] .fv-selector-beyond') !== null", 60_000);
      writeFileSync(answers, right + '\n');
      await s.click('.fv-selector[data-side=right]');
      await s.waitFor("return document.querySelector('.fv-selector[data-side=right] .fv-selector-beyond') !== null", 60_000);
      const chosenMs = Date.now() - started;
      await s.execute(`Array.from(document.querySelectorAll('button')).find((b) => b.textContent.trim() === '大容量フォルダとして比較').click(); return true;`);
      await s.waitFor("return document.querySelector('.fv-large .fv-row[data-name]') !== null", 600_000);
      const listedMs = Date.now() - started;
      const compareMs = listedMs - chosenMs;

      // Scrolled to the middle of 100,000 rows: how long until the rows there are drawn.
      const scrolled = Date.now();
      await s.execute("const v = document.querySelector('.fv-large .fv-rows-viewport'); v.scrollTop = v.scrollHeight / 2; return true;");
      await s.waitFor(
        "const v = document.querySelector('.fv-large .fv-rows-viewport'); const top = v.scrollTop; return Array.from(v.querySelectorAll('.fv-row[data-name]')).some((r) => Math.abs(parseFloat(r.style.top) - top) < 100);",
        60_000,
      );
      const scrollMs = Date.now() - scrolled;
      const filtered = Date.now();
      await s.execute(`Array.from(document.querySelectorAll('.fv-large .fv-filter')).find((b) => b.getAttribute('data-filter') === 'changed').click(); return true;`);
      await s.waitFor("return /^\\d+ 件を表示$/.test(document.querySelector('.fv-large .fv-pane-header .ws-muted').textContent) && document.querySelector('.fv-large .fv-row[data-status=\"same\"]') === null && document.querySelector('.fv-large .fv-row[data-name]') !== null", 60_000);
      const filterMs = Date.now() - filtered;
      const stall = await s.execute<PageStall>(STOP_STALL_WATCH);
      const stats = await s.execute<string>("return document.querySelector('.fv-large .fv-stats').textContent");

      const ratio = compareMs / diffMs;
      console.log(`large folders in the desktop, 100,000 files a side (${stats})`);
      console.log(`  diff -rq                          ${(diffMs / 1000).toFixed(2)} s`);
      console.log(`  velmaris: 大容量フォルダとして比較 to the list shown ${(compareMs / 1000).toFixed(2)} s = ${ratio.toFixed(2)}x diff -rq (goal <= ${GOAL_RATIO}x); both folders chosen before that in ${(chosenMs / 1000).toFixed(2)} s`);
      console.log(`  scrolled to the middle, rows drawn in ${scrollMs} ms; "差分のみ" applied in ${filterMs} ms`);
      console.log(`  longest page stall ${stall.longest.toFixed(0)} ms (goal ${STALL_GOAL_MS} ms)`);
      if (stall.tasks.length > 0) {
        const marks = `chosen by ${chosenMs} ms, listed by ${listedMs} ms, scrolled by ${listedMs + scrollMs} ms`;
        console.log(`    stalls over the goal [at ms, length ms]: ${JSON.stringify(stall.tasks.slice(0, 20))} (${marks})`);
      }
      expect(compareMs).toBeGreaterThan(0);
    },
    BENCH_TIMEOUT_MS,
  );
});
