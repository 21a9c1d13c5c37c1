// `velmaris LEFT RIGHT`, a patch file, and a second invocation handed to the
// running window.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { launchDesktop, type DesktopSession } from './harness';

const BINARY = resolve(__dirname, '..', '..', 'build', 'velmaris');
const TABS = "return [...document.querySelectorAll('[role=tab]')].map((t) => t.textContent)";
const ACTIVE_ROWS = "return [...document.querySelectorAll('.ws-panel:not([hidden]) .ws-results .dv-row')].map((r) => r.textContent)";

// The folder list of the shown tab once its comparison is done: statistics, rows and the folders' names.
const FOLDER_RESULT = `
  const panel = document.querySelector('.ws-panel:not([hidden])');
  if (!panel?.querySelector('.fv-stats') || panel.querySelector('.fv-progress')) return null;
  return {
    stats: Array.from(panel.querySelectorAll('.fv-stats span'), (e) => e.textContent),
    rows: Array.from(panel.querySelectorAll('.fv-list-pane .fv-row'), (e) => e.getAttribute('data-status') + ':' + e.getAttribute('data-name')),
    names: Array.from(panel.querySelectorAll('.fv-selector-name'), (e) => e.textContent),
  };`;
type FolderResult = { stats: string[]; rows: string[]; names: string[] };

function tree(root: string, entries: Record<string, string>): string {
  for (const [name, content] of Object.entries(entries)) {
    mkdirSync(join(root, name, '..'), { recursive: true });
    writeFileSync(join(root, name), content);
  }
  return root;
}

function files(entries: Record<string, string>): Record<string, string> {
  const dir = mkdtempSync(join(tmpdir(), 'velmaris-launch-'));
  const paths: Record<string, string> = {};
  for (const [name, content] of Object.entries(entries)) {
    paths[name] = join(dir, name);
    writeFileSync(paths[name], content);
  }
  return paths;
}

