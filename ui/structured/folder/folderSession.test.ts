import { describe, expect, it } from 'vitest';
import { FakeWorker } from '../../diff_engine/testing/fakeWorker';
import { folderCompareWorkerConfig } from './folderCompareJob';
import { FolderUnavailableError, type PickedFile } from './folderReader';
import {
  checkFolderCompareResult,
  FolderSession,
  FOLDER_ENTRY_MALFORMED_MESSAGE,
  FOLDER_RESULT_MALFORMED_MESSAGE,
  nextChangedName,
  type FolderNotice,
} from './folderSession';

const picked = (path: string, text: string, read?: () => Promise<ArrayBuffer>): PickedFile => ({
  name: path.slice(path.lastIndexOf('/') + 1),
  size: text.length,
  webkitRelativePath: path,
  arrayBuffer: read ?? (async () => new TextEncoder().encode(text).buffer as ArrayBuffer),
});

const tick = () => new Promise((r) => setTimeout(r, 0));
async function until(check: () => boolean) {
  for (let i = 0; i < 200 && !check(); i++) await tick();
  expect(check()).toBe(true);
}

/** A worker that crashes (an error event) on every start. */
class CrashingWorker extends FakeWorker {
  constructor() {
    super(() => setTimeout(() => this.emit('error', { message: 'worker crashed', preventDefault() {} }), 0));
  }
}

function session(createWorker: () => FakeWorker = () => FakeWorker.running(folderCompareWorkerConfig)) {
  const notices: FolderNotice[] = [];
  const workers: FakeWorker[] = [];
  const s = new FolderSession({
    desktop: false,
    notify: (n) => notices.push(n),
    createWorker: () => {
      const w = createWorker();
      workers.push(w);
      return w;
    },
  });
  return { s, notices, workers };
}

async function loadBoth(s: FolderSession) {
  await s.chooseFolder('left', [picked('L/a.txt', 'a\n'), picked('L/same.txt', 's\n'), picked('L/pic.png', 'x')]);
  await s.chooseFolder('right', [picked('R/a.txt', 'A\n'), picked('R/same.txt', 's\n'), picked('R/new.txt', 'n\n')]);
}

