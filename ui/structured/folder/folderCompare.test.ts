import { describe, expect, it } from 'vitest';
import { createWorkerLoop, splitLines, type WorkerResponse } from '../../diff_engine';
import { attachContents, compareEntries, compareFolders, comparePair, mergeEntries, pairingKey, splitIdenticalPairs, type FolderCompareEntry } from './folderCompare';
import { folderCompareWorkerConfig, FOLDER_PAYLOAD_INVALID_MESSAGE, FOLDER_PAYLOAD_NOT_OBJECT_MESSAGE } from './folderCompareJob';
import type { FolderInputFile } from './folderReader';

const file = (name: string, content: string): FolderInputFile => ({ name, path: name, content });
const statusOf = (entries: FolderCompareEntry[]) => Object.fromEntries(entries.map((e) => [e.name, e.status]));

describe('pairing and classifying', () => {
  it('pairs by the path below the chosen folder, exactly and case-sensitively', () => {
    expect(pairingKey('A/src/main.c')).toBe('src/main.c');
    expect(pairingKey('loose.txt')).toBe('loose.txt');
    const entries = compareFolders({
      leftFiles: [file('A/readme.md', 'x\n'), file('A/Readme.md', 'y\n')],
      rightFiles: [file('B/readme.md', 'x\n')],
    });
    expect(statusOf(entries)).toEqual({ 'readme.md': 'same', 'Readme.md': 'left-only' });
  });

  it.each([
    ['CR LF against LF', 'a\r\nb\r\n', 'a\nb\n', 'same'],
    ['a final line break only', 'a\nb', 'a\nb\n', 'same'],
    ['lone CR endings', 'a\rb\r', 'a\nb\n', 'same'],
    ['empty against a single line break', '', '\n', 'different'],
    ['one changed line', 'a\nb\nc\n', 'a\nB\nc\n', 'different'],
    ['whitespace is compared', 'a b\n', 'a  b\n', 'different'],
  ])('%s', (_label, left, right, status) => {
    const [entry] = compareFolders({ leftFiles: [file('L/f.txt', left)], rightFiles: [file('R/f.txt', right)] });
    expect(entry.status).toBe(status);
  });

  it('the whitespace option makes whitespace-only changes the same', () => {
    const input = { leftFiles: [file('L/f.txt', 'a b\n')], rightFiles: [file('R/f.txt', 'a  b \n')] };
    expect(compareFolders(input)[0].status).toBe('different');
    expect(compareFolders({ ...input, ignoreWhitespace: true })[0].status).toBe('same');
  });

  it('counts rows and starts the preview at the first difference on each side', () => {
    expect(comparePair('a\nb\nc\nd\n', 'a\nb\nX\nd\nnew\n')).toEqual({
      stats: { added: 1, removed: 0, modified: 1, unchanged: 3, total: 5 },
      previewStart: { left: 3, right: 3 },
    });
    // An added first row has no left line: the left side starts at 1.
    expect(comparePair('b\n', 'a\nb\n').previewStart).toEqual({ left: 1, right: 1 });
    expect(comparePair('a\nb\n', 'a\n').previewStart).toEqual({ left: 2, right: 1 });
    // Identical texts skip the diff but count the same rows.
    for (const text of ['', '\n', 'a', 'a\n', 'a\r\nb\rc', 'a\n\nb\n', '\r\r\n', 'x\ny']) {
      const [same] = compareFolders({ leftFiles: [file('L/f', text)], rightFiles: [file('R/f', text)] });
      const lines = splitLines(text).lines.length;
      expect(same.stats, JSON.stringify(text)).toEqual({ added: 0, removed: 0, modified: 0, unchanged: lines, total: lines });
    }
  });

  it('orders different, left-only, right-only, same, each by name', () => {
    const entries = compareFolders({
      leftFiles: [file('L/z-same', 's'), file('L/b-diff', '1'), file('L/a-diff', '1'), file('L/y-left', 'l'), file('L/a-same', 's')],
      rightFiles: [file('R/z-same', 's'), file('R/b-diff', '2'), file('R/a-diff', '2'), file('R/x-right', 'r'), file('R/a-same', 's')],
    });
    expect(entries.map((e) => `${e.status}:${e.name}`)).toEqual([
      'different:a-diff',
      'different:b-diff',
      'left-only:y-left',
      'right-only:x-right',
      'same:a-same',
      'same:z-same',
    ]);
    expect(entries[2]).toEqual({ name: 'y-left', status: 'left-only', leftContent: 'l' });
  });
});

