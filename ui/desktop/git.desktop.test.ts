import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktop, type DesktopSession } from './harness';

const work = mkdtempSync(join(tmpdir(), 'velmaris-git-desktop-'));
const repo = join(work, 'サンプル');

function git(...args: string[]): string {
  return execFileSync('git', args, {
    cwd: repo,
    encoding: 'utf8',
    env: {
      PATH: process.env.PATH ?? '/usr/bin:/bin',
      HOME: work,
      GIT_CONFIG_NOSYSTEM: '1',
      GIT_AUTHOR_NAME: '山田 太郎',
      GIT_AUTHOR_EMAIL: 'taro@example.invalid',
      GIT_COMMITTER_NAME: '山田 太郎',
      GIT_COMMITTER_EMAIL: 'taro@example.invalid',
    },
  });
}

/** The screen as text: file list entries, or the body's notice. */
const SCREEN_STATE = `
  const files = Array.from(document.querySelectorAll('.gp-file'), (b) => b.getAttribute('title') + ' ' + b.querySelector('.gp-file-counts').textContent);
  const notice = document.querySelector('.gr-body .ws-notice');
  const loading = document.querySelector('.gr-screen')?.dataset.loading === 'true';
  return JSON.stringify({
    loading,
    title: document.querySelector('.gp-files-title')?.textContent ?? null,
    files,
    notice: notice ? notice.textContent : null,
  });`;

interface ScreenState {
  loading: boolean;
  title: string | null;
  files: string[];
  notice: string | null;
}

