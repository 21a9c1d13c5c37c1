// PNG files that the image tests and benchmarks make: any picture, a header that claims any size,
// and an 8,000 × 8,000 pair with scattered changed pixels.
import { deflateSync } from 'node:zlib';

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

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function header(width: number, height: number, colourType: 2 | 6): Buffer {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = colourType;
  return chunk('IHDR', ihdr);
}

/** An RGBA PNG; `pixel` gives each pixel's colour. */
export function rgbaPng(width: number, height: number, pixel: (x: number, y: number) => [number, number, number]): Buffer {
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) raw.set([...pixel(x, y), 255], y * (width * 4 + 1) + 1 + x * 4);
  }
  return Buffer.concat([SIGNATURE, header(width, height, 6), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

/** Only the header of a PNG that claims the given size, over a few bytes of pixels. */
export function claimedPng(width: number, height: number): Buffer {
  return Buffer.concat([SIGNATURE, header(width, height, 6), chunk('IDAT', deflateSync(Buffer.alloc(64))), chunk('IEND', Buffer.alloc(0))]);
}

/** An RGB PNG of a smooth picture; `changed` pixels (x, y pairs) are drawn magenta. */
export function benchmarkPng(width: number, height: number, changed: Set<number> = new Set()): Buffer {
  const stride = width * 3 + 1;
  const raw = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const row = y * stride + 1;
    for (let x = 0; x < width; x++) {
      const at = row + x * 3;
      if (changed.has(y * width + x)) {
        raw[at] = 255;
        raw[at + 1] = 0;
        raw[at + 2] = 255;
      } else {
        raw[at] = (x >> 5) & 255;
        raw[at + 1] = (y >> 5) & 255;
        raw[at + 2] = ((x + y) >> 6) & 255;
      }
    }
  }
  return Buffer.concat([SIGNATURE, header(width, height, 2), chunk('IDAT', deflateSync(raw, { level: 6 })), chunk('IEND', Buffer.alloc(0))]);
}

/** `count` pixel positions spread over the picture in small clusters, fixed by the seed. */
export function changedPixels(width: number, height: number, count: number, seed = 7): Set<number> {
  let state = seed;
  const next = () => ((state = (state * 1664525 + 1013904223) >>> 0) / 2 ** 32);
  const out = new Set<number>();
  while (out.size < count) {
    const cx = Math.floor(next() * (width - 10));
    const cy = Math.floor(next() * (height - 10));
    for (let i = 0; i < 100 && out.size < count; i++) out.add((cy + Math.floor(i / 10)) * width + cx + (i % 10));
  }
  return out;
}
