// The parts of a zip archive, read from its central directory and inflated by the platform's
// own decompressor. Only what a workbook needs: stored and deflated entries, no encryption,
// no zip64. Anything else answers null so that the caller can hand the file to a full reader.

export interface ZipEntry {
  name: string;
  method: number;
  flags: number;
  compressedSize: number;
  size: number;
  localOffset: number;
}

const END_OF_DIRECTORY = 0x06054b50;
const DIRECTORY_ENTRY = 0x02014b50;
const LOCAL_HEADER = 0x04034b50;
/** The end record is 22 bytes and may be followed by a comment of up to 65,535 bytes. */
const END_RECORD_SEARCH = 22 + 0xffff;
const STORED = 0;
const DEFLATED = 8;
const FLAG_ENCRYPTED = 0x1;

function u16(b: Uint8Array, at: number): number {
  return b[at] | (b[at + 1] << 8);
}

function u32(b: Uint8Array, at: number): number {
  return (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;
}

/** Whether this platform can inflate a raw deflate stream natively. */
export function canInflate(): boolean {
  if (typeof DecompressionStream !== 'function' || typeof Blob !== 'function' || typeof Response !== 'function') return false;
  try {
    new DecompressionStream('deflate-raw');
    return true;
  } catch {
    return false;
  }
}

/**
 * The entries of a zip archive keyed by lower-cased name with "\" read as "/" (workbook parts
 * are looked up without regard to case), or null when the directory is missing, truncated or
 * uses zip64.
 */
export function zipEntries(bytes: Uint8Array): Map<string, ZipEntry> | null {
  const floor = Math.max(0, bytes.length - END_RECORD_SEARCH);
  let end = -1;
  for (let at = bytes.length - 22; at >= floor; at--) {
    if (u32(bytes, at) === END_OF_DIRECTORY) {
      end = at;
      break;
    }
  }
  if (end < 0) return null;
  const count = u16(bytes, end + 10);
  const directorySize = u32(bytes, end + 12);
  let at = u32(bytes, end + 16);
  if (count === 0xffff || at === 0xffffffff || at + directorySize > end) return null;
  const names = new TextDecoder('utf-8');
  const entries = new Map<string, ZipEntry>();
  for (let i = 0; i < count; i++) {
    if (at + 46 > end || u32(bytes, at) !== DIRECTORY_ENTRY) return null;
    const nameLength = u16(bytes, at + 28);
    const entry: ZipEntry = {
      name: names.decode(bytes.subarray(at + 46, at + 46 + nameLength)),
      flags: u16(bytes, at + 8),
      method: u16(bytes, at + 10),
      compressedSize: u32(bytes, at + 20),
      size: u32(bytes, at + 24),
      localOffset: u32(bytes, at + 42),
    };
    if (entry.compressedSize === 0xffffffff || entry.size === 0xffffffff || entry.localOffset === 0xffffffff) return null;
    entries.set(entry.name.replace(/\\/g, '/').toLowerCase(), entry);
    at += 46 + nameLength + u16(bytes, at + 30) + u16(bytes, at + 32);
  }
  return entries;
}

/**
 * Inflates into one buffer of the size the directory gives, chunk by chunk, so that a large
 * part is never held twice (as chunks and as their concatenation). Null when the output does
 * not have that size.
 */
async function inflateRaw(data: Uint8Array, size: number): Promise<Uint8Array | null> {
  const stream = new Blob([data as Uint8Array<ArrayBuffer>]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
  const reader = stream.getReader();
  const out = new Uint8Array(size);
  let filled = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (filled + value.length > size) {
      await reader.cancel();
      return null;
    }
    out.set(value, filled);
    filled += value.length;
  }
  return filled === size ? out : null;
}

/** An entry's bytes, or null when it is encrypted, compressed some other way, or damaged. */
export async function entryBytes(bytes: Uint8Array, entry: ZipEntry): Promise<Uint8Array | null> {
  if (entry.flags & FLAG_ENCRYPTED) return null;
  const at = entry.localOffset;
  if (at + 30 > bytes.length || u32(bytes, at) !== LOCAL_HEADER) return null;
  const start = at + 30 + u16(bytes, at + 26) + u16(bytes, at + 28);
  if (start + entry.compressedSize > bytes.length) return null;
  const data = bytes.subarray(start, start + entry.compressedSize);
  if (entry.method === STORED) return entry.size === data.length ? data : null;
  if (entry.method !== DEFLATED) return null;
  try {
    return await inflateRaw(data, entry.size);
  } catch {
    return null;
  }
}
