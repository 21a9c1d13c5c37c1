import { describe, expect, it } from 'vitest';
import type { CommitEntry, DiffTarget, GitApi, RepositoryInfo } from './gitApi';
import { parsePatchModel } from './patchModel';
import { emptyPatchHint, patchTitle, repositoryName, RepositoryScreen } from './repositoryScreen';

const PATCH = 'diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n@@ -1 +1 @@\n-a\n+b\n';
const REPO: RepositoryInfo = { path: '/home/u/プロジェクト', branch: 'main', head: 'abc1234' };
const COMMITS: CommitEntry[] = [{ sha: 'abc1234ffff', shortSha: 'abc1234', subject: '修正 | タブ\tあり', author: '山田', date: '2024-05-06T07:08:09+09:00' }];

/** A backend double that records calls and answers from a script; `hold` keeps a diff answer pending. */
function fakeApi(overrides: Partial<GitApi> = {}) {
  const calls: string[] = [];
  const api: GitApi = {
    chooseFolder: async () => {
      calls.push('dialog');
      return '/home/u/プロジェクト';
    },
    openRepository: async (path) => {
      calls.push(`open ${path}`);
      return REPO;
    },
    log: async (path) => {
      calls.push(`log ${path}`);
      return COMMITS;
    },
    diff: async (path, target) => {
      calls.push(`diff ${target.kind}${target.kind === 'commit' ? ' ' + target.sha : ''}`);
      return PATCH;
    },
    ...overrides,
  };
  return { api, calls };
}

describe('opening a repository', () => {
  it('asks for a folder, opens it, lists commits and loads the unstaged patch', async () => {
    const { api, calls } = fakeApi();
    const screen = new RepositoryScreen(api);
    await screen.open();
    expect(calls).toEqual(['dialog', 'open /home/u/プロジェクト', 'log /home/u/プロジェクト', 'diff unstaged']);
    const state = screen.getState();
    expect(state).toMatchObject({ repository: REPO, target: { kind: 'unstaged' }, commits: COMMITS, loading: false, opening: false, error: null });
    expect(state.patch?.files.map((f) => f.displayPath)).toEqual(['a.txt']);
  });

  it('a cancelled dialog changes nothing, also with a repository open', async () => {
    let answer: string | null = '/r';
    const { api, calls } = fakeApi({ chooseFolder: async () => answer });
    const screen = new RepositoryScreen(api);
    await screen.open();
    const before = screen.getState();
    answer = null;
    await screen.open();
    expect(screen.getState()).toEqual(before);
    expect(calls.filter((c) => c.startsWith('open'))).toHaveLength(1);
  });

  it('a repository without commits skips the commit list', async () => {
    const { api, calls } = fakeApi({ openRepository: async () => ({ ...REPO, head: null }) });
    const screen = new RepositoryScreen(api);
    await screen.open();
    expect(calls).not.toContain('log /home/u/プロジェクト');
    expect(screen.getState().commits).toEqual([]);
  });

  const fail = (message: string) => () => Promise.reject(new Error(message));
  const failures: { why: string; overrides: Partial<GitApi>; message: string }[] = [
    { why: 'the folder dialog', overrides: { chooseFolder: fail('ダイアログを開けません') }, message: 'ダイアログを開けません' },
    {
      why: 'opening',
      overrides: { openRepository: fail('このフォルダは git リポジトリではありません（.git が見つかりません）') },
      message: 'このフォルダは git リポジトリではありません（.git が見つかりません）',
    },
    { why: 'the commit list', overrides: { log: fail('fatal: bad object HEAD') }, message: 'fatal: bad object HEAD' },
    {
      why: 'the first patch',
      overrides: { diff: fail('git コマンドが見つかりません。git をインストールしてください。') },
      message: 'git コマンドが見つかりません。git をインストールしてください。',
    },
  ];
  it.each(failures)('a failure of $why leaves no repository and shows the message', async ({ overrides, message }) => {
    const screen = new RepositoryScreen(fakeApi(overrides).api);
    await screen.open();
    expect(screen.getState()).toMatchObject({ repository: null, opening: false, loading: false, error: message });
  });
});

