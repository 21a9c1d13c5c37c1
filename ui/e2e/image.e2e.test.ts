// Two images compared in the browser: the views, the count of a known change, the regions, and
// the refusal of an image above the pixel limit.
import { deflateSync } from 'node:zlib';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { UNREADABLE_IMAGE_MESSAGE } from '../media/image/imageHeader';
import { TEST_IMAGES } from '../media/image/testImages';
import { openWebBuild, type WebBuildSession } from './harness';

const CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(data: Buffer): number {
  let c = 0xffffffff;
  for (const byte of data) c = CRC[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}
/** An RGBA PNG; `pixel` gives each pixel's colour. */
function png(width: number, height: number, pixel: (x: number, y: number) => [number, number, number]): Buffer {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const [r, g, b] = pixel(x, y);
      raw.set([r, g, b, 255], y * (width * 4 + 1) + 1 + x * 4);
    }
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}
/** Only the header of a PNG that claims to be huge. */
function claimedPng(width: number, height: number): Buffer {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(Buffer.alloc(64))), chunk('IEND', Buffer.alloc(0))]);
}

describe('image comparison in the browser', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild();
    await session.page.waitForSelector('html[data-velmaris-ready="true"]');
  });
  afterAll(async () => {
    await session?.close();
  });

  it('counts a 10 × 10 change, reaches every view and jumps to the changed region', async () => {
    const { page } = session;
    const gradient = (x: number, y: number): [number, number, number] => [x % 256, y % 256, 128];
    const left = png(400, 300, gradient);
    const right = png(400, 300, (x, y) => (x >= 250 && x < 260 && y >= 100 && y < 110 ? [255, 0, 0] : gradient(x, y)));
    await page.getByTestId('file-input-left').setInputFiles([
      { name: 'before.png', mimeType: 'image/png', buffer: left },
      { name: 'after.png', mimeType: 'image/png', buffer: right },
    ]);
    await page.getByRole('button', { name: '比較する', exact: true }).click();
    await page.getByText('変更 100 ピクセル (0.08%)').waitFor();
    for (const name of ['スライダー', 'クロスフェード', '差分', 'ハイライト', '点滅', '左右に並べる']) {
      await page.getByRole('radio', { name }).click();
      expect(await page.getByRole('radio', { name }).getAttribute('aria-checked')).toBe('true');
      expect(await page.locator('.img-canvas').count()).toBeGreaterThan(0);
    }
    expect(await page.getByText('領域 – / 1').isVisible()).toBe(true);
    await page.keyboard.press('F7');
    await page.getByText('領域 1 / 1').waitFor();
    // The region is centred in the left pane: the pixel under the pane's centre is inside it.
    const pane = page.getByLabel('左の画像');
    const box = (await pane.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    const pointer = await page.locator('.img-pointer').textContent();
    const [, x, y] = /\((\d+), (\d+)\)/.exec(pointer ?? '')!.map(Number);
    expect(x).toBeGreaterThanOrEqual(248);
    expect(x).toBeLessThanOrEqual(262);
    expect(y).toBeGreaterThanOrEqual(98);
    expect(y).toBeLessThanOrEqual(112);
    expect(pointer).toContain('右 rgba(255, 0, 0, 255)');
  });

  it('refuses a 9,000 × 8,000 image with the limit in its message and keeps the other side', async () => {
    const context = await session.browser.newContext({ locale: 'ja-JP' });
    const page = await context.newPage();
    await page.goto(session.baseUrl);
    await page.waitForSelector('html[data-velmaris-ready="true"]');
    await page.getByTestId('file-input-left').setInputFiles([
      { name: 'small.png', mimeType: 'image/png', buffer: png(20, 20, () => [0, 0, 255]) },
      { name: 'huge.png', mimeType: 'image/png', buffer: claimedPng(9000, 8000) },
    ]);
    await page.getByRole('button', { name: '比較する', exact: true }).click();
    await page.getByText('右の画像: 画像が大きすぎます。1 枚あたり 64,000,000 ピクセルまで比較できます').waitFor();
    expect(await page.getByRole('img', { name: 'small.png' }).isVisible()).toBe(true);
    await context.close();
  });

  /** A pair compared in a fresh page (no type given, as a file picked from an unknown source); the count or the message, the sides kept, and the requests the page made. */
  async function compareFresh(files: { name: string; buffer: Buffer }[]) {
    const context = await session.browser.newContext({ locale: 'ja-JP' });
    const page = await context.newPage();
    const requests: string[] = [];
    page.on('request', (request) => void requests.push(request.url()));
    await page.goto(session.baseUrl);
    await page.waitForSelector('html[data-velmaris-ready="true"]');
    await page.getByTestId('file-input-left').setInputFiles(files.map((f) => ({ ...f, mimeType: 'application/octet-stream' })));
    await page.getByRole('button', { name: '比較する', exact: true }).click();
    await page.locator('.img-count, .img-summary [role="alert"]').first().waitFor();
    const count = await page.locator('.img-count').textContent({ timeout: 100 }).catch(() => null);
    const alert = await page.locator('.img-summary [role="alert"]').textContent({ timeout: 100 }).catch(() => null);
    const kept = await page.locator('img.img-fallback').evaluateAll((images) => images.filter((i) => (i as HTMLImageElement).naturalWidth > 0).map((i) => (i as HTMLImageElement).alt));
    const svgRan = await page.evaluate(() => (window as unknown as { __svgRan?: boolean }).__svgRan === true);
    await context.close();
    return { count, alert, kept, svgRan, requests };
  }
  const fixture = (name: string) => ({ name, buffer: Buffer.from(TEST_IMAGES[name], 'base64') });

  it('decodes every format in the worker, a GIF by its first frame', async () => {
    for (const [left, right, changed] of [
      ['base.gif', 'changed.gif', '16'],
      ['base.bmp', 'changed.bmp', '16'],
      ['base.webp', 'changed.webp', '16'],
      ['base.gif', 'animated.gif', '0'],
      ['base.jpg', 'changed.jpg', /^(1[2-9]|[23]\d|40)$/],
      ['base.avif', 'changed.avif', /^(1[2-9]|[23]\d|40)$/],
    ] as const) {
      const outcome = await compareFresh([fixture(left), fixture(right)]);
      expect([right, outcome.alert]).toEqual([right, null]);
      expect(/変更 (\d+) ピクセル/.exec(outcome.count ?? '')?.[1]).toMatch(typeof changed === 'string' ? new RegExp(`^${changed}$`) : changed);
    }
  });

  it('refuses a broken PNG with the message and keeps the other side; draws an SVG with no script run and nothing fetched', async () => {
    const png = Buffer.from(TEST_IMAGES['changed.png'], 'base64');
    for (const broken of [Buffer.concat([png.subarray(0, 33), Buffer.from('no pixel data here '.repeat(8))]), png.subarray(0, 50)]) {
      const outcome = await compareFresh([{ name: 'broken.png', buffer: broken }, fixture('base.png')]);
      expect(outcome.alert).toBe(`左の画像: ${UNREADABLE_IMAGE_MESSAGE}`);
      expect(outcome.kept).toEqual(['base.png']);
    }
    const svg = Buffer.from(`<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">
      <script>window.top.__svgRan = true; fetch('https://outside.example/script');</script>
      <rect width="16" height="16" fill="#3366cc"/>
      <image href="https://outside.example/picture.png" width="16" height="16"/>
      <rect x="4" y="4" width="4" height="4" fill="red"/>
    </svg>`);
    const outcome = await compareFresh([fixture('base.png'), { name: 'drawing.svg', buffer: svg }]);
    expect(outcome.alert).toBeNull();
    // Drawn and compared (the exact count is checked in the desktop program; here the PNG's colour management shifts the blue).
    expect(outcome.count).toMatch(/^変更 \d+ ピクセル/);
    expect(outcome.svgRan).toBe(false);
    expect(outcome.requests.filter((url) => url.includes('outside.example'))).toEqual([]);
  });
});
