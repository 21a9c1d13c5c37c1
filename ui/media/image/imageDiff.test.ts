import { deflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { changedPixelsText, compareImages, differenceLayer, highlightPixels, MARK_BLOCK, markedBlocksOf, MASK_CHANGED, MASK_UNCOVERED, maskLevels, mergeMarks, regionsOf, type RgbaImage } from './imageDiff';
import { firstGifFrame, readImageHeader, refusalOf, TOO_MANY_PIXELS_MESSAGE, UNREADABLE_IMAGE_MESSAGE } from './imageHeader';

function solid(width: number, height: number, rgba: [number, number, number, number]): RgbaImage {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let i = 0; i < data.length; i += 4) data.set(rgba, i);
  return { width, height, data };
}

function paint(image: RgbaImage, x0: number, y0: number, w: number, h: number, rgba: [number, number, number, number]): RgbaImage {
  const data = image.data.slice();
  for (let y = y0; y < y0 + h; y++) for (let x = x0; x < x0 + w; x++) data.set(rgba, (y * image.width + x) * 4);
  return { ...image, data };
}

const WHITE: [number, number, number, number] = [255, 255, 255, 255];
const BLACK: [number, number, number, number] = [0, 0, 0, 255];

describe('pixel difference', () => {
  it('counts a 10 × 10 change and boxes it as one region', () => {
    const left = solid(200, 100, WHITE);
    const right = paint(left, 120, 40, 10, 10, BLACK);
    const result = compareImages(left, right);
    expect(result.changedPixels).toBe(100);
    expect(result.regions).toEqual([{ x: 112, y: 32, width: 32, height: 32, pixels: 100 }]);
    expect(changedPixelsText(result.changedPixels, result.totalPixels)).toBe('100 ピクセル (0.50%)');
  });

  it.each([
    ['a change within the tolerance', [250, 250, 250, 255], 0.1, 0],
    ['the same change with no tolerance', [250, 250, 250, 255], 0, 25],
    ['a fully transparent change of colour', [0, 0, 0, 0], 0.1, 25],
  ] as const)('%s', (_why, colour, tolerance, changed) => {
    const left = solid(20, 20, WHITE);
    const right = paint(left, 5, 5, 5, 5, [...colour]);
    expect(compareImages(left, right, { tolerance, includeAntiAliasing: false }).changedPixels).toBe(changed);
  });

  it('sets an anti-aliased edge aside unless asked to count it', () => {
    // A black square on white whose edge is a one-pixel grey ramp on one side only.
    const base = paint(solid(30, 30, WHITE), 10, 10, 10, 10, BLACK);
    const edged = paint(base, 20, 10, 1, 10, [128, 128, 128, 255]);
    const aside = compareImages(base, edged, { tolerance: 0.1, includeAntiAliasing: false }).changedPixels;
    const counted = compareImages(base, edged, { tolerance: 0.1, includeAntiAliasing: true }).changedPixels;
    expect(counted).toBe(10);
    expect(aside).toBeLessThan(counted);
  });

  it('aligns images of different sizes at the top left and marks the uncovered area', () => {
    const result = compareImages(solid(10, 10, WHITE), solid(12, 11, WHITE));
    expect([result.width, result.height]).toEqual([12, 11]);
    expect(result.changedPixels).toBe(12 * 11 - 100);
    expect(result.mask[11]).toBe(MASK_UNCOVERED);
    expect(result.mask[0]).toBe(0);
  });

  it('marks the same pixels band by band, and tile by tile, as over the whole image, anti-aliased edges across borders included', () => {
    // Diagonal grey-ramped strokes cross every band border; the right side moves some of them.
    const stroke = (shift: number): RgbaImage => {
      const image = solid(40, 37, WHITE);
      for (let y = 0; y < 37; y++) {
        for (const [x, v] of [[(y + shift) % 40, 0], [(y + shift + 1) % 40, 128], [(3 * y + shift) % 40, 60]] as const) image.data.set([v, v, v, 255], (y * 40 + x) * 4);
      }
      return image;
    };
    const left = stroke(0);
    const right = paint(stroke(1), 0, 30, 6, 7, [...stroke(0).data.subarray(0, 4)] as [number, number, number, number]);
    for (const includeAntiAliasing of [false, true]) {
      const whole = compareImages(left, right, { tolerance: 0.1, includeAntiAliasing }, 1000, 0);
      expect(whole.changedPixels).toBeGreaterThan(0);
      for (const [bandRows, sparseShare, tile] of [[1, 0, 32], [4, 0, 32], [5, 0, 32], [1000, 1, 32], [4, 1, 32], [5, 1, 32], [1000, 1, 1], [1000, 1, 3], [5, 1, 2], [7, 1, 4]]) {
        const banded = compareImages(left, right, { tolerance: 0.1, includeAntiAliasing }, bandRows, sparseShare, tile);
        expect([banded.changedPixels, [...banded.mask]]).toEqual([whole.changedPixels, [...whole.mask]]);
      }
    }
  });

  it('amplifies the per-pixel difference, against transparency where one side only covers', () => {
    const left = paint(solid(6, 4, WHITE), 1, 1, 1, 1, [250, 240, 255, 255]);
    const right = solid(5, 5, WHITE);
    // Tile by tile (few pixels differ) and in one pass over the band (many do) alike.
    for (const sparseShare of [1, 0]) {
      const layer = differenceLayer(left, right, 6, 5, sparseShare);
      const at = (x: number, y: number) => [...layer.subarray((y * 6 + x) * 4, (y * 6 + x) * 4 + 4)];
      expect(at(0, 0)).toEqual([0, 0, 0, 255]);
      expect(at(1, 1)).toEqual([20, 60, 0, 255]);
      expect(at(5, 0)).toEqual([255, 255, 255, 255]);
      expect(at(0, 4)).toEqual([255, 255, 255, 255]);
      expect(at(5, 4)).toEqual([0, 0, 0, 255]);
    }
  });

  it('keeps a lone changed pixel and the uncovered area visible in every coarser mask level', () => {
    const width = 1000;
    const height = 600;
    const mask = new Uint8Array(width * height);
    mask[517 * width + 333] = MASK_CHANGED;
    for (let y = 0; y < height; y++) mask[y * width + width - 1] = MASK_UNCOVERED;
    const levels = maskLevels(mask, width, height);
    expect(levels.map((l) => [l.scale, l.width, l.height])).toEqual([
      [1, 1000, 600],
      [2, 500, 300],
      [4, 250, 150],
    ]);
    for (const level of levels) {
      const at = (x: number, y: number) => level.data[Math.floor(y / level.scale) * level.width + Math.floor(x / level.scale)];
      expect(at(333, 517)).toBe(MASK_CHANGED);
      expect(at(999, 0)).toBe(MASK_UNCOVERED);
      expect(level.data.filter((m) => m !== 0).length).toBe(1 + level.height);
    }
    const cells = highlightPixels(levels[2], 83, 129, 1, 1);
    expect([...cells]).toEqual([255, 0, 60, 220]);
  });

  it('finds the same regions and mask levels from the marked blocks as from a scan of the whole mask', () => {
    // Changes on both sides of block borders, and an uncovered strip where the right image is wider and taller.
    let left = solid(600, 500, WHITE);
    for (const [x, y] of [[0, 0], [62, 63], [64, 64], [127, 10], [128, 490], [599, 499], [320, 257]]) left = paint(left, x, y, 1, 1, BLACK);
    const result = compareImages(left, solid(633, 557, WHITE));
    expect(result.changedPixels).toBe(7 + 633 * 557 - 600 * 500);
    expect(result.regions).toEqual(regionsOf(result.mask, result.width, result.height));
    const fromBlocks = maskLevels(result.mask, result.width, result.height, result.blocks);
    const fromScan = maskLevels(result.mask, result.width, result.height);
    expect(fromBlocks.map((l) => [l.scale, [...l.data]])).toEqual(fromScan.map((l) => [l.scale, [...l.data]]));
  });

  it.each([
    ['on a block border', 128],
    ['inside a block, so that blocks hold marks of both', 100],
    ['at the top', 0],
  ])('merges the marks of two halves split %s into the whole mask, by the marked blocks of one', (_why, split) => {
    let left = solid(600, 500, WHITE);
    for (const [x, y] of [[0, 0], [62, 63], [64, 64], [127, 99], [127, 100], [128, 490], [599, 499], [320, 257]]) left = paint(left, x, y, 1, 1, BLACK);
    const { mask, width, height } = compareImages(left, solid(633, 557, WHITE));
    const upper = mask.map((m, i) => (i < split * width ? m : 0));
    const lower = mask.map((m, i) => (i >= split * width ? m : 0));
    const blocks = markedBlocksOf(width, height);
    upper.forEach((m, i) => m && (blocks.data[Math.floor(i / width / MARK_BLOCK) * blocks.columns + Math.floor((i % width) / MARK_BLOCK)] = 1));
    mergeMarks(upper, lower, width, height, blocks);
    expect(lower).toEqual(mask);
  });

  it('keeps two far-apart changes as two regions in reading order', () => {
    const mask = new Uint8Array(100 * 100);
    mask[90 * 100 + 5] = 1;
    mask[2 * 100 + 80] = 1;
    expect(regionsOf(mask, 100, 100).map((r) => [r.x, r.y])).toEqual([
      [80, 0],
      [0, 80],
    ]);
  });
});

