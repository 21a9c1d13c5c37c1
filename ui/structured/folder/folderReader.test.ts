import { describe, expect, it } from 'vitest';
import {
  admitFiles,
  DESKTOP_FOLDER_LIMITS,
  folderDisplayName,
  FolderReadCancelledError,
  FolderUnavailableError,
  readFolder,
  WEB_FOLDER_LIMITS,
  type PickedFile,
} from './folderReader';

const MiB = 1024 * 1024;

/** A picked file of the given size whose bytes are only made when read. */
function picked(path: string, size: number, text?: string, read?: () => Promise<ArrayBuffer>): PickedFile {
  return {
    name: path.slice(path.lastIndexOf('/') + 1),
    size,
    webkitRelativePath: path,
    arrayBuffer: read ?? (async () => new TextEncoder().encode(text ?? 'x'.repeat(size)).buffer as ArrayBuffer),
  };
}

describe('admitting files by the limits', () => {
  const many = (n: number) => Array.from({ length: n }, (_, i) => picked(`f/${String(i).padStart(3, '0')}.txt`, 10));
  it.each([
    ['600 files in a browser: 500 accepted, the rest too many', WEB_FOLDER_LIMITS, many(600), 500, { 'too-many-files': 100 }],
    ['600 files in the desktop: all accepted', DESKTOP_FOLDER_LIMITS, many(600), 600, {}],
    ['a 3 MB png is binary before it is too large', WEB_FOLDER_LIMITS, [picked('f/big.png', 3_000_000)], 0, { binary: 1 }],
    ['a 3 MB text in a browser is too large', WEB_FOLDER_LIMITS, [picked('f/big.txt', 3_000_000)], 0, { 'file-too-large': 1 }],
    ['a 3 MB text in the desktop is taken', DESKTOP_FOLDER_LIMITS, [picked('f/big.txt', 3_000_000)], 1, {}],
    ['upper-case extension is binary too', WEB_FOLDER_LIMITS, [picked('f/A.JPG', 5)], 0, { binary: 1 }],
    ['a name without a dot tests the whole path', WEB_FOLDER_LIMITS, [picked('f/Makefile', 5), picked('zip', 1)], 1, { binary: 1 }],
    ['the limit itself is allowed', WEB_FOLDER_LIMITS, [picked('f/exact.txt', 2 * MiB)], 1, {}],
  ])('%s', (_label, limits, files, accepted, skipped) => {
    const admission = admitFiles(files, limits);
    expect(admission.accepted).toHaveLength(accepted);
    const counts: Record<string, number> = {};
    for (const s of admission.skipped) counts[s.reason] = (counts[s.reason] ?? 0) + 1;
    expect(counts).toEqual(skipped);
  });

  it('a file over the folder total is skipped and a later smaller one still fits', () => {
    // 15 files of 1 MiB each, then 8 MiB (15 + 8 > 20), then 1 MiB (16 <= 20): browser limits.
    const files = [
      ...Array.from({ length: 15 }, (_, i) => picked(`f/part${i}.txt`, MiB)),
      picked('f/eight.txt', 8 * MiB),
      picked('f/one.txt', MiB),
    ];
    const admission = admitFiles(files, { ...WEB_FOLDER_LIMITS, maxFileBytes: 10 * MiB });
    expect(admission.skipped.map((s) => [s.path, s.reason])).toEqual([['f/eight.txt', 'folder-too-large']]);
    expect(admission.accepted.map((a) => a.path)).toContain('f/one.txt');
  });
});

