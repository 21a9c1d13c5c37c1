import { describe, expect, it } from 'vitest';
import type { PickedFile } from './folderReader';
import { FolderSession } from './folderSession';
import {
  beyondPageLimits,
  LARGE_FOLDER_PAGE_SIZE,
  LargeFolderRun,
  type LargeFolderBackend,
  type LargeFolderEntry,
  type LargeFolderFilter,
  type LargeFolderJobStatus,
} from './largeFolder';
import { folderLimitsFor } from './folderReader';

const tick = () => new Promise((r) => setTimeout(r, 0));
async function until(check: () => boolean) {
  for (let i = 0; i < 200 && !check(); i++) await tick();
  expect(check()).toBe(true);
}

const entries: LargeFolderEntry[] = Array.from({ length: 450 }, (_, i) => ({
  index: i,
  name: `f${String(i).padStart(3, '0')}.txt`,
  status: i < 10 ? 'different' : 'same',
  leftSize: 1,
  rightSize: 1,
}));

/** A backend whose job reports `statuses` in turn, then completes; every call is recorded. */
function fakeBackend(statuses: Partial<LargeFolderJobStatus>[], final: Partial<LargeFolderJobStatus> = { phase: 'completed', sessionId: 'folder-session-1' }) {
  const calls: string[] = [];
  const pending: { filter: LargeFolderFilter; query: string; resolve: () => void }[] = [];
  let holdPages = false;
  const status = (patch: Partial<LargeFolderJobStatus>): LargeFolderJobStatus => ({
    jobId: 'folder-job-1',
    phase: 'running',
    stage: 'comparing',
    done: 0,
    total: 450,
    message: null,
    sessionId: null,
    error: null,
    ...patch,
  });
  let polls = 0;
  const backend: LargeFolderBackend = {
    start: async (l, r) => {
      calls.push(`start ${l} ${r}`);
      return 'folder-job-1';
    },
    status: async () => status(polls < statuses.length ? statuses[polls++] : final),
    cancel: async () => {
      calls.push('cancel');
      statuses.length = polls;
      final = { phase: 'cancelled', stage: 'cancelled' };
    },
    releaseJob: async () => void calls.push('releaseJob'),
    summary: async (sessionId) => ({
      sessionId,
      leftName: 'L',
      rightName: 'R',
      entryCount: entries.length,
      counts: { different: 10, same: 440, leftOnly: 0, rightOnly: 0 },
      skippedCount: 0,
      skipped: [],
      elapsedMs: 5,
    }),
    entries: async (_sessionId, filter, query, start, limit) => {
      calls.push(`entries ${filter} "${query}" ${start}`);
      if (holdPages) await new Promise<void>((resolve) => pending.push({ filter, query, resolve }));
      const kept = entries.filter((e) => (filter === 'all' || e.status === filter) && e.name.includes(query));
      const page = kept.slice(start, start + limit);
      const changed = kept.filter((e) => e.status !== 'same').length;
      return { start, end: start + page.length, total: kept.length, changed, entries: page, hasMore: start + page.length < kept.length };
    },
    openPair: async (_sessionId, index) => ({ kind: 'text', name: entries[index].name, left: { filename: 'a', content: 'l' }, right: { filename: 'a', content: 'r' } }),
    releaseSession: async () => void calls.push('releaseSession'),
  };
  return { backend, calls, pending, hold: (on: boolean) => (holdPages = on) };
}

const immediate = { setTimer: (run: () => void) => setTimeout(run, 0), clearTimer: (t: unknown) => clearTimeout(t as ReturnType<typeof setTimeout>) };

