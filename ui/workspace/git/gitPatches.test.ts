// The patch model read against patch files made by git itself in a temporary repository.
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { parsePatchModel, type PatchModel } from './patchModel';

let repo = '';
const env = {
  PATH: process.env.PATH ?? '/usr/bin:/bin',
  HOME: '/nonexistent',
  GIT_CONFIG_NOSYSTEM: '1',
  GIT_CONFIG_GLOBAL: '/dev/null',
  GIT_AUTHOR_NAME: '山田 太郎',
  GIT_AUTHOR_EMAIL: 'taro@example.invalid',
  GIT_COMMITTER_NAME: '山田 太郎',
  GIT_COMMITTER_EMAIL: 'taro@example.invalid',
  GIT_AUTHOR_DATE: '2026-01-02T03:04:05+09:00',
  GIT_COMMITTER_DATE: '2026-01-02T03:04:05+09:00',
};
const git = (...args: string[]) => execFileSync('git', args, { cwd: repo, env, encoding: 'utf8', maxBuffer: 64 << 20 });
const write = (name: string, text: string | Buffer) => writeFileSync(join(repo, name), text);
const lines = (n: number, tag = '') => Array.from({ length: n }, (_, i) => `line ${i + 1}${tag}`).join('\n') + '\n';

const shas: Record<string, string> = {};
function commit(name: string, message: string) {
  git('add', '-A');
  git('commit', '-q', '-m', message);
  shas[name] = git('rev-parse', 'HEAD').trim();
}

beforeAll(() => {
  repo = mkdtempSync(join(tmpdir(), 'velmaris-patches-'));
  git('init', '-q', '-b', 'main');
  git('config', 'core.quotepath', 'true');
  write('a.txt', lines(20));
  write('run.sh', 'echo hi\n');
  write('logo.bin', Buffer.from([0, 1, 2, 3, 255, 254, 0, 7]));
  commit('base', 'はじまり');
  write('a.txt', lines(20).replace('line 5\n', 'line 5 changed\n'));
  write('new.txt', 'fresh\n');
  commit('first', '最初の変更\n\n本文の一行目\n本文の二行目');
  write('b.txt', 'another\nfile\n');
  commit('second', 'Second change');
  write('a.txt', lines(20).replace('line 5\n', 'line 5 changed\n').replace('line 18\n', ''));
  commit('third', 'Third change');
});

afterAll(() => {
  if (repo) rmSync(repo, { recursive: true, force: true });
});

const summary = (model: PatchModel) =>
  model.files.map((f) => ({ path: f.displayPath, status: f.status, added: f.added, removed: f.removed, mail: f.mail ?? null }));

