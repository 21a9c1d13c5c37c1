// Two images compared in the browser: the views, the count of a known change, the regions, and
// the refusal of an image above the pixel limit.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { UNREADABLE_IMAGE_MESSAGE } from '../media/image/imageHeader';
import { claimedPng, rgbaPng as png } from '../media/image/bench/pngFiles';
import { SVG_CONTENT_DISABLED_MESSAGE } from '../media/image/svgContent';
import { TEST_IMAGES } from '../media/image/testImages';
import { openWebBuild, type WebBuildSession } from './harness';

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

    // The difference view: black where nothing changed, the amplified change at the region.
    await page.getByRole('radio', { name: '差分' }).click();
    await page.keyboard.press('F7');
    const pixels = () =>
      page.locator('.img-canvas').first().evaluate((canvas: HTMLCanvasElement) => {
        const context = canvas.getContext('2d')!;
        const at = (x: number, y: number) => [...context.getImageData(Math.floor(x), Math.floor(y), 1, 1).data];
        return { centre: at(canvas.width / 2, canvas.height / 2), corner: at(2, 2) };
      });
    // The jump redraws the pane in a later frame, which a busy machine may take a while to reach.
    await expect.poll(async () => (await pixels()).centre[0] > 200, { timeout: 10_000 }).toBe(true);
    expect((await pixels()).corner).toEqual([0, 0, 0, 255]);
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
    // Whichever is there is read without a short time-out: a busy page may take a while to answer.
    const textIfShown = async (css: string) => ((await page.locator(css).count()) > 0 ? page.locator(css).first().textContent() : null);
    const count = await textIfShown('.img-count');
    const alert = await textIfShown('.img-summary [role="alert"]');
    const notes = await page.locator('.img-summary [role="note"]').allTextContents();
    const kept = await page.locator('img.img-fallback').evaluateAll((images) => images.filter((i) => (i as HTMLImageElement).naturalWidth > 0).map((i) => (i as HTMLImageElement).alt));
    const svgRan = await page.evaluate(() => (window as unknown as { __svgRan?: boolean }).__svgRan === true);
    await context.close();
    return { count, alert, kept, notes, svgRan, requests };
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
      expect([right, outcome.alert, outcome.notes]).toEqual([right, null, []]);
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
    // The PNG's gamma chunk leaves its blue as stored: only the red block differs, as in the desktop program.
    expect(outcome.count).toMatch(/^変更 16 ピクセル/);
    expect(outcome.notes).toEqual([`右の画像: ${SVG_CONTENT_DISABLED_MESSAGE}`]);
    expect(outcome.svgRan).toBe(false);
    expect(outcome.requests.filter((url) => url.includes('outside.example'))).toEqual([]);
  });
});