function png(width: number, height: number): Uint8Array {
  const header = Buffer.alloc(8 + 25);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(header, 0);
  header.writeUInt32BE(13, 8);
  header.write('IHDR', 12, 'ascii');
  header.writeUInt32BE(width, 16);
  header.writeUInt32BE(height, 20);
  header[24] = 8;
  header[25] = 6;
  return new Uint8Array(Buffer.concat([header, deflateSync(Buffer.alloc(16))]));
}

describe('image headers', () => {
  it.each([
    ['a PNG', png(640, 480), { format: 'png', width: 640, height: 480 }, null],
    ['exactly 64,000,000 pixels', png(8000, 8000), { format: 'png', width: 8000, height: 8000 }, null],
    ['9,000 × 8,000', png(9000, 8000), { format: 'png', width: 9000, height: 8000 }, TOO_MANY_PIXELS_MESSAGE],
    ['a tiny file declaring 100,000 × 100,000', png(100_000, 100_000), { format: 'png', width: 100_000, height: 100_000 }, TOO_MANY_PIXELS_MESSAGE],
    ['a GIF', new Uint8Array([...Buffer.from('GIF89a'), 0x20, 0x03, 0x58, 0x02, 0, 0, 0]), { format: 'gif', width: 800, height: 600 }, null],
    ['a JPEG', new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0, 0xff, 0xc0, 0, 17, 8, 0x01, 0xe0, 0x02, 0x80, 3, 0, 0, 0]), { format: 'jpeg', width: 640, height: 480 }, null],
    ['text that is no image', new TextEncoder().encode('hello, not an image at all'), null, UNREADABLE_IMAGE_MESSAGE],
  ])('%s', (_why, bytes, header, refusal) => {
    const read = readImageHeader(bytes);
    expect(read).toEqual(header);
    expect(refusalOf(read)).toBe(refusal);
  });
});

describe('the first frame of a GIF', () => {
  it('keeps the header and first frame, ends the file there, and gives up on blocks it cannot follow', async () => {
    const { TEST_IMAGES } = await import('./testImages');
    const animated = new Uint8Array(Buffer.from(TEST_IMAGES['animated.gif'], 'base64'));
    const first = firstGifFrame(animated)!;
    expect(first.length).toBeLessThan(animated.length);
    expect(first.at(-1)).toBe(0x3b);
    expect([...first.subarray(0, first.length - 1)]).toEqual([...animated.subarray(0, first.length - 1)]);
    // A single frame is its own first frame.
    const single = new Uint8Array(Buffer.from(TEST_IMAGES['base.gif'], 'base64'));
    expect([...firstGifFrame(single)!]).toEqual([...single]);
    expect(firstGifFrame(animated.subarray(0, 30))).toBeNull();
  });
});