describe('repository screen on the desktop', () => {
  let session: DesktopSession;
  let firstSha = '';
  let secondSha = '';

  beforeAll(async () => {
    mkdirSync(repo);
    git('init', '-q', '-b', 'main');
    writeFileSync(join(repo, 'README.md'), '一行目\n二行目\n三行目\n');
    git('add', 'README.md');
    git('commit', '-q', '-m', '最初のコミット');
    firstSha = git('rev-parse', 'HEAD').trim();
    writeFileSync(join(repo, 'README.md'), '一行目\n二行目（改）\n三行目\n');
    writeFileSync(join(repo, 'docs.txt'), 'ドキュメント\n');
    git('add', '.');
    git('commit', '-q', '-m', '二行目を変更 | 資料を追加');
    secondSha = git('rev-parse', 'HEAD').trim();
    // Staged: a new file. Unstaged: a change of README.md.
    writeFileSync(join(repo, 'staged.txt'), 'ステージ済み\n');
    git('add', 'staged.txt');
    writeFileSync(join(repo, 'README.md'), '一行目\n二行目（改）\n三行目\n四行目\n');

    const answers = join(work, 'dialog-answers.txt');
    writeFileSync(answers, repo + '\n');
    session = await launchDesktop({ dialogAnswersFile: answers, binary: process.env.VELMARIS_BINARY });
  });
  afterAll(async () => {
    await session?.close();
  });

  /** The screen once it has finished loading and `done` holds, or the last state seen when time ran out. */
  async function settled(done: (state: ScreenState) => boolean, timeoutMs = 15_000): Promise<ScreenState> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const state = JSON.parse(await session.execute<string>(SCREEN_STATE)) as ScreenState;
      if ((!state.loading && done(state)) || Date.now() > deadline) return state;
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  async function clickButton(text: string) {
    const clicked = await session.execute<boolean>(
      `const b = Array.from(document.querySelectorAll('button')).find((e) => e.textContent.trim() === arguments[0]);
       if (b) b.click();
       return Boolean(b);`,
      [text],
    );
    expect(clicked, text).toBe(true);
  }

  it('opens the repository with the folder dialog and shows the unstaged patch', async () => {
    await clickButton('Git の変更を見る');
    await session.waitFor("return document.querySelector('.gr-empty h2')?.textContent === 'git リポジトリを開く'");
    expect(await session.execute("return document.querySelector('.ws-tab-label, [role=tab]')?.textContent")).toContain('Git の変更');
    await clickButton('フォルダを選択');
    const state = await settled((s) => s.files.length > 0);
    expect(state.title).toBe('未ステージの変更');
    expect(state.files).toEqual(['変更: README.md +1 −0']);

    const toolbar = await session.execute<{ name: string; tooltip: string; branch: string; hints: string[] }>(
      `return {
         name: document.querySelector('.gr-repo-name').textContent,
         tooltip: document.querySelector('.gr-repo-name').title,
         branch: document.querySelector('.gr-branch').textContent,
         hints: Array.from(document.querySelectorAll('[aria-label="比較対象"] button'), (b) => b.textContent + '=' + b.title),
       };`,
    );
    expect(toolbar).toEqual({
      name: 'サンプル',
      tooltip: repo,
      branch: 'main',
      hints: [
        '未ステージ=作業ツリーとインデックスの差分（git diff）',
        'ステージ済み=インデックスと HEAD の差分（git diff --staged）',
        '未コミット全体=HEAD からの全変更（git diff HEAD）',
      ],
    });
    const rows = await session.execute<string[]>(
      `return Array.from(document.querySelectorAll('.gp-file-view .dv-row.dv-added .dv-cell-right'), (c) => c.textContent);`,
    );
    expect(rows).toEqual(['四行目']);
  });

  it('switches between the staged, whole uncommitted and commit targets', async () => {
    await clickButton('ステージ済み');
    let state = await settled((s) => s.title === 'ステージ済みの変更');
    expect(state.files).toEqual(['追加: staged.txt +1 −0']);

    await clickButton('未コミット全体');
    state = await settled((s) => s.title === '未コミットの変更');
    expect(state.files).toEqual(['変更: README.md +1 −0', '追加: staged.txt +1 −0']);

    const options = await session.execute<string[]>(
      "return Array.from(document.querySelectorAll('.gr-commit-select option'), (o) => o.textContent);",
    );
    expect(options).toEqual(['コミットを選択…', `${secondSha.slice(0, 7)} 二行目を変更 | 資料を追加`, `${firstSha.slice(0, 7)} 最初のコミット`]);
    await session.execute(
      `const select = document.querySelector('.gr-commit-select');
       select.value = arguments[0];
       select.dispatchEvent(new Event('change', { bubbles: true }));`,
      [secondSha],
    );
    state = await settled((s) => s.title === `${secondSha.slice(0, 7)} 二行目を変更 | 資料を追加`);
    expect(state.files).toEqual(['変更: README.md +1 −1', '追加: docs.txt +1 −0']);

    await clickButton('未ステージ');
    state = await settled((s) => s.title === '未ステージの変更');
    expect(state.files).toEqual(['変更: README.md +1 −0']);
  });

  it('shows the range between two revisions, named by a short hash and by HEAD', async () => {
    await session.typeInto('input[aria-label="比較元のリビジョン"]', firstSha.slice(0, 7));
    await session.typeInto('input[aria-label="比較先のリビジョン"]', 'HEAD');
    await clickButton('範囲を表示');
    let state = await settled((s) => s.title === `${firstSha.slice(0, 7)}...HEAD`);
    expect(state.files).toEqual(['変更: README.md +1 −1', '追加: docs.txt +1 −0']);
    // A revision git does not know is git's refusal, shown in the screen.
    await session.execute(
      `const input = document.querySelector('input[aria-label="比較先のリビジョン"]');
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'no-such-branch');
       input.dispatchEvent(new Event('input', { bubbles: true }));`,
    );
    await clickButton('範囲を表示');
    await session.waitFor("return document.querySelector('.gr-body .ws-notice-error') !== null", 15_000);
    await clickButton('未ステージ');
    state = await settled((s) => s.title === '未ステージの変更');
    expect(state.files).toEqual(['変更: README.md +1 −0']);
  });

  it('reads the patch again after the working tree changes', async () => {
    writeFileSync(join(repo, 'README.md'), '一行目\n二行目（改）\n三行目\n');
    await clickButton('差分を読み直す');
    let state = await settled((s) => s.notice !== null);
    expect(state.notice).toBe('差分はありません。作業ツリーに変更がありません。');

    writeFileSync(join(repo, 'README.md'), '零行目\n一行目\n二行目（改）\n三行目\n');
    await session.execute("window.dispatchEvent(new Event('focus'));");
    state = await settled((s) => s.files.length > 0);
    expect(state.files).toEqual(['変更: README.md +1 −0']);
  });

  it('shows git errors and the repository check in the screen', async () => {
    writeFileSync(join(work, 'dialog-answers.txt'), work + '\n');
    await clickButton('別のリポジトリ');
    await session.waitFor("return document.querySelector('.gr-empty .gr-error')");
    expect(await session.execute("return document.querySelector('.gr-empty .gr-error').textContent")).toBe(
      'このフォルダは git リポジトリではありません（.git が見つかりません）',
    );
  });
});