describe('reading a folder', () => {
  it('decodes UTF-8 (BOM dropped, bad bytes replaced), sorts by name and names the folder', async () => {
    const bytes = (values: number[]) => async () => new Uint8Array(values).buffer as ArrayBuffer;
    const result = await readFolder([
      picked('proj/b.txt', 4, undefined, bytes([0xef, 0xbb, 0xbf, 0x41])),
      picked('proj/a.txt', 2, undefined, bytes([0x42, 0xff])),
      picked('proj/src/c.txt', 1, 'C'),
    ]);
    expect(result.files).toEqual([
      { name: 'proj/a.txt', path: 'proj/a.txt', content: 'B\ufffd' },
      { name: 'proj/b.txt', path: 'proj/b.txt', content: 'A' },
      { name: 'proj/src/c.txt', path: 'proj/src/c.txt', content: 'C' },
    ]);
    expect(folderDisplayName(result.files)).toBe('proj');
    expect(folderDisplayName([])).toBe('フォルダ');
  });

  it('turns unreadable and unextractable files into parse-failed skips, in picker order', async () => {
    const result = await readFolder(
      [
        picked('p/broken.txt', 3, undefined, async () => {
          throw new Error('NotReadableError');
        }),
        picked('p/ok.txt', 2, 'ok'),
        picked('p/image.gif', 2),
        picked('p/report.PDF', 10),
        picked('p/table.csv', 3, 'a,b'),
      ],
      {
        extractRichFile: async (file) => {
          if (file.name.endsWith('.csv')) return 'a,b';
          throw new Error('暗号化PDFはパスワード入力に未対応のため未検査です。');
        },
      },
    );
    expect(result.files.map((f) => f.name)).toEqual(['p/ok.txt', 'p/table.csv']);
    expect(result.skipped).toEqual([
      { path: 'p/broken.txt', reason: 'parse-failed', detail: 'NotReadableError' },
      { path: 'p/image.gif', reason: 'binary' },
      { path: 'p/report.PDF', reason: 'parse-failed', detail: '暗号化PDFはパスワード入力に未対応のため未検査です。' },
    ]);
  });

  it('a folder gone while read fails the whole read instead of skipping its files', async () => {
    const gone = picked('p/a.txt', 1, undefined, async () => {
      throw new FolderUnavailableError('フォルダが見つかりません。移動または削除された可能性があります。');
    });
    await expect(readFolder([picked('p/ok.txt', 2, 'ok'), gone])).rejects.toBeInstanceOf(FolderUnavailableError);
  });

  describe('a file missing from disk', () => {
    const missing = () => new DOMException('A requested file or directory could not be found', 'NotFoundError');
    /** A browser-like file: `gone` makes both its read and a one-byte probe fail as missing. */
    const onDisk = (path: string, gone: () => boolean, failure: () => Error = missing): PickedFile => ({
      ...picked(path, 1, undefined, async () => {
        if (gone()) throw failure();
        return new TextEncoder().encode('x').buffer as ArrayBuffer;
      }),
      slice: () => ({
        arrayBuffer: async () => {
          if (gone()) throw missing();
          return new ArrayBuffer(1);
        },
      }),
    });
    it.each([
      ['the whole folder went: the read fails as a whole', ['p/top.txt', 'p/sub/a.txt', 'p/sub/b.txt'], 'p/sub/', true, null],
      ['one file went: a parse-failed skip, the rest read', ['p/top.txt', 'p/a.txt', 'p/b.txt'], 'p/a.txt', false, ['p/a.txt']],
      ['a subfolder went: its files are skips, the chosen folder is still there', ['p/top.txt', 'p/sub/a.txt', 'p/sub/b.txt'], 'p/sub/', false, ['p/sub/a.txt', 'p/sub/b.txt']],
    ])('%s', async (_label, paths, goneFrom, wholeFolder, skips) => {
      const gone = (path: string) => () => (wholeFolder ? true : path.startsWith(goneFrom));
      const read = readFolder(paths.map((path) => onDisk(path, gone(path))));
      if (skips === null) {
        await expect(read).rejects.toThrow(new FolderUnavailableError('フォルダが見つかりません。移動または削除された可能性があります。'));
        return;
      }
      const result = await read;
      expect(result.skipped.map((s) => [s.path, s.reason])).toEqual(skips.map((path) => [path, 'parse-failed']));
      expect(result.files.map((f) => f.name)).toEqual(paths.filter((path) => !skips.includes(path)).sort());
    });

    it('a file refused for another reason is a skip without asking whether the folder is there', async () => {
      let probed = false;
      const refused: PickedFile = {
        ...picked('p/locked.txt', 1, undefined, async () => {
          throw new DOMException('could not be read', 'NotReadableError');
        }),
      };
      const witness: PickedFile = { ...picked('p/a.txt', 1, 'a'), slice: () => ((probed = true), { arrayBuffer: async () => new ArrayBuffer(1) }) };
      const result = await readFolder([witness, refused]);
      expect(result.skipped).toEqual([{ path: 'p/locked.txt', reason: 'parse-failed', detail: 'could not be read' }]);
      expect(probed).toBe(false);
    });
  });

  it('once the folder is found gone no runner takes another file, and none is left reading', async () => {
    let started = 0;
    let running = 0;
    const files = Array.from({ length: 40 }, (_, i) =>
      picked(`p/${String(i).padStart(2, '0')}.txt`, 1, undefined, async () => {
        started++;
        running++;
        await new Promise((r) => setTimeout(r, 1));
        running--;
        if (i === 2) throw new FolderUnavailableError('フォルダが見つかりません。移動または削除された可能性があります。');
        return new ArrayBuffer(1);
      }),
    );
    await expect(readFolder(files, { limits: { ...WEB_FOLDER_LIMITS, readConcurrency: 4 } })).rejects.toBeInstanceOf(FolderUnavailableError);
    expect(running).toBe(0);
    expect(started).toBeLessThanOrEqual(8);
  });

  it('takes the text from a source that decodes it, told the text reads in order beforehand', async () => {
    const told: string[] = [];
    const decoding = (path: string, text: string): PickedFile => ({
      ...picked(path, text.length, undefined, async () => {
        throw new Error('bytes are not asked for');
      }),
      text: async () => {
        expect(told).toEqual(['p/b.txt', 'p/a.txt']);
        return text;
      },
      willReadText: () => told.push(path),
    });
    const result = await readFolder([decoding('p/b.txt', 'B'), picked('p/x.png', 1), decoding('p/a.txt', 'A'), picked('p/r.csv', 1)], {
      extractRichFile: async () => 'rich',
    });
    expect(result.files.map((f) => [f.name, f.content])).toEqual([
      ['p/a.txt', 'A'],
      ['p/b.txt', 'B'],
      ['p/r.csv', 'rich'],
    ]);
  });

  it('keeps at most readConcurrency reads in flight', async () => {
    let inFlight = 0;
    let peak = 0;
    const slow = () => async () => {
      inFlight++;
      peak = Math.max(peak, inFlight);
      await new Promise((r) => setTimeout(r, 2));
      inFlight--;
      return new ArrayBuffer(1);
    };
    const files = Array.from({ length: 40 }, (_, i) => picked(`p/${i}.txt`, 1, undefined, slow()));
    await readFolder(files, { limits: { ...WEB_FOLDER_LIMITS, readConcurrency: 3 } });
    expect(peak).toBe(3);
  });

  it('a cancellation mid-read ends the whole read with no read left running or started', async () => {
    const controller = new AbortController();
    let started = 0;
    let running = 0;
    const files = Array.from({ length: 50 }, (_, i) =>
      picked(`p/${i}.txt`, 1, undefined, async () => {
        started++;
        running++;
        if (started === 5) controller.abort('superseded');
        await new Promise((r) => setTimeout(r, 1));
        running--;
        return new ArrayBuffer(1);
      }),
    );
    const read = readFolder(files, { signal: controller.signal, limits: { ...WEB_FOLDER_LIMITS, readConcurrency: 4 } });
    await expect(read).rejects.toBeInstanceOf(FolderReadCancelledError);
    expect(running).toBe(0);
    expect(started).toBeLessThanOrEqual(8);
  });
});
