import { describe, expect, it } from 'vitest';
import { BATCH_TARGET_BYTES, pickedFilesOfListing, splitBatch } from './folderPicking';

/** A batch answer as the shell writes it: per file an 8-byte little-endian length (all ones: unreadable), then the bytes. */
function batchBody(parts: (string | null)[]): ArrayBuffer {
  const chunks: Uint8Array[] = [];
  for (const part of parts) {
    const length = new DataView(new ArrayBuffer(8));
    const bytes = part === null ? new Uint8Array(0) : new TextEncoder().encode(part);
    length.setBigUint64(0, part === null ? 0xffffffffffffffffn : BigInt(bytes.length), true);
    chunks.push(new Uint8Array(length.buffer), bytes);
  }
  const out = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
  let at = 0;
  for (const c of chunks) out.set(c, (at += c.length) - c.length);
  return out.buffer;
}

describe('desktop folder files', () => {
  it('splits a batch answer and refuses a truncated one', () => {
    const parts = splitBatch(batchBody(['ab', null, '']), 3);
    expect(parts.map((p) => (p === null ? null : new TextDecoder().decode(p)))).toEqual(['ab', null, '']);
    expect(() => splitBatch(batchBody(['ab']).slice(0, 9), 1)).toThrow('ファイルを読み込めませんでした');
  });

  it('fetches files in listed runs within the byte target and hands each file out once', async () => {
    const files = [
      { path: 'F/a.txt', size: 10 },
      { path: 'F/b.txt', size: 10 },
      { path: 'F/big.txt', size: BATCH_TARGET_BYTES },
      { path: 'F/c.txt', size: 10 },
    ];
    const urls: string[] = [];
    const picked = pickedFilesOfListing({ token: 'folder-t', name: 'F', files }, async (url) => {
      urls.push(url);
      const [first, last] = url.slice(url.lastIndexOf('/') + 1).split('-').map(Number);
      return batchBody(files.slice(first, last + 1).map((f) => (f.path === 'F/c.txt' ? null : f.path)));
    });
    expect(picked.map((p) => [p.name, p.webkitRelativePath])).toEqual(files.map((f) => [f.path.slice(2), f.path]));
    expect(new TextDecoder().decode(await picked[0].arrayBuffer())).toBe('F/a.txt');
    expect(new TextDecoder().decode(await picked[1].arrayBuffer())).toBe('F/b.txt');
    expect(new TextDecoder().decode(await picked[2].arrayBuffer())).toBe('F/big.txt');
    await expect(picked[3].arrayBuffer()).rejects.toThrow('ファイルを読み込めませんでした');
    // Each run is asked for together with the next one, and no file twice.
    expect(urls).toEqual(['/__folder-batch/folder-t/0-1', '/__folder-batch/folder-t/2-2', '/__folder-batch/folder-t/3-3']);
  });

  it('does not read ahead into a file larger than a batch, which the reader may skip unread', async () => {
    const files = [
      { path: 'F/a.txt', size: 10 },
      { path: 'F/disk.img', size: 501 * 1024 * 1024 },
      { path: 'F/b.txt', size: 10 },
    ];
    const urls: string[] = [];
    const picked = pickedFilesOfListing({ token: 'folder-t', name: 'F', files }, async (url) => {
      urls.push(url);
      const [first, last] = url.slice(url.lastIndexOf('/') + 1).split('-').map(Number);
      return batchBody(files.slice(first, last + 1).map((f) => f.path));
    });
    await picked[0].arrayBuffer();
    await picked[2].arrayBuffer();
    expect(urls).toEqual(['/__folder-batch/folder-t/0-0', '/__folder-batch/folder-t/2-2']);
  });
});