it('equal texts settled before the worker give the entries the worker would have given', () => {
  const input = {
    leftFiles: [file('L/same', 'a\r\nb'), file('L/diff', '1\n'), file('L/left', 'l'), file('L/empty', '')],
    rightFiles: [file('R/diff', '2\n'), file('R/same', 'a\r\nb'), file('R/right', 'r'), file('R/empty', '')],
  };
  const split = splitIdenticalPairs(input.leftFiles, input.rightFiles);
  expect(split.same.map((e) => e.name)).toEqual(['same', 'empty']);
  expect(split.leftFiles.map((f) => f.name)).toEqual(['L/diff', 'L/left']);
  expect(split.rightFiles.map((f) => f.name)).toEqual(['R/diff', 'R/right']);
  const merged = mergeEntries(compareFolders({ leftFiles: split.leftFiles, rightFiles: split.rightFiles, withContents: false }), split.same.sort(compareEntries));
  expect(attachContents(merged, input.leftFiles, input.rightFiles)).toEqual(compareFolders(input));
  // A key twice on one side is left to the worker whole.
  expect(splitIdenticalPairs([file('L/a', 'x'), file('M/a', 'x')], [file('R/a', 'x')]).same).toEqual([]);
});

it('entries compared without their texts get them back from the files', () => {
  const input = { leftFiles: [file('L/a', '1\n'), file('L/l', 'l')], rightFiles: [file('R/a', '2\n'), file('R/r', 'r')] };
  const bare = compareFolders({ ...input, withContents: false });
  expect(bare.some((e) => 'leftContent' in e || 'rightContent' in e)).toBe(false);
  expect(attachContents(bare, input.leftFiles, input.rightFiles)).toEqual(compareFolders(input));
});

describe('the folder worker job', () => {
  const identity = { protocolVersion: 1, jobId: 'job-1', requestId: 1 } as const;
  async function run(payload: unknown): Promise<WorkerResponse[]> {
    const posted: WorkerResponse[] = [];
    const loop = createWorkerLoop(folderCompareWorkerConfig, (r) => posted.push(r));
    loop.handleMessage({ ...identity, kind: 'start', payload });
    for (let i = 0; i < 5 && loop.isBusy(); i++) await new Promise((r) => setTimeout(r, 0));
    await new Promise((r) => setTimeout(r, 0));
    return posted;
  }

  it.each([
    ['an array', [], FOLDER_PAYLOAD_NOT_OBJECT_MESSAGE],
    ['null', null, FOLDER_PAYLOAD_NOT_OBJECT_MESSAGE],
    ['files not arrays', { leftFiles: {}, rightFiles: [] }, FOLDER_PAYLOAD_INVALID_MESSAGE],
    ['an element without content', { leftFiles: [{ name: 'a', path: 'a' }], rightFiles: [] }, FOLDER_PAYLOAD_INVALID_MESSAGE],
    ['an element that is a string', { leftFiles: [], rightFiles: ['a'] }, FOLDER_PAYLOAD_INVALID_MESSAGE],
  ])('refuses %s as an invalid payload', async (_label, payload, message) => {
    const [response] = await run(payload);
    expect(response).toMatchObject({ kind: 'error', error: { code: 'WORKER_PAYLOAD_INVALID', category: 'input', message, retryable: false } });
  });

  it('reports the total first, then "{done} / {total} ファイル" after each key, then the entries', async () => {
    const posted = await run({ leftFiles: [file('L/a', '1'), file('L/b', '2')], rightFiles: [file('R/b', '2'), file('R/c', '3')] });
    const progress = posted.filter((r) => r.kind === 'progress').map((r) => (r.kind === 'progress' ? r.progress : null));
    expect(progress.map((p) => [p?.completedUnits, p?.totalUnits, p?.percent, p?.message])).toEqual([
      [0, 3, 0, '0 / 3 ファイル'],
      [1, 3, 33, '1 / 3 ファイル'],
      [2, 3, 66, '2 / 3 ファイル'],
      [3, 3, 99, '3 / 3 ファイル'],
    ]);
    expect(progress[1]).toMatchObject({ pipelineStage: 'compare', stage: 'comparingFolderFiles' });
    const result = posted.at(-1);
    expect(result?.kind).toBe('result');
    expect(result?.kind === 'result' && (result.result as FolderCompareEntry[]).map((e) => e.status)).toEqual(['left-only', 'right-only', 'same']);
  });

  it('an empty comparison reports 0 of 0 at 0 percent', async () => {
    const posted = await run({ leftFiles: [], rightFiles: [] });
    expect(posted[0]).toMatchObject({ kind: 'progress', progress: { percent: 0, completedUnits: 0, totalUnits: 0 } });
    expect(posted[1]).toMatchObject({ kind: 'result', result: [] });
  });
});
