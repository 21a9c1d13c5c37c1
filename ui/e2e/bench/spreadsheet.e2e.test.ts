// The spreadsheet drop-to-grid benchmark of the desktop program, run on the web build in
// Chromium with the same workbooks and page scripts. Run only with VELMARIS_BENCH=1:
//   cd ui && npm run build && VELMARIS_BENCH=1 npx vitest run --config vitest.browser.config.ts e2e/bench/spreadsheet
// Memory is the resident size of the renderer, where the page and its workers run.
import { readFileSync } from 'node:fs';
import { afterAll, describe, expect, it } from 'vitest';
import { BUDGET_MS, COLS, COMPARE, DROP, MEMORY_BUDGET_MB, PAUSE_BUDGET_MS, SCROLL, workbookPair } from '../../structured/spreadsheet/bench/dropToGrid';
import { openWebBuild, workspaceReady, type WebBuildSession } from '../harness';

/** Runs a WebDriver-style asynchronous script (its last argument is the callback) with the given arguments. */
function runAsync<T>(session: WebBuildSession, script: string, args: unknown[] = []): Promise<T> {
  return session.page.evaluate(
    ([body, given]) => new Promise<T>((done) => (window as unknown as { eval(s: string): (...a: unknown[]) => void }).eval(`(function () {${body}})`)(...(given as unknown[]), done)),
    [script, args] as const,
  );
}

function residentOf(pid: number, field: 'VmRSS' | 'VmHWM'): number {
  try {
    return Number(new RegExp(`^${field}:\\s*(\\d+)`, 'm').exec(readFileSync(`/proc/${pid}/status`, 'latin1'))?.[1] ?? 0) / 1024;
  } catch {
    return 0;
  }
}

describe.skipIf(!process.env.VELMARIS_BENCH)('spreadsheet benchmark in Chromium', () => {
  let session: WebBuildSession | undefined;
  afterAll(async () => {
    await session?.close();
  });

  it(
    'two 5 MiB workbooks from drop to grid',
    async () => {
      const { left, right, rows } = workbookPair();
      session = await openWebBuild();
      const s = session;
      await workspaceReady(s.page);
      const cdp = await s.browser.newBrowserCDPSession();
      const { processInfo } = (await cdp.send('SystemInfo.getProcessInfo')) as { processInfo: { type: string; id: number }[] };
      const renderers = processInfo.filter((p) => p.type === 'renderer').map((p) => p.id);
      const before = Math.round(Math.max(...renderers.map((pid) => residentOf(pid, 'VmRSS'))));
      let peak = 0;
      const timer = setInterval(() => {
        for (const pid of renderers) peak = Math.max(peak, residentOf(pid, 'VmRSS'));
      }, 20);
      const readMs = await runAsync<number>(s, DROP, [
        [
          { name: '前.xlsx', base64: left.toString('base64') },
          { name: '後.xlsx', base64: right.toString('base64') },
        ],
      ]);
      const compare = await runAsync<{ cells: number; painted: number }>(s, COMPARE);
      const pause = await s.page.evaluate(() => {
        const p = (window as unknown as { __pause: { on: boolean; max: number; long: [number, number][]; compareAt: number } }).__pause;
        p.on = false;
        return { max: p.max, long: p.long, compareAt: p.compareAt };
      });
      clearInterval(timer);
      const summary = await s.page.getByTestId('spreadsheet-summary').textContent();
      const scroll = await runAsync<{ median: number; worst: number }>(s, SCROLL);
      const highWater = Math.round(Math.max(...renderers.map((pid) => residentOf(pid, 'VmHWM'))));
      const total = readMs + compare.painted;
      console.log(
        [
          `Chromium, workbooks: 2 × ${(Math.max(left.length, right.length) / 1048576).toFixed(2)} MiB, ${rows.toLocaleString('en-US')} rows × ${COLS}; ${summary}`,
          `read ${readMs.toFixed(0)} ms, compare ${compare.cells.toFixed(0)} ms, first paint ${(compare.painted - compare.cells).toFixed(0)} ms; drop to grid ${total.toFixed(0)} ms (budget ${BUDGET_MS} ms, ratio ${(total / BUDGET_MS).toFixed(2)})`,
          `longest pause of the page ${pause.max.toFixed(0)} ms (budget ${PAUSE_BUDGET_MS} ms, ratio ${(pause.max / PAUSE_BUDGET_MS).toFixed(2)})`,
          `pauses over 50 ms at [ms after the drop, length]: ${JSON.stringify(pause.long)}; 比較する pressed at ${pause.compareAt} ms`,
          `scroll by a screen: median ${scroll.median.toFixed(0)} ms, slowest ${scroll.worst.toFixed(0)} ms to its second frame`,
          `renderer resident memory: before ${before} MB, peak ${Math.round(peak)} MB (high-water ${highWater} MB; budget ${MEMORY_BUDGET_MB} MB, ratio ${(peak / MEMORY_BUDGET_MB).toFixed(2)})`,
        ].join('\n'),
      );
      expect(summary).toMatch(/セル差分$/);
    },
    600_000,
  );
});
