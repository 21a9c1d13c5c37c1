// An image's size read from its header, before anything is decoded: a tiny file that claims
// 100,000 × 100,000 pixels is refused without the decoder ever allocating for it.
export type ImageFormat = 'png' | 'jpeg' | 'gif' | 'webp' | 'bmp' | 'avif' | 'svg';

export interface ImageHeader {
  format: ImageFormat;
  width: number;
  height: number;
}

/** Inclusive bound of a side; a 8,000 × 8,000 image is the largest square one. */
export const MAX_IMAGE_PIXELS = 64_000_000;
export const TOO_MANY_PIXELS_MESSAGE = '画像が大きすぎます。1 枚あたり 64,000,000 ピクセルまで比較できます';
export const UNREADABLE_IMAGE_MESSAGE = '画像を読み取れませんでした。ファイルが壊れているか、対応していない形式です';

const u16be = (b: Uint8Array, i: number) => (b[i] << 8) | b[i + 1];
const u16le = (b: Uint8Array, i: number) => b[i] | (b[i + 1] << 8);
const u24le = (b: Uint8Array, i: number) => b[i] | (b[i + 1] << 8) | (b[i + 2] << 16);
const u32be = (b: Uint8Array, i: number) => ((b[i] << 24) >>> 0) + ((b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]);
const i32le = (b: Uint8Array, i: number) => b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (b[i + 3] << 24);
const ascii = (b: Uint8Array, i: number, n: number) => String.fromCharCode(...b.subarray(i, i + n));

function jpegSize(b: Uint8Array): { width: number; height: number } | null {
  let i = 2;
  while (i + 9 < b.length) {
    if (b[i] !== 0xff) return null;
    const marker = b[i + 1];
    if (marker === 0xff) {
      i++;
      continue;
    }
    const length = u16be(b, i + 2);
    // Start-of-frame markers carry the size; C4, C8 and CC are tables, not frames.
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      return { height: u16be(b, i + 5), width: u16be(b, i + 7) };
    }
    i += 2 + length;
  }
  return null;
}

function avifSize(b: Uint8Array): { width: number; height: number } | null {
  // The image spatial extents property: "ispe", version and flags, then width and height.
  for (let i = 4; i + 16 <= Math.min(b.length, 64 * 1024); i++) {
    if (b[i] === 0x69 && ascii(b, i, 4) === 'ispe') return { width: u32be(b, i + 8), height: u32be(b, i + 12) };
  }
  return null;
}

/** The format and size, or null when the bytes are no image this program reads. */
export function readImageHeader(b: Uint8Array): ImageHeader | null {
  if (b.length >= 24 && b[0] === 0x89 && ascii(b, 1, 3) === 'PNG' && ascii(b, 12, 4) === 'IHDR') {
    return { format: 'png', width: u32be(b, 16), height: u32be(b, 20) };
  }
  if (b.length >= 4 && b[0] === 0xff && b[1] === 0xd8) {
    const size = jpegSize(b);
    return size && { format: 'jpeg', ...size };
  }
  if (b.length >= 10 && (ascii(b, 0, 6) === 'GIF87a' || ascii(b, 0, 6) === 'GIF89a')) {
    return { format: 'gif', width: u16le(b, 6), height: u16le(b, 8) };
  }
  if (b.length >= 26 && ascii(b, 0, 2) === 'BM') {
    return { format: 'bmp', width: Math.abs(i32le(b, 18)), height: Math.abs(i32le(b, 22)) };
  }
  if (b.length >= 30 && ascii(b, 0, 4) === 'RIFF' && ascii(b, 8, 4) === 'WEBP') {
    const chunk = ascii(b, 12, 4);
    if (chunk === 'VP8 ') return { format: 'webp', width: u16le(b, 26) & 0x3fff, height: u16le(b, 28) & 0x3fff };
    if (chunk === 'VP8L') {
      const bits = b[21] | (b[22] << 8) | (b[23] << 16) | (b[24] << 24);
      return { format: 'webp', width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
    }
    if (chunk === 'VP8X') return { format: 'webp', width: u24le(b, 24) + 1, height: u24le(b, 27) + 1 };
    return null;
  }
  if (b.length >= 12 && ascii(b, 4, 4) === 'ftyp' && /avi[fs]/.test(ascii(b, 8, 4) + ascii(b, 16, 12))) {
    const size = avifSize(b);
    return size && { format: 'avif', ...size };
  }
  return null;
}

/** Null when the image may be decoded, else the message that refuses it. */
export function refusalOf(header: ImageHeader | null): string | null {
  if (header === null || header.width <= 0 || header.height <= 0) return UNREADABLE_IMAGE_MESSAGE;
  return header.width * header.height > MAX_IMAGE_PIXELS ? TOO_MANY_PIXELS_MESSAGE : null;
}

/**
 * A GIF cut after its first frame, so that every engine shows that frame (some decode an
 * animation at another); null when the blocks cannot be followed, left to the decoder to refuse.
 */
export function firstGifFrame(b: Uint8Array): Uint8Array | null {
  if (b.length < 13) return null;
  let i = 13;
  if (b[10] & 0x80) i += 3 * (2 << (b[10] & 7));
  const skipSubBlocks = (at: number) => {
    while (at < b.length && b[at] !== 0) at += b[at] + 1;
    return at < b.length ? at + 1 : -1;
  };
  while (i < b.length) {
    if (b[i] === 0x21) {
      i = skipSubBlocks(i + 2);
    } else if (b[i] === 0x2c) {
      if (i + 10 > b.length) return null;
      let at = i + 10;
      if (b[i + 9] & 0x80) at += 3 * (2 << (b[i + 9] & 7));
      const end = skipSubBlocks(at + 1);
      if (end < 0) return null;
      const out = new Uint8Array(end + 1);
      out.set(b.subarray(0, end));
      out[end] = 0x3b;
      return out;
    } else return null;
    if (i < 0) return null;
  }
  return null;
}
