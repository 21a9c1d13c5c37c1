// Measures what of the typed text survives when the browser process is killed a given time
// after the last keystroke: whether local storage (the record the workspace keeps) still holds
// it, and whether the workspace shows it again after the restart (local storage or, when that
// lost it, the session's IndexedDB copy). Autosave writes 500 ms after the last change. Run with
// VELMARIS_BENCH=1; it prints one line per delay.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, it } from 'vitest';
import { launchKillableChromium, serveStatic } from '../harness';

const DELAYS_MS = [300, 550, 700, 1_000, 1_500, 2_500, 3_500, 5_000, 8_000];
const TRIALS = Number(process.env.VELMARIS_BENCH_TRIALS ?? 3);
const SESSION_KEY = 'velmaris.session.v1';

describe.skipIf(!process.env.VELMARIS_BENCH)('what survives a killed browser after typing', () => {
  let server: { url: string; close(): Promise<void> };
  const profiles: string[] = [];
  beforeAll(async () => {
    server = await serveStatic({ '/': resolve(process.env.VELMARIS_DIST ?? join(__dirname, '..', '..', 'dist')) });
  });
  afterAll(async () => {
    await server?.close();
    for (const p of profiles) rmSync(p, { recursive: true, force: true });
  });

  it('by time from the last keystroke to the kill', async () => {
    const lines: string[] = [];
    for (const delay of DELAYS_MS) {
      let local = 0;
      let shown = 0;
      for (let trial = 0; trial < TRIALS; trial++) {
        const profile = mkdtempSync(join(tmpdir(), 'velmaris-durability-'));
        profiles.push(profile);
        const marker = `印-${delay}-${trial}-${Date.now()}`;
        let running = await launchKillableChromium(profile, server.url);
        await running.page.getByLabel('変更前のテキスト').fill(`${marker}\n左`);
        await running.page.getByLabel('変更後のテキスト').fill(`${marker}\n右`);
        const typed = Date.now();
        await new Promise((r) => setTimeout(r, Math.max(0, delay - (Date.now() - typed))));
        await running.kill();

        // First a page of the same origin that does not run the workspace: local storage as the crash left it.
        running = await launchKillableChromium(profile);
        await running.page.goto(`${server.url}__probe`);
        if (((await running.page.evaluate((key) => localStorage.getItem(key), SESSION_KEY)) ?? '').includes(marker)) local++;
        await running.page.goto(server.url);
        await running.page.waitForSelector('html[data-velmaris-ready="true"]');
        // The copy is read just after start.
        await running.page.waitForTimeout(500);
        const left = await running.page.evaluate(() => (document.querySelector('textarea[data-side="left"]') as HTMLTextAreaElement | null)?.value ?? '');
        if (left.includes(marker)) shown++;
        await running.kill();
      }
      lines.push(`killed ${String(delay).padStart(5)} ms after typing: restored by the workspace ${shown}/${TRIALS}; local storage alone kept ${local}/${TRIALS}`);
    }
    console.log(lines.join('\n'));
  }, 900_000);
});
