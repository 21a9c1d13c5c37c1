// Benchmark of the folder comparison in the real program, run only with VELMARIS_BENCH=1:
// two generated trees of 5,000 files (about 100 MB a side; 1 % of files changed, some
// added, removed and renamed), timed from choosing the folders to the list shown, against
// `diff -rq` and `rsync -rcn` on the same trees in the same run. The page's longest stall
// is watched meanwhile. The trees are kept in VELMARIS_BENCH_DIR.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { launchDesktop, type DesktopSession } from '../harness';
import { startStallWatch, STOP_STALL_WATCH, type PageStall } from './pageStall';

const FILES = 5_000;
const FOLDERS = 250;
const FILE_BYTES = 20_000;
const CHANGED_EVERY = 100;
const ADDED = 20;
const REMOVED = 20;
const RENAMED = 10;
const GOAL_MS = 2_500;
const STALL_GOAL_MS = 50;
const BENCH_TIMEOUT_MS = 10 * 60_000;

function body(i: number, changed: boolean): string {
  const lines: string[] = [];
  let size = 0;
  for (let n = 0; size < FILE_BYTES; n++) {
    const line = `${String(i).padStart(5, '0')}:${String(n).padStart(4, '0')} ${changed && n === 50 ? 'changed' : 'original'} abcdefghijklmnopqrstuvwxyz0123456789`;
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join('\n') + '\n';
}

function generate(root: string): { left: string; right: string } {
  const left = join(root, 'left');
  const right = join(root, 'right');
  const marker = join(root, `.complete-${FILES}`);
  if (existsSync(marker)) return { left, right };
  rmSync(root, { recursive: true, force: true });
  for (let i = 0; i < FILES; i++) {
    const folder = `dir${String(i % FOLDERS).padStart(3, '0')}`;
    const name = `file${String(i).padStart(5, '0')}.txt`;
    mkdirSync(join(left, folder), { recursive: true });
    mkdirSync(join(right, folder), { recursive: true });
    const removed = i < REMOVED;
    const renamed = i >= REMOVED && i < REMOVED + RENAMED;
    writeFileSync(join(left, folder, name), body(i, false));
    if (removed) continue;
    writeFileSync(join(right, folder, renamed ? `renamed-${name}` : name), body(i, i % CHANGED_EVERY === 50));
  }
  for (let i = 0; i < ADDED; i++) writeFileSync(join(right, 'dir000', `added${i}.txt`), body(FILES + i, false));
  writeFileSync(marker, '');
  return { left, right };
}

function timeCommand(command: string, args: string[]): number {
  const started = performance.now();
  const run = spawnSync(command, args, { stdio: 'ignore' });
  const elapsed = performance.now() - started;
  if (run.error) throw run.error;
  return elapsed;
}

describe.skipIf(!process.env.VELMARIS_BENCH)('folder comparison benchmark', () => {
  let session: DesktopSession | undefined;
  afterAll(async () => {
    await session?.close();
  });

  it(
    '5,000 files: both folders chosen to the list shown, against diff -rq and rsync -rcn',
    async () => {
      const root = process.env.VELMARIS_BENCH_DIR ? join(process.env.VELMARIS_BENCH_DIR, 'folders') : join(tmpdir(), 'velmaris-bench-folders');
      const { left, right } = generate(root);
      // Warm the page cache so that every contender reads from memory.
      timeCommand('diff', ['-rq', left, right]);
      const diffMs = timeCommand('diff', ['-rq', left, right]);
      const rsyncMs = timeCommand('rsync', ['-rcn', `${left}/`, `${right}/`]);

      const answers = join(root, 'dialog-answers.txt');
      writeFileSync(answers, left + '\n');
      session = await launchDesktop({ dialogAnswersFile: answers });
      const s = session;
      await s.execute(
        `Array.from(document.querySelectorAll('button')).find((b) => b.textContent.trim() === 'フォルダを比較').click(); return true;`,
      );
      await s.waitFor("return document.querySelector('.fv-root') !== null");
      // The page's longest stall: long tasks where the engine reports them, else the longest gap between timer ticks.
      await s.execute(startStallWatch(STALL_GOAL_MS));
      // Times are taken in the page: when the left selector was clicked, when each side's count and the
      // statistics first showed. The right folder is chosen as soon as the left one's dialog answered,
      // and 比較開始 is pressed the moment both counts show, as a quick user would.
      await s.execute(`
        const marks = (window.__marks = {});
        const mark = (name) => { if (marks[name] === undefined) marks[name] = performance.now(); };
        document.querySelector('.fv-selector[data-side=left]').addEventListener('click', () => mark('leftClick'), { capture: true });
        document.querySelector('.fv-selector[data-side=right]').addEventListener('click', () => mark('rightClick'), { capture: true });
        const check = () => {
          const name = (side) => document.querySelector('.fv-selector[data-side=' + side + '] .fv-selector-name')?.textContent;
          const count = (side) => document.querySelector('.fv-selector[data-side=' + side + '] .fv-selector-count');
          if (name('left') === '読み込み中…') mark('leftReading');
          if (count('left') && marks.leftClick !== undefined) mark('leftCount');
          if (count('right') && marks.rightClick !== undefined) mark('rightCount');
          if (marks.leftCount !== undefined && marks.rightCount !== undefined && marks.startClick === undefined) {
            const start = Array.from(document.querySelectorAll('button')).find((b) => b.textContent.trim() === '比較開始');
            if (start && !start.disabled) { mark('startClick'); start.click(); }
          }
          if (document.querySelector('.fv-stats')) { mark('stats'); window.__marksObserver.disconnect(); }
        };
        window.__marksObserver = new MutationObserver(check);
        window.__marksObserver.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
        return true;`);
      const wallStarted = Date.now();
      await s.click('.fv-selector[data-side=left]');
      await s.executeAsync(`
        const done = arguments[arguments.length - 1];
        const poll = () => (window.__marks.leftReading !== undefined || window.__marks.leftCount !== undefined ? done(true) : setTimeout(poll, 1));
        poll();`);
      writeFileSync(answers, right + '\n');
      await s.click('.fv-selector[data-side=right]');
      await s.waitFor("return window.__marks.stats !== undefined", 120_000);
      const wallMs = Date.now() - wallStarted;
      const marks = await s.execute<Record<string, number>>('return window.__marks;');
      const stall = await s.execute<PageStall>(STOP_STALL_WATCH);
      const stallFrom = stall.from;
      const stats = await s.execute<string>("return document.querySelector('.fv-stats').textContent");
      const since = (name: string) => marks[name] - marks.leftClick;
      const pageMs = since('stats');
      const leftMs = since('leftCount');
      const rightMs = since('rightCount');

      const ratio = (a: number, b: number) => (a / b).toFixed(1);
      console.log(`folder comparison, ${FILES} files a side (${stats})`);
      console.log(`  diff -rq          ${(diffMs / 1000).toFixed(2)} s`);
      console.log(`  rsync -rcn        ${(rsyncMs / 1000).toFixed(2)} s`);
      console.log(`  velmaris (page)   ${(pageMs / 1000).toFixed(2)} s  = ${ratio(pageMs, diffMs)}x diff -rq, ${ratio(pageMs, rsyncMs)}x rsync -rcn; goal ${GOAL_MS / 1000} s`);
      console.log(
        `    from the left click: right chosen at ${since('rightClick').toFixed(0)} ms, left read by ${leftMs.toFixed(0)} ms, right by ${rightMs.toFixed(0)} ms, compared and shown by ${pageMs.toFixed(0)} ms (${((pageMs - since('startClick')) / 1000).toFixed(2)} s after 比較開始); ${(wallMs / 1000).toFixed(2)} s on the driver's clock`,
      );
      console.log(`  longest page stall ${stall.longest.toFixed(0)} ms (${stall.longTasks ? 'long tasks and timer gaps' : 'timer gaps; no long-task entries'}); goal ${STALL_GOAL_MS} ms`);
      const at = (name: string) => Math.round(marks[name] - stallFrom);
      const phases = `left clicked at ${at('leftClick')} ms, both read by ${at(leftMs > rightMs ? 'leftCount' : 'rightCount')} ms, 比較開始 at ${at('startClick')} ms`;
      if (stall.tasks.length > 0) console.log(`    stalls over the goal [at ms, length ms]: ${JSON.stringify(stall.tasks.slice(0, 20))} (${phases})`);
      expect(pageMs).toBeGreaterThan(0);
    },
    BENCH_TIMEOUT_MS,
  );
});