describe('targets and reloading', () => {
  it('switching to a commit and back runs the diff each time', async () => {
    const { api, calls } = fakeApi();
    const screen = new RepositoryScreen(api);
    await screen.open();
    await screen.selectTarget({ kind: 'commit', sha: 'abc1234ffff' });
    await screen.selectTarget({ kind: 'unstaged' });
    await screen.selectTarget({ kind: 'staged' });
    await screen.reload();
    expect(calls.filter((c) => c.startsWith('diff'))).toEqual(['diff unstaged', 'diff commit abc1234ffff', 'diff unstaged', 'diff staged', 'diff staged']);
  });

  it('an answer that arrives after a newer request is dropped', async () => {
    const pending: { target: DiffTarget; resolve: (text: string) => void }[] = [];
    const { api } = fakeApi();
    const screen = new RepositoryScreen(api);
    await screen.open();
    api.diff = (_path, target) => new Promise((resolve) => pending.push({ target, resolve }));
    const slow = screen.selectTarget({ kind: 'working' });
    const fast = screen.selectTarget({ kind: 'staged' });
    pending[1].resolve('');
    await fast;
    pending[0].resolve(PATCH);
    await slow;
    expect(screen.getState()).toMatchObject({ target: { kind: 'staged' }, loading: false });
    expect(screen.getState().patch?.files).toEqual([]);
  });

  it('a failing reload keeps the repository and shows the message in the body', async () => {
    const { api } = fakeApi();
    const screen = new RepositoryScreen(api);
    await screen.open();
    api.diff = () => Promise.reject(new Error('fatal: bad revision'));
    await screen.reload();
    expect(screen.getState()).toMatchObject({ repository: REPO, error: 'fatal: bad revision', loading: false, patch: null });
    api.diff = async () => PATCH;
    await screen.reload();
    expect(screen.getState().error).toBeNull();
  });

  it('reloading without a repository does nothing', async () => {
    const { api, calls } = fakeApi();
    await new RepositoryScreen(api).reload();
    expect(calls).toEqual([]);
  });
});

describe('texts', () => {
  it.each([
    [{ kind: 'unstaged' }, '未ステージの変更', '作業ツリーに変更がありません。'],
    [{ kind: 'staged' }, 'ステージ済みの変更', 'ステージされた変更がありません。'],
    [{ kind: 'working' }, '未コミットの変更', '作業ツリーに変更がありません。'],
    [{ kind: 'commit', sha: 'abc1234ffff' }, 'abc1234 修正 | タブ\tあり', 'このコミットは変更を含んでいません。'],
    [{ kind: 'commit', sha: 'unknown' }, 'コミット', 'このコミットは変更を含んでいません。'],
    [{ kind: 'range', from: 'v1', to: 'main' }, 'v1...main', '作業ツリーに変更がありません。'],
  ] as [DiffTarget, string, string][])('%o', (target, title, hint) => {
    expect(patchTitle(target, COMMITS)).toBe(title);
    expect(emptyPatchHint(target)).toBe(hint);
  });

  it.each([
    ['/home/u/repo', 'repo'],
    ['/home/u/repo/', 'repo'],
    ['C:\\Users\\u\\リポジトリ', 'リポジトリ'],
    ['/', '/'],
  ])('name of %s is %s', (path, name) => {
    expect(repositoryName(path)).toBe(name);
  });
});

describe('reading the patch', () => {
  it('goes through the patch reader, and a newer target cancels the reading still running', async () => {
    const readings: { text: string; cancelled: boolean; finish: () => void }[] = [];
    const reader = (text: string) => {
      let finish!: () => void;
      const promise = new Promise<ReturnType<typeof parsePatchModel> | null>((resolve) => {
        finish = () => resolve(parsePatchModel(text));
      });
      const reading = { text, cancelled: false, finish };
      readings.push(reading);
      return { promise, cancel: () => void (reading.cancelled = true) };
    };
    const { api } = fakeApi({ diff: async (_p, target) => (target.kind === 'staged' ? '' : PATCH) });
    const screen = new RepositoryScreen(api, reader);
    const opening = screen.open();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(readings.map((r) => r.text)).toEqual([PATCH]);
    const staged = screen.selectTarget({ kind: 'staged' });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(readings.map((r) => [r.text, r.cancelled])).toEqual([
      [PATCH, true],
      ['', false],
    ]);
    readings[1].finish();
    readings[0].finish();
    await Promise.all([opening, staged]);
    expect(screen.getState()).toMatchObject({ target: { kind: 'staged' }, loading: false });
    expect(screen.getState().patch?.files).toEqual([]);
  });
});