describe('patch files as git writes them', () => {
  it('one git format-patch mail: headers, message, stat block and signature are not read as diff', () => {
    const text = git('format-patch', '-1', '--stdout', shas.first);
    expect(text).toMatch(/^-- $/m); // the version trailer the parser stumbled over
    const model = parsePatchModel(text);
    expect(model.parseError).toBeUndefined();
    expect(summary(model)).toEqual([
      { path: 'a.txt', status: 'modified', added: 1, removed: 1, mail: 0 },
      { path: 'new.txt', status: 'added', added: 1, removed: 0, mail: 0 },
    ]);
    expect(model.mails).toEqual([
      { subject: '[PATCH] 最初の変更', author: '山田 太郎', date: expect.stringContaining('2026'), message: '本文の一行目\n本文の二行目', firstFile: 0, fileCount: 2 },
    ]);
    const rows = model.files[0].diff.lines.filter((l) => l.type !== 'equal');
    expect(rows).toMatchObject([{ type: 'modified', leftLineNo: 5, rightLineNo: 5, leftContent: 'line 5', rightContent: 'line 5 changed' }]);
  });

  it('an mbox of several patches: one file group per mail, with its subject and author', () => {
    const text = git('format-patch', '--stdout', `${shas.base}..${shas.third}`);
    const model = parsePatchModel(text);
    expect(model.parseError).toBeUndefined();
    expect(model.mails?.map((m) => [m.subject, m.author, m.firstFile, m.fileCount])).toEqual([
      ['[PATCH 1/3] 最初の変更', '山田 太郎', 0, 2],
      ['[PATCH 2/3] Second change', '山田 太郎', 2, 1],
      ['[PATCH 3/3] Third change', '山田 太郎', 3, 1],
    ]);
    expect(summary(model).map((f) => [f.path, f.mail])).toEqual([
      ['a.txt', 0],
      ['new.txt', 0],
      ['b.txt', 1],
      ['a.txt', 2],
    ]);
    expect(model.files.map((f) => f.id)).toEqual(['0:a.txt→a.txt', '1:→new.txt', '2:→b.txt', '3:a.txt→a.txt']);
    expect(model.totals).toEqual({ files: 4, added: 4, removed: 2 });
  });

  it('a series with its cover letter: the letter holds no files and the patches keep theirs', () => {
    const model = parsePatchModel(git('format-patch', '--cover-letter', '--stdout', `${shas.base}..${shas.third}`));
    expect(model.parseError).toBeUndefined();
    expect(model.mails?.map((m) => [m.subject, m.fileCount])).toEqual([
      ['[PATCH 0/3] *** SUBJECT HERE ***', 0],
      ['[PATCH 1/3] 最初の変更', 2],
      ['[PATCH 2/3] Second change', 1],
      ['[PATCH 3/3] Third change', 1],
    ]);
    expect(model.files.map((f) => f.mail)).toEqual([1, 1, 2, 3]);
  });

  it('git diff --binary: the literal block is a binary file and the text file after it still reads', () => {
    write('logo.bin', Buffer.from([9, 9, 9, 0, 255, 1, 2, 3, 4, 5]));
    write('run.sh', 'echo hi\necho there\n');
    try {
      const text = git('diff', '--binary');
      expect(text).toContain('GIT binary patch');
      const model = parsePatchModel(text);
      expect(model.parseError).toBeUndefined();
      expect(model.files.map((f) => [f.displayPath, f.status, f.isBinary, f.diff.lines.length])).toEqual([
        ['logo.bin', 'binary', true, 0],
        ['run.sh', 'modified', false, 2],
      ]);
    } finally {
      git('checkout', '-q', '--', '.');
    }
  });

  it('renames and copies with their similarity, and a mode change', () => {
    git('mv', 'b.txt', 'c.txt');
    write('copy.txt', lines(20));
    write('a.txt', lines(20));
    chmodSync(join(repo, 'run.sh'), 0o755);
    git('add', '-A');
    try {
      const text = git('diff', '--cached', '-M', '-C', '--find-copies-harder');
      const model = parsePatchModel(text);
      expect(model.parseError).toBeUndefined();
      const byPath = Object.fromEntries(model.files.map((f) => [f.displayPath, f]));
      expect(byPath['b.txt → c.txt']).toMatchObject({ status: 'renamed', similarity: 100, added: 0, removed: 0 });
      expect(byPath['a.txt → copy.txt']).toMatchObject({ status: 'copied', similarity: expect.any(Number) });
      expect(byPath['a.txt → copy.txt'].similarity).toBeGreaterThan(80);
      expect(byPath['run.sh']).toMatchObject({ status: 'modified', oldMode: '100644', newMode: '100755' });
    } finally {
      git('reset', '-q', '--hard');
    }
  });

  it('a merge shows as a combined diff (diff --cc) with both parents counted and no rows drawn', () => {
    git('checkout', '-q', '-b', 'side', shas.base);
    write('a.txt', lines(20).replace('line 5\n', 'line 5 side\n'));
    commit('side', 'side');
    git('checkout', '-q', 'main');
    try {
      git('merge', '-q', 'side', '-m', 'merge');
    } catch {
      // The two sides changed the same line: resolve by hand, so that the merge has its own lines.
      write('a.txt', lines(20).replace('line 5\n', 'line 5 both\n').replace('line 18\n', ''));
      git('add', 'a.txt');
      git('commit', '-q', '-m', 'merge');
    }
    const text = git('show', '--format=', '--cc', 'HEAD');
    expect(text).toMatch(/^diff --cc a\.txt$/m);
    const model = parsePatchModel(text);
    expect(model.parseError).toBeUndefined();
    expect(model.files.map((f) => [f.displayPath, f.combined, f.diff.lines.length])).toEqual([['a.txt', true, 0]]);
    expect(model.files[0].added).toBeGreaterThan(0);
  });

  it('a plain git diff of the same commit reads as it always did', () => {
    const model = parsePatchModel(git('show', '--format=', '--patch', shas.third));
    expect(model.mails).toBeUndefined();
    expect(summary(model)).toEqual([{ path: 'a.txt', status: 'modified', added: 0, removed: 1, mail: null }]);
  });
});
