// Images in the real program (WebKitGTK): every format the comparison reads decoded in the worker
// (or refused with the message where this engine lacks a decoder), broken files refused with the
// other side kept, and an SVG's script and outside reference neither run nor fetched.
// Then the benchmark of two 8,000 × 8,000 PNGs with 50,000 changed pixels in the real program (WebKitGTK),
// run only with VELMARIS_BENCH=1:
//   cd ui && VELMARIS_BENCH=1 npx vitest run --config vitest.desktop.config.ts desktop/bench/image
// From 比較する to the first view with the count, the longest pause of the page's event loop
// (WebKit reports no long tasks, so a timer chain measures it), the web process's peak memory,
// and on the same files in the same run ImageMagick's `compare -metric AE` and a floor: Node
// inflating both PNGs and comparing the pixels in a typed-array loop.
import { spawnSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { benchmarkPng, changedPixels, rgbaPng } from '../../media/image/bench/pngFiles';
import { UNREADABLE_IMAGE_MESSAGE } from '../../media/image/imageHeader';
import { SVG_CONTENT_DISABLED_MESSAGE } from '../../media/image/svgContent';
import { TEST_IMAGES } from '../../media/image/testImages';
import { launchDesktop, type DesktopSession } from '../harness';

const SIZE = 8000;
const CHANGED = 50_000;
const BUDGET_MS = 5_000;
const PAUSE_BUDGET_MS = 50;
const MEMORY_BUDGET_MB = 1_536;

/** Pixels of an 8-bit RGB or RGBA PNG, every row filter undone: what any decoder must do at the least. */
function decodePng(file: Buffer): { width: number; height: number; channels: number; pixels: Uint8Array } {
  const width = file.readUInt32BE(16);
  const height = file.readUInt32BE(20);
  const channels = file[25] === 6 ? 4 : 3;
  const parts: Buffer[] = [];
  for (let at = 8; at < file.length; ) {
    const length = file.readUInt32BE(at);
    if (file.toString('ascii', at + 4, at + 8) === 'IDAT') parts.push(file.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(parts));
  const stride = width * channels;
  const pixels = new Uint8Array(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const from = y * (stride + 1) + 1;
    const row = y * stride;
    if (filter === 0) {
      pixels.set(raw.subarray(from, from + stride), row);
      continue;
    }
    for (let x = 0; x < stride; x++) {
      const left = x >= channels ? pixels[row + x - channels] : 0;
      const up = y > 0 ? pixels[row - stride + x] : 0;
      const corner = x >= channels && y > 0 ? pixels[row - stride + x - channels] : 0;
      let value = raw[from + x];
      if (filter === 1) value += left;
      else if (filter === 2) value += up;
      else if (filter === 3) value += (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
        value += pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      pixels[row + x] = value;
    }
  }
  return { width, height, channels, pixels };
}

function typedArrayFloor(a: Buffer, b: Buffer): { ms: number; changed: number } {
  const started = performance.now();
  const left = decodePng(a);
  const right = decodePng(b);
  let changed = 0;
  const n = left.width * left.height;
  for (let i = 0, p = 0; i < n; i++, p += left.channels) {
    if (left.pixels[p] !== right.pixels[p] || left.pixels[p + 1] !== right.pixels[p + 1] || left.pixels[p + 2] !== right.pixels[p + 2]) changed++;
  }
  return { ms: performance.now() - started, changed };
}

/** Debian's ImageMagick policy caps the pixel cache at 256 MiB in memory and 1 GiB on disk, too little for this pair: the peer runs with room. */
const MAGICK_POLICY = `<policymap>
  <policy domain="resource" name="memory" value="4GiB"/>
  <policy domain="resource" name="map" value="4GiB"/>
  <policy domain="resource" name="disk" value="8GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
</policymap>
`;

function imageMagick(dir: string): { ms: number; changed: string } | null {
  writeFileSync(join(dir, 'policy.xml'), MAGICK_POLICY);
  const started = performance.now();
  const run = spawnSync('compare', ['-metric', 'AE', join(dir, 'a.png'), join(dir, 'b.png'), 'null:'], { encoding: 'utf8', env: { ...process.env, MAGICK_CONFIGURE_PATH: dir } });
  if (run.error) return null;
  return { ms: performance.now() - started, changed: run.stderr.trim() };
}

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

/** The web process's peak resident memory so far, in MB (the kernel keeps the high-water mark). */
function peakMegabytes(pids: string[]): number {
  let peak = 0;
  for (const pid of pids) {
    try {
      peak = Math.max(peak, Number(/^VmHWM:\s*(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'latin1'))?.[1] ?? 0) / 1024);
    } catch {
      // Gone.
    }
  }
  return Math.round(peak);
}

const PICK = `
  const [files] = arguments;
  const input = document.querySelector('[data-testid="file-input-left"]');
  const transfer = new DataTransfer();
  // Byte by byte: a mapped Uint8Array.from would leave a string a byte behind, hundreds of MB the
  // page then carries into the measurement, which a file picked by a user never costs.
  for (const f of files) {
    const binary = atob(f.base64);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    transfer.items.add(new File([bytes], f.name, { type: 'image/png' }));
  }
  input.files = transfer.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
`;

const COMPARE = `
  const done = arguments[arguments.length - 1];
  const pause = { max: 0, last: performance.now(), on: true, long: [], longTask: null };
  window.__pause = pause;
  try {
    new PerformanceObserver((list) => { for (const e of list.getEntries()) pause.longTask = Math.max(pause.longTask ?? 0, e.duration); }).observe({ type: 'longtask' });
  } catch {
    // This engine reports no long tasks; the timer chain below still measures every pause.
  }
  const started = performance.now();
  const phases = [];
  pause.phases = phases;
  const beat = () => {
    const now = performance.now();
    const gap = now - pause.last;
    pause.max = Math.max(pause.max, gap);
    if (gap > 50) pause.long.push([Math.round(pause.last - started), Math.round(gap)]);
    pause.last = now;
    if (pause.on) setTimeout(beat, 0);
  };
  beat();
  const finish = () => requestAnimationFrame(() => requestAnimationFrame(() => {
    const ms = performance.now() - started;
    // A little longer, so that a pause right after the first view is counted too.
    setTimeout(() => { pause.on = false; done({ ms, count: document.querySelector('.img-count').textContent, stages: document.querySelector('.img-summary').dataset.stageMs, pause }); }, 300);
  }));
  const observer = new MutationObserver(() => {
    const line = document.querySelector('.img-summary')?.textContent ?? '';
    if (line && !document.querySelector('.img-count') && phases.at(-1)?.[0] !== line) phases.push([line, Math.round(performance.now() - started)]);
    if (document.querySelector('.img-count')) { observer.disconnect(); finish(); }
    const alert = document.querySelector('.img-summary [role="alert"]');
    if (alert) { observer.disconnect(); pause.on = false; done({ ms: -1, count: alert.textContent, pause }); }
  });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '比較する').click();
`;

const COMPARE_FILES = `
  const [files, done] = [arguments[0], arguments[arguments.length - 1]];
  const input = document.querySelector('[data-testid="file-input-left"]');
  const transfer = new DataTransfer();
  for (const f of files) transfer.items.add(new File([Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))], f.name));
  input.files = transfer.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
  const started = Date.now();
  const poll = () => {
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '比較する');
    if (button && !button.disabled && !window.__pressed) { window.__pressed = true; button.click(); }
    const count = document.querySelector('.img-count');
    const alert = document.querySelector('.img-summary [role="alert"]');
    const kept = [...document.querySelectorAll('img.img-fallback')].filter((i) => i.naturalWidth > 0).map((i) => i.alt);
    const notes = [...document.querySelectorAll('.img-summary [role="note"]')].map((n) => n.textContent);
    if (count || (alert && kept.length > 0)) done({ count: count?.textContent ?? null, alert: alert?.textContent ?? null, kept, notes, svgRan: window.__svgRan === true });
    else if (Date.now() - started > 20000) done({ count: null, alert: alert?.textContent ?? 'timed out', kept, notes, svgRan: false });
    else setTimeout(poll, 50);
  };
  poll();
`;

interface Outcome {
  count: string | null;
  alert: string | null;
  kept: string[];
  notes: string[];
  svgRan: boolean;
}

const file = (name: string, bytes?: Buffer) => ({ name, base64: (bytes ?? Buffer.from(TEST_IMAGES[name.replace(/^(left|right)-/, '')], 'base64')).toString('base64') });

describe('image formats and broken images in the desktop program', () => {
  let server: Server;
  const fetched: string[] = [];
  beforeAll(async () => {
    server = createServer((request, response) => {
      fetched.push(request.url ?? '');
      response.end();
    });
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  }, 60_000);
  afterAll(() => {
    server?.close();
  });

  /** Each pair in a fresh program, as a user opening two files. */
  async function compare(files: { name: string; base64: string }[]): Promise<Outcome> {
    const session = await launchDesktop();
    try {
      await session.waitFor("return document.querySelector('[data-testid=\"file-input-left\"]')");
      return await session.executeAsync<Outcome>(COMPARE_FILES, [files]);
    } finally {
      await session.close();
    }
  }

  const changedCount = (o: Outcome) => Number(/変更 ([\d,]+) ピクセル/.exec(o.count ?? '')?.[1].replace(/,/g, '') ?? NaN);

  it.each([
    ['PNG', 'base.png', 'changed.png', 16],
    ['GIF', 'base.gif', 'changed.gif', 16],
    ['BMP', 'base.bmp', 'changed.bmp', 16],
    ['lossless WebP', 'base.webp', 'changed.webp', 16],
    // Only the first frame of an animation is compared: it is the blue square itself.
    ['an animated GIF by its first frame', 'base.gif', 'animated.gif', 0],
    // Lossy: the block's edges blur a little.
    ['JPEG', 'base.jpg', 'changed.jpg', [12, 40]],
  ] as const)('decodes %s', async (_format, left, right, expected) => {
    const outcome = await compare([file(left), file(right)]);
    expect([outcome.alert, outcome.notes]).toEqual([null, []]);
    if (typeof expected === 'number') expect(changedCount(outcome)).toBe(expected);
    else expect(changedCount(outcome)).toBeGreaterThanOrEqual(expected[0]), expect(changedCount(outcome)).toBeLessThanOrEqual(expected[1]);
  });

  it('decodes AVIF where this engine has the decoder, else refuses it with the message', async () => {
    const outcome = await compare([file('base.avif'), file('changed.avif')]);
    console.log(`AVIF in WebKitGTK: ${outcome.alert ? 'refused' : 'decoded'} (${outcome.alert ?? outcome.count})`);
    if (outcome.alert) expect(outcome.alert).toBe(`左の画像: ${UNREADABLE_IMAGE_MESSAGE}`);
    else expect(changedCount(outcome)).toBeGreaterThanOrEqual(12);
  });

  it.each([
    ['a PNG whose data is garbage', (png: Buffer) => Buffer.concat([png.subarray(0, 33), Buffer.from('not compressed pixel data at all, only words'.repeat(4))])],
    ['a PNG cut off in its pixel data', (png: Buffer) => png.subarray(0, 50)],
  ])('refuses %s with the message and keeps the other side', async (_why, damage) => {
    const outcome = await compare([file('broken.png', damage(Buffer.from(TEST_IMAGES['changed.png'], 'base64'))), file('base.png')]);
    expect(outcome.alert).toBe(`左の画像: ${UNREADABLE_IMAGE_MESSAGE}`);
    expect(outcome.kept).toContain('base.png');
  });

  it('draws an SVG with neither its script run nor its outside image fetched', async () => {
    const { port } = server.address() as AddressInfo;
    const svg = Buffer.from(
      `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="16" height="16">
        <script>window.top.__svgRan = true; fetch('http://127.0.0.1:${port}/script');</script>
        <rect width="16" height="16" fill="#3366cc"/>
        <image href="http://127.0.0.1:${port}/outside.png" xlink:href="http://127.0.0.1:${port}/outside-xlink.png" width="16" height="16"/>
        <rect x="4" y="4" width="4" height="4" fill="red" onload="window.top.__svgRan = true"/>
      </svg>`,
    );
    const outcome = await compare([file('base.png'), file('drawing.svg', svg)]);
    expect(outcome.alert).toBeNull();
    expect(changedCount(outcome)).toBe(16);
    expect(outcome.notes).toEqual([`右の画像: ${SVG_CONTENT_DISABLED_MESSAGE}`]);
    expect(outcome.svgRan).toBe(false);
    expect(fetched).toEqual([]);
  });
});

/** The brightest pixel the difference view drew and the one in its pane's corner, once the view has drawn. */
const DIFFERENCE_PIXELS = `
  const done = arguments[arguments.length - 1];
  [...document.querySelectorAll('[role="radio"]')].find((b) => b.textContent === '差分').click();
  const read = () => {
    const canvas = document.querySelector('.img-canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let brightest = 0;
    for (let i = 0; i < data.length; i += 4) brightest = Math.max(brightest, data[i], data[i + 1], data[i + 2]);
    done({ brightest, corner: [...data.subarray((2 * canvas.width + 2) * 4, (2 * canvas.width + 2) * 4 + 4)] });
  };
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(read, 50)));
`;

describe('the difference view in the desktop program', () => {
  const gradient = (x: number, y: number): [number, number, number] => [x % 256, y % 256, 128];
  const block = (x: number, y: number) => x >= 1980 && x < 2020 && y >= 1480 && y < 1520;
  const cases: [string, Buffer, Buffer, RegExp, boolean][] = [
    // Zoomed out to fit: drawn from the smaller copy the worker made from the changed parts.
    ['a small change in a large image, zoomed out', rgbaPng(4000, 3000, gradient), rgbaPng(4000, 3000, (x, y) => (block(x, y) ? [255, 0, 0] : gradient(x, y))), /変更 1,600 ピクセル/, true],
    // Every pixel differs: the parts outgrow their allowance and the full-size canvas holds them.
    ['two images that differ everywhere', rgbaPng(2100, 2000, gradient), rgbaPng(2100, 2000, (x, y) => [(x + 128) % 256, (y + 128) % 256, 0]), /変更 [\d,]+ ピクセル \((9\d|100)(\.\d+)?%\)/, false],
  ];
  it.each(cases)('%s: black where nothing changed, the amplified difference where it did', async (_why, left, right, count, sparse) => {
    const session = await launchDesktop();
    try {
      await session.waitFor("return document.querySelector('[data-testid=\"file-input-left\"]')");
      await session.execute(PICK, [
        [
          { name: 'left.png', base64: left.toString('base64') },
          { name: 'right.png', base64: right.toString('base64') },
        ],
      ]);
      await session.waitFor(`return [...document.querySelectorAll('button')].some((b) => b.textContent === '比較する' && !b.disabled)`, 30_000);
      await session.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '比較する').click();`);
      const shown = await session.waitFor<string>("return document.querySelector('.img-count')?.textContent || document.querySelector('.img-summary [role=\"alert\"]')?.textContent", 60_000);
      expect(shown).toMatch(count);
      const { brightest, corner } = await session.executeAsync<{ brightest: number; corner: number[] }>(DIFFERENCE_PIXELS);
      expect(brightest).toBeGreaterThan(100);
      if (!sparse) return;
      expect(corner).toEqual([0, 0, 0, 255]);
      // At the changed region, zoomed in: drawn from the full-size parts themselves.
      await session.execute("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F7' }));");
      await session.waitFor("return document.querySelector('.img-regions')?.textContent.includes('領域 1 / 1')");
      expect((await session.executeAsync<{ brightest: number }>(DIFFERENCE_PIXELS)).brightest).toBeGreaterThan(100);
    } finally {
      await session.close();
    }
  }, 120_000);
});

describe.skipIf(!process.env.VELMARIS_BENCH)('image comparison benchmark in the desktop program', () => {
  let session: DesktopSession | undefined;
  const benchDirs: string[] = [];
  afterAll(async () => {
    await session?.close();
    for (const dir of benchDirs) rmSync(dir, { recursive: true, force: true });
  });

  it(
    'two 64-Mpx PNGs from 比較する to the first view',
    async () => {
      const left = benchmarkPng(SIZE, SIZE);
      const right = benchmarkPng(SIZE, SIZE, changedPixels(SIZE, SIZE, CHANGED));
      const dir = mkdtempSync(join(tmpdir(), 'velmaris-image-bench-'));
      benchDirs.push(dir);
      writeFileSync(join(dir, 'a.png'), left);
      writeFileSync(join(dir, 'b.png'), right);
      const marker = `velmaris-bench-${randomUUID()}`;
      session = await launchDesktop({ env: { VELMARIS_BENCH_MARKER: marker } });
      const s = session;
      await s.waitFor("return document.querySelector('[data-testid=\"file-input-left\"]')");
      await s.execute(PICK, [
        [
          { name: 'a.png', base64: left.toString('base64') },
          { name: 'b.png', base64: right.toString('base64') },
        ],
      ]);
      await s.waitFor(`return [...document.querySelectorAll('button')].some((b) => b.textContent === '比較する' && !b.disabled)`, 60_000);
      const pids = webProcesses(marker);
      const before = peakMegabytes(pids);
      const run = await s.executeAsync<{ ms: number; count: string; stages: string; pause: { max: number; long: [number, number][]; longTask: number | null; phases: [string, number][] } }>(COMPARE);
      const memory = peakMegabytes(pids);
      await s.close();
      session = undefined;

      const floor = typedArrayFloor(left, right);
      const magick = imageMagick(dir);
      const ms = run.ms;
      console.log(
        [
          `image 64 Mpx in the desktop program: ${(ms / 1000).toFixed(2)} s from 比較する to the first view (${run.count}); budget ${BUDGET_MS / 1000} s, ratio ${(ms / BUDGET_MS).toFixed(2)}`,
          `worker stages (ms): ${run.stages}`,
          `longest pause of the page ${Math.round(run.pause.max)} ms (budget ${PAUSE_BUDGET_MS} ms, ratio ${(run.pause.max / PAUSE_BUDGET_MS).toFixed(2)}); long tasks reported by the engine: ${run.pause.longTask === null ? 'none (not supported)' : `${Math.round(run.pause.longTask)} ms`}`,
          `pauses over 50 ms at [ms after 比較する, length]: ${JSON.stringify(run.pause.long)}; progress shown at: ${JSON.stringify(run.pause.phases)}`,
          `web process peak resident memory ${memory} MB (${before} MB before 比較する; budget ${MEMORY_BUDGET_MB} MB, ratio ${(memory / MEMORY_BUDGET_MB).toFixed(2)})`,
          `Node inflate + typed-array loop: ${(floor.ms / 1000).toFixed(2)} s (${floor.changed} px); ratio ${(ms / floor.ms).toFixed(2)}`,
          magick ? `ImageMagick compare -metric AE: ${(magick.ms / 1000).toFixed(2)} s (${magick.changed} px); ratio ${(ms / magick.ms).toFixed(2)}` : 'ImageMagick compare: not installed (scripts/run-benchmarks.sh installs it)',
        ].join('\n'),
      );
      expect(ms).toBeGreaterThan(0);
      // Changed pixels that touch look like anti-aliased edges to the default rule; all but a few are counted.
      expect(run.count).toMatch(/変更 49,[5-9]\d\d ピクセル|変更 50,000 ピクセル/);
      expect(floor.changed).toBe(CHANGED);
    },
    600_000,
  );
});
