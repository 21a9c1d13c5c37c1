// A 63 MB JSON pair (200,000 records, keys shuffled, 1 % of values changed) compared with key
// order ignored in the desktop program: from switching the option on to the counts, and the
// longest the page went without running its timers meanwhile; against GNU diff on the same
// canonical texts in the same run. Run with
// VELMARIS_BENCH=1 npx vitest run --config vitest.desktop.config.ts desktop/bench/structured
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { normalizeStructured } from '../../structured/json-yaml/structuredNormalize';
import { launchDesktop, type DesktopSession } from '../harness';
import { CAN_COMPARE, IGNORE_KEY_ORDER, JSON_PAIR_SOURCE, onlyModifiedPattern, PUT_JSON_PAIR, START_COMPARISON, SUMMARY } from '../structuredPair';

const RECORDS = 200_000;
const CHANGED_SHARE = 0.01;

function gnuDiffSeconds(left: string, right: string): number {
  const dir = mkdtempSync(join(tmpdir(), 'velmaris-structured-bench-'));
  writeFileSync(join(dir, 'l'), left);
  writeFileSync(join(dir, 'r'), right);
  const start = performance.now();
  spawnSync('diff', [join(dir, 'l'), join(dir, 'r')], { stdio: 'ignore' });
  return (performance.now() - start) / 1000;
}

describe.skipIf(!process.env.VELMARIS_BENCH)('structured comparison benchmark in the desktop program', () => {
  let session: DesktopSession;
  beforeAll(async () => {
    session = await launchDesktop();
  }, 60_000);
  afterAll(async () => {
    await session?.close();
  });

  it('JSON: 200,000 records a side with key order ignored', async () => {
    // The same pair in Node, for its size and for GNU diff on its canonical texts.
    const pair = new Function('count', 'changedShare', JSON_PAIR_SOURCE)(RECORDS, CHANGED_SHARE) as { left: string; right: string; changed: number };
    const mb = (Buffer.byteLength(pair.left) + Buffer.byteLength(pair.right)) / 2 ** 20;
    const gnu = gnuDiffSeconds(normalizeStructured(pair.left, 'old.json').normalized, normalizeStructured(pair.right, 'new.json').normalized);

    const changed = await session.execute<number>(PUT_JSON_PAIR, [RECORDS, CHANGED_SHARE]);
    expect(changed).toBe(pair.changed);
    await session.waitFor(CAN_COMPARE, 120_000);
    await session.execute(START_COMPARISON);
    await session.waitFor(SUMMARY, 120_000);
    const expected = onlyModifiedPattern(changed);
    await session.execute(
      `const [expected] = arguments;
       const timing = (window.__timing = { longestPauseMs: 0 });
       let last = performance.now();
       const beat = setInterval(() => {
         const now = performance.now();
         timing.longestPauseMs = Math.max(timing.longestPauseMs, now - last);
         last = now;
       }, 10);
       const observer = new MutationObserver(() => {
         if (!new RegExp(expected).test(document.querySelector('.ws-results .dv-summary')?.textContent ?? '')) return;
         // Done once the rows are drawn as well: a large result draws them a task after its counts.
         if (!document.querySelector('.ws-results .dv-row')) return;
         // The work that drew the counts and the rows ends here, before the next beat could see it.
         timing.longestPauseMs = Math.max(timing.longestPauseMs, performance.now() - last);
         timing.totalMs = performance.now() - timing.started;
         clearInterval(beat);
         observer.disconnect();
       });
       observer.observe(document.body, { childList: true, subtree: true, characterData: true });
       timing.started = performance.now();
       ${IGNORE_KEY_ORDER}`,
      [expected],
    );
    const timing = await session.waitFor<{ totalMs: number; longestPauseMs: number }>(`return window.__timing.totalMs !== undefined ? window.__timing : null`, 300_000);
    const seconds = timing.totalMs / 1000;
    console.log(
      `json ${mb.toFixed(1)} MiB in the desktop program: key order ignored to counts ${seconds.toFixed(2)} s (goal 12 s); ` +
        `longest page pause ${Math.round(timing.longestPauseMs)} ms (goal 50 ms); GNU diff on the canonical texts ${gnu.toFixed(2)} s; ratio ${(seconds / gnu).toFixed(2)}`,
    );
  }, 600_000);
});
