// Two 8,000 × 8,000 PNGs with 50,000 changed pixels in Chromium: from 比較する to the first view
// with the count, the longest pause of the page, and ImageMagick's compare on the same files.
// Run with VELMARIS_BENCH=1 npx vitest run --config vitest.browser.config.ts e2e/imageBench
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { benchmarkPng, changedPixels } from '../media/image/bench/pngFiles';
import { openWebBuild, type WebBuildSession } from './harness';

const SIZE = 8000;

describe.skipIf(!process.env.VELMARIS_BENCH)('image comparison benchmark', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild();
    await session.page.waitForSelector('html[data-velmaris-ready="true"]');
  }, 120_000);
  const benchDirs: string[] = [];
  afterAll(async () => {
    await session?.close();
    for (const dir of benchDirs) rmSync(dir, { recursive: true, force: true });
  });

  it('64 Mpx a side', async () => {
    const left = benchmarkPng(SIZE, SIZE);
    const right = benchmarkPng(SIZE, SIZE, changedPixels(SIZE, SIZE, 50_000));
    const dir = mkdtempSync(join(tmpdir(), 'velmaris-image-bench-'));
    benchDirs.push(dir);
    writeFileSync(join(dir, 'a.png'), left);
    writeFileSync(join(dir, 'b.png'), right);
    const { page } = session;
    page.on('dialog', (dialog) => void dialog.accept());
    await page.getByTestId('file-input-left').setInputFiles([
      { name: 'a.png', mimeType: 'image/png', buffer: left },
      { name: 'b.png', mimeType: 'image/png', buffer: right },
    ]);
    await page.getByRole('button', { name: '比較する', exact: true }).waitFor();
    await page.evaluate(() => {
      const w = window as unknown as { __longest: number };
      w.__longest = 0;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) w.__longest = Math.max(w.__longest, entry.duration);
      }).observe({ type: 'longtask' });
    });
    const start = Date.now();
    await page.getByRole('button', { name: '比較する', exact: true }).click();
    await page.locator('.img-count').waitFor({ timeout: 120_000 });
    const ms = Date.now() - start;
    const count = await page.locator('.img-count').textContent();
    const stages = await page.locator('.img-summary').getAttribute('data-stage-ms');
    const longest = await page.evaluate(() => (window as unknown as { __longest: number }).__longest);
    // Debian's ImageMagick policy caps the pixel cache below what this pair needs: the peer runs with room.
    writeFileSync(join(dir, 'policy.xml'), '<policymap><policy domain="resource" name="memory" value="4GiB"/><policy domain="resource" name="map" value="4GiB"/><policy domain="resource" name="disk" value="8GiB"/><policy domain="resource" name="area" value="1GP"/></policymap>');
    const peerStart = Date.now();
    const peer = spawnSync('compare', ['-metric', 'AE', join(dir, 'a.png'), join(dir, 'b.png'), 'null:'], { encoding: 'utf8', env: { ...process.env, MAGICK_CONFIGURE_PATH: dir } });
    const peerMs = Date.now() - peerStart;
    const peerText = peer.error ? 'not installed' : `${(peerMs / 1000).toFixed(2)} s (${peer.stderr.trim()} px)`;
    console.log(`image 64 Mpx in Chromium: ${(ms / 1000).toFixed(2)} s to the first view (${count}); longest task ${Math.round(longest)} ms; worker stages (ms) ${stages}; ImageMagick compare ${peerText}${peer.error ? '' : `; ratio ${(ms / peerMs).toFixed(2)}`}`);
    // Changed pixels that touch look like anti-aliased edges to the default rule; all but a few are counted.
    expect(count).toMatch(/変更 49,[5-9]\d\d ピクセル|変更 50,000 ピクセル/);
  }, 300_000);
});