describe('large-folder run', () => {
  it('follows the job to its result, pages the list by filter and lets go of what the backend holds', async () => {
    const { backend, calls } = fakeBackend([{ done: 100, message: '100 / 450 ファイル' }]);
    const run = new LargeFolderRun({ backend, ...immediate }, { left: 'L', right: 'R' });
    const progress: (string | null)[] = [];
    run.subscribe(() => progress.push(run.getSnapshot().progress.message));
    await run.start('tokL', 'tokR');
    await until(() => run.getSnapshot().total !== null);
    expect(progress).toContain('100 / 450 ファイル');
    const state = run.getSnapshot();
    expect(state.phase).toBe('done');
    expect(state.total).toBe(450);
    expect(state.rows.size).toBe(LARGE_FOLDER_PAGE_SIZE);
    expect(state.selected?.index).toBe(0);
    // The job is let go once it ended; its session stays until the run goes.
    expect(calls.filter((c) => c === 'releaseJob')).toHaveLength(1);

    // Rows further down come in their pages, each asked for once.
    run.ensureRows(190, 420);
    run.ensureRows(190, 420);
    await until(() => run.getSnapshot().rows.size === 450);
    expect(calls.filter((c) => c.startsWith('entries all'))).toEqual(['entries all "" 0', 'entries all "" 200', 'entries all "" 400']);

    run.setFilter('different');
    await until(() => run.getSnapshot().total === 10);
    expect(run.getSnapshot().rows.size).toBe(10);
    expect(run.getSnapshot().selected?.name).toBe('f000.txt');

    run.dispose();
    expect(calls).toContain('releaseSession');
    expect(run.isIdle()).toBe(true);
  });

  it('moves through the list by key, fetching the page of a row not yet loaded; F7 goes round the changed files', async () => {
    const { backend, calls } = fakeBackend([]);
    const run = new LargeFolderRun({ backend, ...immediate }, { left: 'L', right: 'R' });
    await run.start('a', 'b');
    await until(() => run.getSnapshot().total === 450);
    const at = () => [run.getSnapshot().selectedAt, run.getSnapshot().selected?.index];
    // F7 from the first of the ten changed files, round to the first again; Shift+F7 back to the last.
    for (let i = 0; i < 9; i++) run.selectNextChanged(1);
    expect(at()).toEqual([9, 9]);
    run.selectNextChanged(1);
    expect(at()).toEqual([0, 0]);
    run.selectNextChanged(-1);
    expect(at()).toEqual([9, 9]);
    // From an identical file further down, F7 wraps to the first changed one.
    run.selectAt(300);
    await until(() => run.getSnapshot().selectedAt === 300);
    expect(calls).toContain('entries all "" 200');
    run.selectNextChanged(1);
    expect(at()).toEqual([0, 0]);
    run.move(-1);
    expect(at()).toEqual([0, 0]);
    run.move(1);
    expect(at()).toEqual([1, 1]);
    run.setFilter('same');
    await until(() => run.getSnapshot().total === 440);
    run.selectNextChanged(1);
    expect(run.getSnapshot().selectedAt).toBe(0);
  });

  it('drops a page asked for under a search that was replaced meanwhile', async () => {
    const { backend, pending, hold } = fakeBackend([]);
    const run = new LargeFolderRun({ backend, ...immediate }, { left: 'L', right: 'R' });
    await run.start('a', 'b');
    await until(() => run.getSnapshot().total === 450);
    hold(true);
    run.setQuery('f00');
    run.setQuery('f1');
    await until(() => pending.length === 2);
    // The newer answer first, then the stale one: the list stays the newer search's.
    pending[1].resolve();
    await until(() => run.getSnapshot().total === 100);
    pending[0].resolve();
    await tick();
    await tick();
    expect(run.getSnapshot().total).toBe(100);
    expect([...run.getSnapshot().rows.values()].every((e) => e.name.includes('f1'))).toBe(true);
  });

  it('ends cancelled when cancelled while running, and disposing a running job releases it', async () => {
    const { backend, calls } = fakeBackend([{}, {}, {}, {}, {}, {}, {}, {}]);
    const run = new LargeFolderRun({ backend, ...immediate }, { left: 'L', right: 'R' });
    await run.start('a', 'b');
    run.cancel();
    await until(() => run.getSnapshot().phase === 'cancelled');
    expect(run.getSnapshot().summary).toBeNull();
    expect(run.isIdle()).toBe(true);

    const other = fakeBackend(Array.from({ length: 1000 }, () => ({})));
    const running = new LargeFolderRun({ backend: other.backend, ...immediate }, { left: 'L', right: 'R' });
    await running.start('a', 'b');
    running.dispose();
    expect(other.calls).toContain('releaseJob');
    expect(running.isIdle()).toBe(true);
    expect(calls).toContain('cancel');
  });

  it('reports a failed job with its message', async () => {
    const { backend } = fakeBackend([], { phase: 'failed', error: 'フォルダを開けませんでした: 見つかりません' });
    const run = new LargeFolderRun({ backend, ...immediate }, { left: 'L', right: 'R' });
    await run.start('a', 'b');
    await until(() => run.getSnapshot().phase === 'failed');
    expect(run.getSnapshot().error).toBe('フォルダを開けませんでした: 見つかりません');
  });
});

describe('large-folder offer', () => {
  const limits = folderLimitsFor(true);
  it.each([
    ['within the page limits', { fileCount: 5_000, totalBytes: 500 * 1024 * 1024, overflow: false }, false],
    ['one file too many', { fileCount: 5_001, totalBytes: 10, overflow: false }, true],
    ['one byte too many', { fileCount: 1, totalBytes: 500 * 1024 * 1024 + 1, overflow: false }, true],
    ['more files than a listing holds', { fileCount: 0, totalBytes: 0, overflow: true }, true],
  ])('%s', (_why, size, beyond) => {
    expect(beyondPageLimits(size, limits)).toBe(beyond);
  });

  it('is made once both desktop folders are chosen and one is beyond the page; a folder too large to list is not read', async () => {
    const file = (path: string): PickedFile => ({ name: path, size: 1, webkitRelativePath: path, arrayBuffer: async () => new ArrayBuffer(1) });
    const { backend, calls } = fakeBackend([]);
    const choices = {
      left: { files: [], release() {}, token: 'tokL', name: 'huge', size: { fileCount: 0, totalBytes: 0, overflow: true } },
      right: { files: [file('R/a.txt')], release() {}, token: 'tokR', name: 'R', size: { fileCount: 1, totalBytes: 1, overflow: false } },
    };
    const s = new FolderSession({ desktop: true, notify: () => {}, largeFolders: backend, chooseShellFolder: async (side) => choices[side] });
    await s.chooseFromShell('left');
    expect(s.getSnapshot().sides.left).toMatchObject({ folder: null, reading: false, beyondLimits: { name: 'huge', fileCount: null } });
    expect(s.getSnapshot().largeOffer).toBe(false);
    await s.chooseFromShell('right');
    expect(s.getSnapshot().largeOffer).toBe(true);
    expect(s.canStart).toBe(false);

    s.startLarge();
    const run = s.getSnapshot().large!;
    await until(() => run.getSnapshot().phase === 'done');
    expect(calls[0]).toBe('start tokL tokR');
    // Choosing a folder again puts the backend's result away.
    await s.chooseFromShell('right');
    expect(s.getSnapshot().large).toBeNull();
    expect(calls).toContain('releaseSession');
    s.dispose();
    expect(s.isIdle()).toBe(true);
  });
});
