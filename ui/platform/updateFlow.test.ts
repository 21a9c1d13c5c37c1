import { describe, expect, it } from 'vitest';
import { checkAtStart, downloadTitle, installUpdate, notesDescription, UPDATE_FAILED_FALLBACK, UPDATE_NOTES_FALLBACK, type DownloadEvent, type UpdaterPort } from './updateFlow';

type Shown = Parameters<UpdaterPort['notices']['show']>[0];

function fakePort(overrides: Partial<UpdaterPort> = {}) {
  const shown: Shown[] = [];
  let restarted = 0;
  const port: UpdaterPort = {
    check: async () => ({ version: '0.4.0', notes: '速く\n\nなりました' }),
    downloadAndInstall: async () => undefined,
    restart: async () => void restarted++,
    notices: { show: (notice) => (shown.push(notice), notice.id) },
    isMounted: () => true,
    ...overrides,
  };
  return { port, shown, restarts: () => restarted };
}

describe('release notes in the notice', () => {
  it.each([
    ['whitespace runs become one space', '  a\n\n b\tc  ', 'a b c'],
    ['empty notes', ' \n ', UPDATE_NOTES_FALLBACK],
    ['exactly 180 characters stay', 'あ'.repeat(180), 'あ'.repeat(180)],
    ['181 characters are cut to 179 and an ellipsis', 'あ'.repeat(181), `${'あ'.repeat(179)}…`],
    ['astral characters count once', '😀'.repeat(181), `${'😀'.repeat(179)}…`],
  ])('%s', (_why, notes, expected) => {
    expect(notesDescription(notes)).toBe(expected);
  });
});

describe('download progress title', () => {
  it.each([
    [0, null, 'velmaris 0.4.0 をダウンロード中…'],
    [1, 3, 'velmaris 0.4.0 をダウンロード中… (33%)'],
    [2, 3, 'velmaris 0.4.0 をダウンロード中… (67%)'],
    [5, 3, 'velmaris 0.4.0 をダウンロード中… (100%)'],
  ])('%i of %s', (received, length, title) => {
    expect(downloadTitle('0.4.0', received, length)).toBe(title);
  });
});

describe('the check at start', () => {
  it('offers a newer version under its own id with the 更新 action', async () => {
    const { port, shown } = fakePort();
    await checkAtStart(port);
    expect(shown).toEqual([
      expect.objectContaining({ id: 'desktop-update-0.4.0', title: 'velmaris 0.4.0 を利用できます', description: '速く なりました', durationMs: Infinity, action: expect.objectContaining({ label: '更新' }) }),
    ]);
  });

  it.each([
    ['no update', { check: async () => null }],
    ['a failed check', { check: async () => Promise.reject(new Error('更新情報を読み取れませんでした')) }],
    ['an answer after the view has gone', { isMounted: () => false }],
  ])('%s shows nothing', async (_why, overrides) => {
    const { port, shown } = fakePort(overrides);
    expect(await checkAtStart(port)).toBeNull();
    expect(shown).toEqual([]);
  });
});

describe('installing', () => {
  it('shows the progress under the same id, then restarts', async () => {
    const events: DownloadEvent[] = [{ event: 'Started', contentLength: 4 }, { event: 'Progress', chunkLength: 1 }, { event: 'Progress', chunkLength: 3 }, { event: 'Finished' }];
    const { port, shown, restarts } = fakePort({ downloadAndInstall: async (onEvent) => events.forEach(onEvent) });
    expect(await installUpdate(port, { version: '0.4.0', notes: '' })).toBe(true);
    expect(shown.map((n) => [n.id, n.kind, n.title])).toEqual([
      ['desktop-update-0.4.0', 'loading', 'velmaris 0.4.0 をダウンロード中…'],
      ['desktop-update-0.4.0', 'loading', 'velmaris 0.4.0 をダウンロード中… (25%)'],
      ['desktop-update-0.4.0', 'loading', 'velmaris 0.4.0 をダウンロード中… (100%)'],
      ['desktop-update-0.4.0', 'success', '更新をインストールしました。再起動します…'],
    ]);
    expect(restarts()).toBe(1);
  });

  it.each([
    ['the updater message', new Error('更新パッケージの署名を検証できませんでした'), '更新パッケージの署名を検証できませんでした'],
    ['no message', new Error(''), UPDATE_FAILED_FALLBACK],
  ])('a failure shows %s for 10 seconds and does not restart', async (_why, error, description) => {
    const { port, shown, restarts } = fakePort({ downloadAndInstall: async () => Promise.reject(error) });
    expect(await installUpdate(port, { version: '0.4.0', notes: '' })).toBe(false);
    expect(shown.at(-1)).toMatchObject({ id: 'desktop-update-0.4.0', kind: 'error', title: '更新をインストールできませんでした', description, durationMs: 10_000 });
    expect(restarts()).toBe(0);
  });
});