describe('folder session', () => {
  it('compares both folders, selects the first entry and keeps the selection inside the filter', async () => {
    const { s, notices } = session();
    await loadBoth(s);
    expect(notices).toEqual([
      { kind: 'warning', title: '1 件のファイルを読み込めませんでした', description: 'サイズ上限・ファイル数上限・バイナリ・破損ファイルのいずれかに該当します' },
    ]);
    s.start();
    await until(() => !s.getSnapshot().computing);
    const state = s.getSnapshot();
    expect(state.entries.map((e) => `${e.status}:${e.name}`)).toEqual(['different:a.txt', 'right-only:new.txt', 'same:same.txt']);
    expect(state.progress).toEqual({ processed: 3, total: 3, reported: true });
    expect(state.selectedName).toBe('a.txt');
    s.setFilter('same');
    expect(s.getSnapshot().selectedName).toBe('same.txt');
    s.setQuery('nothing');
    expect(s.getSnapshot().selectedName).toBeNull();
    expect(s.goToItem('file:new.txt')).toBe(true);
    expect(s.getSnapshot()).toMatchObject({ filter: 'all', query: '', selectedName: 'new.txt' });
    expect(s.navigatorItems().map((i) => i.id)).toEqual(['file:a.txt', 'file:new.txt', 'file:same.txt', 'skipped:left:L/pic.png']);
  });

  it('a worker crash may be retried twice; the third attempt is the last', async () => {
    const { s, notices, workers } = session(() => new CrashingWorker());
    await loadBoth(s);
    s.start();
    let previousJob: string | null = null;
    for (const attempt of [1, 2, 3]) {
      await until(() => s.getSnapshot().error !== null);
      const { retry, error } = s.getSnapshot();
      expect(error).toMatchObject({ code: 'FOLDER_COMPARE_WORKER_FAILED', message: 'worker crashed', pipelineStage: 'compare' });
      expect(retry.attempt).toBe(attempt);
      expect(retry.canRetry).toBe(attempt < 3);
      expect(retry.retryOfJobId).toBe(previousJob);
      previousJob = retry.jobId;
      s.retry();
    }
    expect(workers).toHaveLength(3);
    expect(notices.filter((n) => n.title === 'フォルダ比較に失敗しました')).toHaveLength(3);
  });

  it("the worker's own failure is not retryable; an unstartable worker neither", async () => {
    const failing = {
      ...folderCompareWorkerConfig,
      run: () => {
        throw new Error('boom');
      },
    };
    const own = session(() => FakeWorker.running(failing));
    await loadBoth(own.s);
    own.s.start();
    await until(() => own.s.getSnapshot().error !== null);
    expect(own.s.getSnapshot().error).toMatchObject({ code: 'FOLDER_COMPARE_FAILED', retryable: false, details: { operation: 'folderCompare' } });
    expect(own.s.getSnapshot().retry.canRetry).toBe(false);

    const none = session(() => {
      throw new Error('no workers here');
    });
    await loadBoth(none.s);
    none.s.start();
    await until(() => none.s.getSnapshot().error !== null);
    expect(none.s.getSnapshot().error?.code).toBe('FOLDER_COMPARE_WORKER_UNAVAILABLE');
    expect(none.s.getSnapshot().retry.canRetry).toBe(false);
  });

  it('cancelling mid-compare stops the worker and clears everything; cancelling mid-read leaves no read running', async () => {
    const { s, workers } = session(() => new FakeWorker(() => undefined));
    await loadBoth(s);
    s.start();
    expect(s.getSnapshot().computing).toBe(true);
    s.cancel();
    expect(workers[0].terminated).toBe(true);
    expect(s.getSnapshot()).toMatchObject({ computing: false, progress: null, entries: [], error: null, retry: { attempt: 1, jobId: null } });
    expect(s.isIdle()).toBe(true);

    let reading = 0;
    const slow = (path: string) =>
      picked(path, 'x', async () => {
        reading++;
        await new Promise((r) => setTimeout(r, 5));
        reading--;
        return new ArrayBuffer(1);
      });
    const read = s.chooseFolder('left', Array.from({ length: 30 }, (_, i) => slow(`N/${i}.txt`)));
    await tick();
    s.dispose();
    await read;
    expect(reading).toBe(0);
    expect(s.isIdle()).toBe(true);
  });

  it('equal texts are settled on the page in steps; cancelling meanwhile starts no worker', async () => {
    const many = (top: string) => Array.from({ length: 400 }, (_, i) => picked(`${top}/f${i}.txt`, `${i}\n${'x'.repeat(12_000)}\n`));
    const { s, workers } = session();
    await s.chooseFolder('left', [...many('L'), picked('L/changed.txt', 'a\n')]);
    await s.chooseFolder('right', [...many('R'), picked('R/changed.txt', 'b\n')]);
    void s.start();
    expect(s.getSnapshot()).toMatchObject({ computing: true, progress: { reported: false } });
    s.cancel();
    await new Promise((r) => setTimeout(r, 20));
    expect(workers).toHaveLength(0);
    expect(s.isIdle()).toBe(true);

    await s.start();
    await until(() => !s.getSnapshot().computing);
    // Only the changed pair went to the worker; the 400 equal ones (4.8 MB) were settled before it, in two steps.
    const sent = workers[0].sent[0] as { payload: { leftFiles: unknown[] } };
    expect(sent.payload.leftFiles).toHaveLength(1);
    expect(s.getSnapshot().entries).toHaveLength(401);
    expect(s.getSnapshot().entries[0]).toMatchObject({ name: 'changed.txt', status: 'different', leftContent: 'a\n', rightContent: 'b\n' });
    expect(s.getSnapshot().progress).toEqual({ processed: 401, total: 401, reported: true });
  });

  it('a read that fails as a whole is told with its message and leaves the side unloaded', async () => {
    const { s, notices } = session();
    await s.chooseFolder('left', [
      picked('L/a.txt', 'a', async () => {
        throw new FolderUnavailableError('フォルダが見つかりません。移動または削除された可能性があります。');
      }),
    ]);
    expect(notices).toEqual([{ kind: 'error', title: 'フォルダを読み込めませんでした', description: 'フォルダが見つかりません。移動または削除された可能性があります。' }]);
    expect(s.getSnapshot().sides.left).toEqual({ folder: null, reading: false });
  });

  it('a new left folder supersedes its own read and clears the result, but leaves the right side alone', async () => {
    const { s } = session();
    await loadBoth(s);
    s.start();
    await until(() => !s.getSnapshot().computing);
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    const first = s.chooseFolder('left', [picked('Old/a.txt', 'x', async () => (await held, new ArrayBuffer(1)))]);
    expect(s.getSnapshot().entries).toEqual([]);
    expect(s.getSnapshot().selectedName).toBeNull();
    const second = s.chooseFolder('left', [picked('New/a.txt', 'y')]);
    release();
    await Promise.all([first, second]);
    expect(s.getSnapshot().sides.left.folder?.name).toBe('New');
    expect(s.getSnapshot().sides.right.folder?.name).toBe('R');
  });
});

describe('result checks and next-changed navigation', () => {
  it.each([
    ['not an array', { entries: [] }, FOLDER_RESULT_MALFORMED_MESSAGE],
    ['an entry without a name', [{ status: 'same' }], FOLDER_ENTRY_MALFORMED_MESSAGE],
    ['an entry with an unknown status', [{ name: 'a', status: 'moved' }], FOLDER_ENTRY_MALFORMED_MESSAGE],
    ['an entry that is null', [null], FOLDER_ENTRY_MALFORMED_MESSAGE],
  ])('refuses %s', (_label, value, message) => {
    expect(() => checkFolderCompareResult(value)).toThrow(message);
  });

  it('F7 skips identical files and wraps around', () => {
    const entries = [
      { name: 'a', status: 'different' as const },
      { name: 'b', status: 'same' as const },
      { name: 'c', status: 'right-only' as const },
    ];
    expect(nextChangedName(entries, 'a', 1)).toBe('c');
    expect(nextChangedName(entries, 'c', 1)).toBe('a');
    expect(nextChangedName(entries, 'a', -1)).toBe('c');
    expect(nextChangedName(entries, null, -1)).toBe('c');
    expect(nextChangedName([{ name: 'b', status: 'same' as const }], null, 1)).toBeNull();
  });
});