describe('long paths in the repository screen', () => {
  const deep = join(work, '深い');
  const folders = 'src/components/very/deeply/nested/directory/structure/with/more/levels';
  /** In git's order. */
  const names = ['a.ts', 'ボタンのコンポーネント.tsx'];
  let session: DesktopSession | undefined;
  afterAll(async () => {
    await session?.close();
  });

  it('keeps each file name readable and cuts the folders instead', async () => {
    mkdirSync(join(deep, folders), { recursive: true });
    const run = (...args: string[]) =>
      execFileSync('git', args, { cwd: deep, env: { PATH: process.env.PATH ?? '/usr/bin:/bin', HOME: work, GIT_CONFIG_NOSYSTEM: '1' } });
    run('init', '-q', '-b', 'main');
    for (const name of names) writeFileSync(join(deep, folders, name), '変更\n');
    run('add', '-N', '.');
    const answers = join(work, 'deep-answers.txt');
    writeFileSync(answers, deep + '\n');
    session = await launchDesktop({ dialogAnswersFile: answers, binary: process.env.VELMARIS_BINARY });
    const s = session;
    await s.waitFor(`const b = Array.from(document.querySelectorAll('button')).find((e) => e.textContent.trim() === 'Git の変更を見る'); if (b) b.click(); return Boolean(b);`);
    await s.waitFor(`const b = Array.from(document.querySelectorAll('button')).find((e) => e.textContent.trim() === 'フォルダを選択'); if (b) b.click(); return Boolean(b);`);
    await s.waitFor(`return document.querySelectorAll('.gp-file').length === 2 && document.querySelector('.gp-file-heading')`);
    await s.execute(`document.querySelectorAll('.gp-file')[1].click()`);
    await s.waitFor(`return document.querySelector('.gp-file-heading')?.title.endsWith(arguments[0])`, 15_000, [names[1]]);
    // A name is readable when the text of it lies whole inside the box that clips the path.
    const shown = await s.execute<Array<{ text: string; whole: boolean }>>(`
      const nameIn = (box, name) => {
        const walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const at = node.data.lastIndexOf(name);
          if (at < 0) continue;
          const range = document.createRange();
          range.setStart(node, at);
          range.setEnd(node, at + name.length);
          const n = range.getBoundingClientRect(), b = box.getBoundingClientRect();
          return { text: name, whole: n.width > 0 && n.left >= b.left - 0.5 && n.right <= b.right + 0.5 };
        }
        return { text: name, whole: false };
      };
      const [names] = arguments;
      return [
        ...Array.from(document.querySelectorAll('.gp-file-path'), (box, i) => nameIn(box, names[i])),
        nameIn(document.querySelector('.gp-file-heading'), names[1]),
      ];`, [names]);
    expect(shown).toEqual([...names.map((text) => ({ text, whole: true })), { text: names[1], whole: true }]);
    expect(await s.execute(`return Array.from(document.querySelectorAll('.gp-file-path'), (p) => p.textContent)`)).toEqual(names.map((n) => `${folders}/${n}`));
  });
});