describe('opening from the command line', () => {
  let session: DesktopSession | undefined;
  afterEach(async () => {
    await session?.close();
    session = undefined;
  });

  it('opens two files as a tab already in its results', async () => {
    const p = files({ 'before.txt': 'a\nb\nc\n', 'after.txt': 'a\nB\nc\n' });
    session = await launchDesktop({ extraArgs: [p['before.txt'], p['after.txt']] });
    await session.waitFor("return document.querySelectorAll('.ws-panel:not([hidden]) .ws-results .dv-row').length > 0");
    const rows = await session.execute<string[]>(ACTIVE_ROWS);
    expect(rows.join('\n')).toContain('B');
    expect((await session.execute<string[]>(TABS)).join(' ')).toContain('before.txt');
  });

  it('opens a patch file in the patch viewer', async () => {
    const patch = '--- a/x.txt\n+++ b/x.txt\n@@ -1,2 +1,2 @@\n 一行目\n-古い行\n+新しい行\n';
    const p = files({ 'change.patch': patch });
    session = await launchDesktop({ extraArgs: [p['change.patch']] });
    await session.waitFor("return document.querySelector('.ws-panel:not([hidden])')?.textContent.includes('新しい行')");
    expect((await session.execute<string[]>(TABS)).join(' ')).toContain('change.patch');
  });

  it('opens two folders as the folder comparison of a new tab, already compared', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'velmaris-launch-folders-'));
    const left = tree(join(dir, '旧版'), { 'a.txt': 'one\n', 'sub/b.txt': 'same\n', 'gone.txt': 'x\n' });
    const right = tree(join(dir, '新版'), { 'a.txt': 'ONE\n', 'sub/b.txt': 'same\n', 'added.txt': 'y\n' });
    try {
      session = await launchDesktop({ extraArgs: [left, right] });
      // The folder screen's own list comes back once the workspace's navigator is closed.
      await session.waitFor("return document.querySelector('.ws-panel:not([hidden]) .nav-panel') !== null", 30_000);
      await session.click('.ws-panel:not([hidden]) button[aria-label="ナビゲーターを隠す"]');
      const result = await session.waitFor<FolderResult>(FOLDER_RESULT, 30_000);
      expect(result.names).toEqual(['旧版', '新版']);
      expect(result.stats.slice(0, 5)).toEqual(['対象 4 / 除外 0', '1 差分', '1 同一', '1 左のみ', '1 右のみ']);
      expect(result.rows).toEqual(['different:a.txt', 'left-only:gone.txt', 'right-only:added.txt', 'same:sub/b.txt']);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('opens a pair above the in-page size limit in the large-text view without asking', async () => {
    // 21 MiB per side: past the size at which the page would ask first.
    const line = 'x'.repeat(1023) + '\n';
    const body = line.repeat(21 * 1024);
    const p = files({ 'big-left.log': body + 'left end\n', 'big-right.log': body + 'right end\n' });
    session = await launchDesktop({ extraArgs: [p['big-left.log'], p['big-right.log']] });
    await session.waitFor("return document.querySelector('.ws-panel:not([hidden]) .nv-result .dv-row')", 60_000);
    const summary = await session.waitFor<string>("return document.querySelector('.ws-panel:not([hidden]) .nv-result .dv-summary')?.textContent", 30_000);
    expect(summary).toMatch(/1/);
  });

  // A whole gigabyte per side takes the native engine a while: run with VELMARIS_BENCH=1.
  it.skipIf(!process.env.VELMARIS_BENCH)('opens a 1 GB pair named on the command line in the large-text view', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'velmaris-launch-1g-'));
    const left = join(dir, 'left-1g.log');
    const right = join(dir, 'right-1g.log');
    const line = 'x'.repeat(99);
    spawnSync('sh', ['-c', `yes '${line}' | head -c 1000000000 > '${left}' && head -c 999999900 '${left}' > '${right}' && echo '${'y'.repeat(99)}' >> '${right}'`]);
    try {
      session = await launchDesktop({ extraArgs: [left, right] });
      await session.waitFor("return document.querySelector('.ws-panel:not([hidden]) .nv-result .dv-row')", 10 * 60_000);
      expect(await session.execute<string>("return document.querySelector('.ws-panel:not([hidden]) .nv-result .dv-summary')?.textContent")).toBeTruthy();
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }, 15 * 60_000);

  it('hands a second invocation to the running window as a new tab, and --wait returns when that tab closes', async () => {
    const p = files({ 'one.txt': '1\n2\n', 'two.txt': '1\n3\n', 'three.txt': 'x\n', 'four.txt': 'y\n' });
    session = await launchDesktop({ extraArgs: [p['one.txt'], p['two.txt']] });
    await session.waitFor("return document.querySelectorAll('.ws-panel:not([hidden]) .ws-results .dv-row').length > 0");
    const tabsBefore = (await session.execute<string[]>(TABS)).length;
    const env = { ...process.env, XDG_CACHE_HOME: join(session.dataHome, 'cache'), XDG_DATA_HOME: join(session.dataHome, 'data'), DISPLAY: '' };

    const second = spawnSync(BINARY, [p['three.txt'], p['four.txt']], { env, encoding: 'utf8', timeout: 20_000 });
    expect(second.status, second.stderr).toBe(0);
    await session.waitFor(`return document.querySelectorAll('[role=tab]').length === ${tabsBefore + 1}`);
    await session.waitFor("return document.querySelector('.ws-panel:not([hidden]) .ws-results')?.textContent.includes('y')");

    const waiting = spawn(BINARY, ['--wait', p['one.txt'], p['four.txt']], { env, stdio: 'ignore' });
    const exited = new Promise<number | null>((done) => waiting.once('exit', (code) => done(code)));
    await session.waitFor(`return document.querySelectorAll('[role=tab]').length === ${tabsBefore + 2}`);
    const stillRunning = await Promise.race([exited.then(() => false), new Promise((r) => setTimeout(() => r(true), 1000))]);
    expect(stillRunning).toBe(true);
    await session.execute("document.querySelector('.ws-tab-wrap[data-active=true] .ws-tab-close').click()");
    expect(await exited).toBe(0);

    // A bad path is refused by the later invocation itself, before the window hears of it.
    const missing = spawnSync(BINARY, [p['one.txt'], join(tmpdir(), 'no-such-file-velmaris')], { env, encoding: 'utf8' });
    expect(missing.status).toBe(2);
    expect(missing.stderr).toContain('ファイルまたはフォルダが見つかりません');
    expect((await session.execute<string[]>(TABS)).length).toBe(tabsBefore + 1);
  });

  it('is the tool of a real git difftool, one tab per file, each closed in turn', async () => {
    const repo = mkdtempSync(join(tmpdir(), 'velmaris-difftool-'));
    const home = mkdtempSync(join(tmpdir(), 'velmaris-difftool-home-'));
    const gitEnv = { ...process.env, HOME: home, GIT_CONFIG_NOSYSTEM: '1', GIT_AUTHOR_NAME: 't', GIT_AUTHOR_EMAIL: 't@example.invalid', GIT_COMMITTER_NAME: 't', GIT_COMMITTER_EMAIL: 't@example.invalid' };
    const git = (...args: string[]) => {
      const run = spawnSync('git', args, { cwd: repo, env: gitEnv, encoding: 'utf8' });
      if (run.status !== 0) throw new Error(`git ${args.join(' ')}: ${run.stderr}`);
      return run.stdout;
    };
    git('init', '-q', '-b', 'main');
    writeFileSync(join(repo, 'first.txt'), '一\n二\n');
    writeFileSync(join(repo, 'second.txt'), 'alpha\n');
    git('add', '.');
    git('commit', '-q', '-m', 'start');
    writeFileSync(join(repo, 'first.txt'), '一\n弐\n');
    writeFileSync(join(repo, 'second.txt'), 'beta\n');
    // As the README tells users to set it up.
    git('config', 'difftool.velmaris.cmd', `'${BINARY}' --wait "$LOCAL" "$REMOTE"`);

    session = await launchDesktop();
    const tabsBefore = (await session.execute<string[]>(TABS)).length;
    const env = { ...gitEnv, XDG_CACHE_HOME: join(session.dataHome, 'cache'), XDG_DATA_HOME: join(session.dataHome, 'data'), DISPLAY: '' };
    const difftool = spawn('git', ['difftool', '--no-prompt', '--tool=velmaris'], { cwd: repo, env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    difftool.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
    const exited = new Promise<number | null>((done) => difftool.once('exit', (code) => done(code)));

    for (const expected of ['弐', 'beta']) {
      await session.waitFor(`return document.querySelectorAll('[role=tab]').length === ${tabsBefore + 1}`, 20_000);
      await session.waitFor(`return document.querySelector('.ws-panel:not([hidden]) .ws-results')?.textContent.includes(${JSON.stringify(expected)})`);
      await session.execute("document.querySelector('.ws-tab-wrap[data-active=true] .ws-tab-close').click()");
    }
    expect(await exited, stderr).toBe(0);
    expect((await session.execute<string[]>(TABS)).length).toBe(tabsBefore);

    // Two folders: git's two temporary trees of the changed files, compared in a new tab; closing it lets difftool end.
    const dirDiff = spawn('git', ['difftool', '--dir-diff', '--no-prompt', '--tool=velmaris'], { cwd: repo, env, stdio: 'ignore' });
    const dirDiffExited = new Promise<number | null>((done) => dirDiff.once('exit', (code) => done(code)));
    await session.waitFor(`return document.querySelectorAll('[role=tab]').length === ${tabsBefore + 1}`, 20_000);
    await session.waitFor("return document.querySelector('.ws-panel:not([hidden]) .nav-panel') !== null", 30_000);
    await session.click('.ws-panel:not([hidden]) button[aria-label="ナビゲーターを隠す"]');
    const result = await session.waitFor<FolderResult>(FOLDER_RESULT, 30_000);
    expect(result.rows).toEqual(['different:first.txt', 'different:second.txt']);
    expect(result.stats.slice(0, 2)).toEqual(['対象 2 / 除外 0', '2 差分']);
    await session.execute("document.querySelector('.ws-tab-wrap[data-active=true] .ws-tab-close').click()");
    expect(await dirDiffExited).toBe(0);
  });
});
