// Benchmark of a spreadsheet comparison in the real program, run only with VELMARIS_BENCH=1:
//   cd ui && VELMARIS_BENCH=1 npx vitest run --config vitest.desktop.config.ts desktop/bench/spreadsheet
// Two generated workbooks just under the 5 MiB limit are dropped together. It reports the
// read (drop until both files are loaded, read at once in two workers), the compare (比較する
// until the grid's first cells exist) and the first paint (until the frame after them), the
// longest pause of the page's event loop through all of it, a scroll through the grid, and the
// memory of the program's processes.
import { readFileSync, readdirSync } from 'node:fs';
import { randomUUID } from 'node:crypto';
import { afterAll, describe, expect, it } from 'vitest';
import { BUDGET_MS, COLS, COMPARE, DROP, MEMORY_BUDGET_MB, PAUSE_BUDGET_MS, SCROLL, workbookPair } from '../../structured/spreadsheet/bench/dropToGrid';
import { launchDesktop, type DesktopSession } from '../harness';

/** Pids of this run's web processes, found by the marker in their environment. */
function webProcesses(marker: string): string[] {
  return readdirSync('/proc').filter((pid) => {
    if (!/^\d+$/.test(pid)) return false;
    try {
      return readFileSync(`/proc/${pid}/environ`, 'latin1').includes(marker) && /^Name:\s*WebKitWebProces/m.test(readFileSync(`/proc/${pid}/status`, 'latin1'));
    } catch {
      return false;
    }
  });
}

/** Samples the web process's resident memory while a phase runs; answers its peak in MB. */
function samplePeak(pids: string[]): { stop(): number } {
  let peak = 0;
  const sample = () => {
    for (const pid of pids) {
      try {
        peak = Math.max(peak, Number(/^VmRSS:\s*(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'latin1'))?.[1] ?? 0) / 1024);
      } catch {
        // Gone.
      }
    }
  };
  const timer = setInterval(sample, 20);
  sample();
  return {
    stop() {
      clearInterval(timer);
      sample();
      return Math.round(peak);
    },
  };
}

/** Resident memory of every process started with this run's marker in its environment. */
function residentMegabytes(marker: string): Record<string, number> {
  const out: Record<string, number> = {};
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (!readFileSync(`/proc/${pid}/environ`, 'latin1').includes(marker)) continue;
      const status = readFileSync(`/proc/${pid}/status`, 'latin1');
      const name = /^Name:\s*(.+)$/m.exec(status)?.[1] ?? pid;
      const rss = Number(/^VmHWM:\s*(\d+)/m.exec(status)?.[1] ?? 0) / 1024;
      out[name] = Math.round((out[name] ?? 0) + rss);
    } catch {
      // Gone, or not ours to read.
    }
  }
  return out;
}

describe.skipIf(!process.env.VELMARIS_BENCH)('spreadsheet benchmark', () => {
  let session: DesktopSession | undefined;
  afterAll(async () => {
    await session?.close();
  });

  it(
    'two 5 MiB workbooks from drop to grid',
    async () => {
      const { left, right, rows } = workbookPair();
      const marker = `velmaris-bench-${randomUUID()}`;
      session = await launchDesktop({ env: { VELMARIS_BENCH_MARKER: marker } });
      const s = session;
      await s.waitFor("return document.querySelector('.ws-slot[data-side=\"left\"]')");
      const before = residentMegabytes(marker);
      const pids = webProcesses(marker);
      let phase = samplePeak(pids);
      const readMs = await s.executeAsync<number>(DROP, [
        [
          { name: '前.xlsx', base64: left.toString('base64') },
          { name: '後.xlsx', base64: right.toString('base64') },
        ],
      ]);
      const readPeak = phase.stop();
      // What the web process still holds when 比較する is pressed, so that the comparison's own share shows.
      const atCompare = samplePeak(pids).stop();
      phase = samplePeak(pids);
      const compare = await s.executeAsync<{ cells: number; painted: number }>(COMPARE);
      const comparePeak = phase.stop();
      const pause = await s.execute<{ max: number; long: [number, number][]; compareAt: number }>(
        'window.__pause.on = false; return { max: window.__pause.max, long: window.__pause.long, compareAt: window.__pause.compareAt };',
      );
      const pauseMs = pause.max;
      const summary = await s.execute<string>("return document.querySelector('[data-testid=spreadsheet-summary]').textContent");
      const scroll = await s.executeAsync<{ median: number; worst: number }>(SCROLL);
      const after = residentMegabytes(marker);
      const total = readMs + compare.painted;
      const webProcess = after.WebKitWebProces ?? after.WebKitWebProcess ?? 0;
      console.log(
        [
          `workbooks: 2 × ${(Math.max(left.length, right.length) / 1048576).toFixed(2)} MiB, ${rows.toLocaleString('en-US')} rows × ${COLS}; ${summary}`,
          `read ${readMs.toFixed(0)} ms, compare ${compare.cells.toFixed(0)} ms, first paint ${(compare.painted - compare.cells).toFixed(0)} ms; drop to grid ${total.toFixed(0)} ms (budget ${BUDGET_MS} ms, ratio ${(total / BUDGET_MS).toFixed(2)})`,
          `longest pause of the page ${pauseMs.toFixed(0)} ms (budget ${PAUSE_BUDGET_MS} ms, ratio ${(pauseMs / PAUSE_BUDGET_MS).toFixed(2)})`,
          `pauses over 50 ms at [ms after the drop, length]: ${JSON.stringify(pause.long)}; 比較する pressed at ${pause.compareAt} ms (read ended at ${readMs.toFixed(0)} ms)`,
          `scroll by a screen: median ${scroll.median.toFixed(0)} ms, slowest ${scroll.worst.toFixed(0)} ms to its second frame`,
          `web process resident memory at its peak: reading ${readPeak} MB, comparing and drawing ${comparePeak} MB (${atCompare} MB when 比較する was pressed)`,
          `peak resident memory, MB: before ${JSON.stringify(before)}, after ${JSON.stringify(after)}; web process ${webProcess} MB (budget ${MEMORY_BUDGET_MB} MB, ratio ${(webProcess / MEMORY_BUDGET_MB).toFixed(2)})`,
        ].join('\n'),
      );
      expect(summary).toMatch(/セル差分$/);
    },
    600_000,
  );
});
