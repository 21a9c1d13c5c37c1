import { describe, expect, it } from 'vitest';
import { FolderUnavailableError } from './folderReader';
import { BATCH_TARGET_BYTES, checkFolderTextsAnswer, pickedFilesOfListing, splitBatch, TEXT_BATCH_BYTES, TEXT_BATCH_FILES, TEXTS_AHEAD_BYTES } from './folderPicking';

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

  it('fetches texts in batches of the announced files, a bounded way ahead of the reader', async () => {
    const KiB = 1024;
    // 300 small files, one announced late, then files large enough that the pipeline must wait for the reader.
    const files = [
      ...Array.from({ length: 300 }, (_, i) => ({ path: `F/s${String(i).padStart(3, '0')}.txt`, size: KiB })),
      ...Array.from({ length: 20 }, (_, i) => ({ path: `F/l${String(i).padStart(2, '0')}.txt`, size: TEXT_BATCH_BYTES / 2 })),
    ];
    const asked: number[][] = [];
    const answers: (() => void)[] = [];
    const picked = pickedFilesOfListing({ token: 'folder-t', name: 'F', files }, async () => new ArrayBuffer(0), (token, indexes) => {
      expect(token).toBe('folder-t');
      asked.push(indexes);
      return new Promise((resolve) => answers.push(() => resolve(indexes.map((i) => (i === 5 ? null : `text ${i}`)))));
    });
    const announced = picked.map((_, i) => i).filter((i) => i !== 7);
    for (const i of announced) picked[i].willReadText!();
    const first = picked[0].text!();
    // Batches hold at most TEXT_BATCH_FILES files or TEXT_BATCH_BYTES, in the announced order, and stop TEXTS_AHEAD_BYTES ahead.
    expect(asked[0]).toEqual(announced.slice(0, TEXT_BATCH_FILES));
    expect(asked.flat()).toEqual(announced.slice(0, asked.flat().length));
    const askedBytes = asked.flat().reduce((n, i) => n + files[i].size, 0);
    expect(askedBytes).toBeLessThanOrEqual(TEXTS_AHEAD_BYTES + TEXT_BATCH_BYTES);
    expect(asked.flat().length).toBeLessThan(announced.length);
    answers.splice(0).forEach((answer) => answer());
    expect(await first).toBe('text 0');
    await expect(picked[5].text!()).rejects.toThrow('ファイルを読み込めませんでした');
    // A file never announced is fetched alone.
    const late = picked[7].text!();
    expect(asked.at(-1)).toEqual([7]);
    answers.splice(0).forEach((answer) => answer());
    expect(await late).toBe('text 7');
    // Taking the rest moves the pipeline on until every announced file was asked for exactly once.
    for (const i of announced.slice(2)) {
      if (i === 5) continue;
      const text = picked[i].text!();
      answers.splice(0).forEach((answer) => answer());
      expect(await text).toBe(`text ${i}`);
    }
    expect(asked.flat().sort((a, b) => a - b)).toEqual(picked.map((_, i) => i));
  });

  it('a text answer naming a gone folder fails the read as a whole', async () => {
    const picked = pickedFilesOfListing({ token: 'folder-t', name: 'F', files: [{ path: 'F/a.txt', size: 1 }] }, async () => new ArrayBuffer(0), async () => {
      throw new FolderUnavailableError('フォルダが見つかりません。移動または削除された可能性があります。');
    });
    picked[0].willReadText!();
    await expect(picked[0].text!()).rejects.toBeInstanceOf(FolderUnavailableError);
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

  it.each([
    ['texts and unread files', ['a', null], 2, ['a', null]],
    ['a reason instead of texts: the folder as a whole', 'フォルダが見つかりません。移動または削除された可能性があります。', 2, FolderUnavailableError],
    ['fewer texts than asked', ['a'], 2, Error],
    ['a text that is not a string', ['a', 1], 2, Error],
    ['no array at all', { texts: [] }, 0, Error],
  ])('checks the shell\'s text answer: %s', (_label, answer, count, expected) => {
    if (Array.isArray(expected)) expect(checkFolderTextsAnswer(answer, count)).toEqual(expected);
    else expect(() => checkFolderTextsAnswer(answer, count)).toThrow(expected as ErrorConstructor);
  });

  it('fetches as bytes only the files whose texts are not coming over the text route', async () => {
    const files = ['F/a.pdf', 'F/b.txt', 'F/c.pdf', 'F/d.pdf', 'F/e.txt'].map((path) => ({ path, size: 10 }));
    const urls: string[] = [];
    const picked = pickedFilesOfListing(
      { token: 'folder-t', name: 'F', files },
      async (url) => {
        urls.push(url);
        const [first, last] = url.slice(url.lastIndexOf('/') + 1).split('-').map(Number);
        return batchBody(files.slice(first, last + 1).map((f) => f.path));
      },
      async (_token, indexes) => indexes.map((i) => files[i].path),
    );
    for (const i of [1, 4]) picked[i].willReadText!();
    expect(new TextDecoder().decode(await picked[0].arrayBuffer())).toBe('F/a.pdf');
    expect(new TextDecoder().decode(await picked[2].arrayBuffer())).toBe('F/c.pdf');
    expect(new TextDecoder().decode(await picked[3].arrayBuffer())).toBe('F/d.pdf');
    expect(urls).toEqual(['/__folder-batch/folder-t/0-0', '/__folder-batch/folder-t/2-3']);
  });
});
