import { describe, expect, it } from 'vitest';
import type { DiffLine } from '../../diff_engine';
import { createTwoFilesPatch } from 'diff';
import { changeKindOfStatus, parsePatchModel, patchParseErrorText, type PatchFileStatus } from './patchModel';

type Row = [DiffLine['type'], number | null, number | null, string | null, string | null];
const rowsOf = (patch: string, file = 0): Row[] =>
  parsePatchModel(patch).files[file].diff.lines.map((l) => [l.type, l.leftLineNo, l.rightLineNo, l.leftContent, l.rightContent]);

const header = (path: string) => `diff --git a/${path} b/${path}\nindex 1111111..2222222 100644\n--- a/${path}\n+++ b/${path}\n`;

describe('rows of a file', () => {
  const cases: { why: string; patch: string; rows: Row[] }[] = [
    {
      why: 'two removed and one added line pair into one modified row and one removed row',
      patch: header('a.txt') + '@@ -1,3 +1,2 @@\n ctx\n-a\n-b\n+c\n',
      rows: [
        ['equal', 1, 1, 'ctx', 'ctx'],
        ['modified', 2, 2, 'a', 'c'],
        ['removed', 3, null, 'b', null],
      ],
    },
    {
      why: 'more added than removed: the rest are added rows, numbered on the right',
      patch: header('a.txt') + '@@ -4,1 +4,3 @@\n-x\n+y\n+z\n+w\n',
      rows: [
        ['modified', 4, 4, 'x', 'y'],
        ['added', null, 5, null, 'z'],
        ['added', null, 6, null, 'w'],
      ],
    },
    {
      why: 'the no-newline marker yields no row',
      patch: header('a.txt') + '@@ -1 +1 @@\n-old\n\\ No newline at end of file\n+new\n\\ No newline at end of file\n',
      rows: [['modified', 1, 1, 'old', 'new']],
    },
    {
      why: 'a context line between runs flushes them; counters run on',
      patch: header('a.txt') + '@@ -10,3 +10,3 @@\n-a\n same\n+b\n end\n',
      rows: [
        ['removed', 10, null, 'a', null],
        ['equal', 11, 10, 'same', 'same'],
        ['added', null, 11, null, 'b'],
        ['equal', 12, 12, 'end', 'end'],
      ],
    },
    {
      why: 'a separator row with the hunk header before every hunk but the first',
      patch: header('a.txt') + '@@ -1,1 +1,1 @@\n-a\n+b\n@@ -20,2 +20,3 @@\n x\n+y\n z\n@@ -30,0 +31,1 @@\n+inserted\n',
      rows: [
        ['modified', 1, 1, 'a', 'b'],
        ['equal', null, null, '@@ -20,2 +20,3 @@', '@@ -20,2 +20,3 @@'],
        ['equal', 20, 20, 'x', 'x'],
        ['added', null, 21, null, 'y'],
        ['equal', 21, 22, 'z', 'z'],
        ['equal', null, null, '@@ -30,0 +31,1 @@', '@@ -30,0 +31,1 @@'],
        ['added', null, 31, null, 'inserted'],
      ],
    },
    {
      why: 'an empty context line and content that itself starts with a marker character',
      patch: header('a.txt') + '@@ -1,3 +1,3 @@\n \n--- not a header\n++++ plus\n  indented\n',
      rows: [
        ['equal', 1, 1, '', ''],
        ['modified', 2, 2, '-- not a header', '+++ plus'],
        ['equal', 3, 3, ' indented', ' indented'],
      ],
    },
    {
      why: 'a patch saved with CRLF line breaks: the CR is not part of any row',
      patch: (header('a.txt') + '@@ -1,3 +1,3 @@\n ctx\n-a\n+b\n \n\\ No newline at end of file\n').replace(/\n/g, '\r\n'),
      rows: [
        ['equal', 1, 1, 'ctx', 'ctx'],
        ['modified', 2, 2, 'a', 'b'],
        ['equal', 3, 3, '', ''],
      ],
    },
  ];
  it.each(cases)('$why', ({ patch, rows }) => {
    expect(rowsOf(patch)).toEqual(rows);
  });

  it('fills the row form of the diff view with fixed end-of-line values', () => {
    const file = parsePatchModel(header('a.txt') + '@@ -1,2 +1,2 @@\n-a\n+b\n c\n@@ -9 +9,2 @@\n x\n+y\n').files[0];
    expect(file.diff).toMatchObject({ leftEol: 'none', rightEol: 'none', leftNoNewlineAtEof: false, rightNoNewlineAtEof: false });
    expect(file.diff.lines.every((l) => !l.leftNoNewlineAtEof && !l.rightNoNewlineAtEof)).toBe(true);
    expect(file.diff.stats).toEqual({ added: 1, removed: 0, modified: 1, unchanged: 3, total: 5 });
  });
});

describe('files of a patch', () => {
  const cases: {
    why: string;
    patch: string;
    files: { displayPath: string; status: PatchFileStatus; oldPath: string; newPath: string; added: number; removed: number; rows: number; isBinary?: boolean }[];
  }[] = [
    {
      why: 'a rename without content change joins both paths and has no rows',
      patch: 'diff --git a/old name.txt b/dir/new name.txt\nsimilarity index 100%\nrename from old name.txt\nrename to dir/new name.txt\n',
      files: [{ displayPath: 'old name.txt → dir/new name.txt', status: 'renamed', oldPath: 'old name.txt', newPath: 'dir/new name.txt', added: 0, removed: 0, rows: 0 }],
    },
    {
      why: 'a rename with a change is still a rename, with its rows',
      patch:
        'diff --git a/a.txt b/b.txt\nsimilarity index 80%\nrename from a.txt\nrename to b.txt\nindex 1..2 100644\n--- a/a.txt\n+++ b/b.txt\n@@ -1 +1 @@\n-x\n+y\n',
      files: [{ displayPath: 'a.txt → b.txt', status: 'renamed', oldPath: 'a.txt', newPath: 'b.txt', added: 1, removed: 1, rows: 1 }],
    },
    {
      why: 'a copy',
      patch: 'diff --git a/a.txt b/c.txt\nsimilarity index 100%\ncopy from a.txt\ncopy to c.txt\n',
      files: [{ displayPath: 'a.txt → c.txt', status: 'copied', oldPath: 'a.txt', newPath: 'c.txt', added: 0, removed: 0, rows: 0 }],
    },
    {
      why: 'a binary file wins over being new',
      patch: 'diff --git a/logo.png b/logo.png\nnew file mode 100644\nindex 0000000..e69de29\nBinary files /dev/null and b/logo.png differ\n',
      files: [{ displayPath: 'logo.png', status: 'binary', oldPath: 'logo.png', newPath: 'logo.png', added: 0, removed: 0, rows: 0, isBinary: true }],
    },
    {
      why: 'a created file: the old side is /dev/null',
      patch: 'diff --git a/new.txt b/new.txt\nnew file mode 100644\nindex 0000000..1111111\n--- /dev/null\n+++ b/new.txt\n@@ -0,0 +1,2 @@\n+1\n+2\n',
      files: [{ displayPath: 'new.txt', status: 'added', oldPath: '', newPath: 'new.txt', added: 2, removed: 0, rows: 2 }],
    },
    {
      why: 'a deleted file',
      patch: 'diff --git a/gone.txt b/gone.txt\ndeleted file mode 100644\nindex 1111111..0000000\n--- a/gone.txt\n+++ /dev/null\n@@ -1 +0,0 @@\n-bye\n',
      files: [{ displayPath: 'gone.txt', status: 'deleted', oldPath: 'gone.txt', newPath: '', added: 0, removed: 1, rows: 1 }],
    },
    {
      why: 'a plain unified diff without git headers, created from /dev/null',
      patch: '--- /dev/null\t2024-01-01 00:00:00\n+++ b/fresh.txt\t2024-01-01 00:00:00\n@@ -0,0 +1 @@\n+hello\n',
      files: [{ displayPath: 'fresh.txt', status: 'added', oldPath: '', newPath: 'fresh.txt', added: 1, removed: 0, rows: 1 }],
    },
    {
      why: 'a mode change only is kept by its paths',
      patch: 'diff --git a/run.sh b/run.sh\nold mode 100644\nnew mode 100755\n',
      files: [{ displayPath: 'run.sh', status: 'modified', oldPath: 'run.sh', newPath: 'run.sh', added: 0, removed: 0, rows: 0 }],
    },
    {
      why: 'a hunk without any file header has no path',
      patch: '@@ -1 +1 @@\n-a\n+b\n',
      files: [{ displayPath: '(不明なファイル)', status: 'modified', oldPath: '', newPath: '', added: 1, removed: 1, rows: 1 }],
    },
    {
      why: 'quoted git paths with octal escapes are decoded',
      patch: 'diff --git "a/\\346\\227\\245\\346\\234\\254.txt" "b/\\346\\227\\245\\346\\234\\254.txt"\n--- "a/\\346\\227\\245\\346\\234\\254.txt"\n+++ "b/\\346\\227\\245\\346\\234\\254.txt"\n@@ -1 +1 @@\n-a\n+b\n',
      files: [{ displayPath: '日本.txt', status: 'modified', oldPath: '日本.txt', newPath: '日本.txt', added: 1, removed: 1, rows: 1 }],
    },
  ];
  it.each(cases)('$why', ({ patch, files }) => {
    const model = parsePatchModel(patch);
    expect(
      model.files.map((f) => ({
        displayPath: f.displayPath,
        status: f.status,
        oldPath: f.oldPath,
        newPath: f.newPath,
        added: f.added,
        removed: f.removed,
        rows: f.diff.lines.length,
        ...(f.isBinary ? { isBinary: true } : {}),
      })),
    ).toEqual(files);
  });

  it('several files: ids, totals and summed stats', () => {
    const patch =
      header('one.txt') +
      '@@ -1,2 +1,2 @@\n-a\n+b\n same\n' +
      'diff --git a/two.txt b/two.txt\nnew file mode 100644\n--- /dev/null\n+++ b/two.txt\n@@ -0,0 +1,3 @@\n+1\n+2\n+3\n' +
      'diff --git a/img.gif b/img.gif\nindex 1..2 100644\nBinary files a/img.gif and b/img.gif differ\n' +
      header('three.txt') +
      '@@ -5,2 +5,1 @@\n-x\n-y\n+z\n';
    const model = parsePatchModel(patch);
    expect(model.files.map((f) => f.id)).toEqual(['0:one.txt→one.txt', '1:→two.txt', '2:img.gif→img.gif', '3:three.txt→three.txt']);
    expect(model.files.map((f) => f.status)).toEqual(['modified', 'added', 'binary', 'modified']);
    expect(model.totals).toEqual({ files: 4, added: 5, removed: 3 });
    expect(model.stats).toEqual({ added: 3, removed: 1, modified: 2, unchanged: 1, total: 7 });
    expect(model.parseError).toBeUndefined();
  });

  it.each([
    ['empty text', ''],
    ['prose only', 'これはパッチではありません\n'],
  ])('no files for %s', (_why, text) => {
    const model = parsePatchModel(text);
    expect(model.files).toEqual([]);
    expect(model.totals).toEqual({ files: 0, added: 0, removed: 0 });
  });

  it('a patch jsdiff refuses gives no files and the reason', () => {
    const model = parsePatchModel(header('a.txt') + '@@ -1,2 +1,2 @@\n-a\n');
    expect(model.files).toEqual([]);
    expect(model.parseError).toMatch(/^Hunk at line 5/);
  });

  it.each([
    ['Hunk at line 5 contained invalid line', 'パッチの 5 行目を読み取れませんでした。'],
    ['Unknown line 12 "xyz"', 'パッチの 12 行目を読み取れませんでした。'],
    ['something else went wrong', 'パッチの形式を読み取れませんでした。'],
  ])('the refusal %j is told as %j', (reason, text) => {
    expect(patchParseErrorText(reason)).toBe(text);
  });

  it.each([
    ['modified', 'modified'],
    ['renamed', 'modified'],
    ['binary', 'modified'],
    ['added', 'added'],
    ['copied', 'added'],
    ['deleted', 'removed'],
  ] as const)('navigation kind of %s is %s', (status, kind) => {
    expect(changeKindOfStatus(status)).toBe(kind);
  });
});

describe('rows against the files a patch was made from', () => {
  // A small deterministic generator, so that a failure can be replayed by its seed.
  function random(seed: number) {
    let state = seed >>> 0 || 1;
    return (n: number) => {
      state ^= state << 13;
      state ^= state >>> 17;
      state ^= state << 5;
      return (state >>> 0) % n;
    };
  }
  const WORDS = ['a', 'b', 'c', '', ' 前', '-x', '+y', '\\z', '@@ -1 +1 @@'];
  function texts(next: (n: number) => number): [string[], string[]] {
    const left = Array.from({ length: next(30) }, () => WORDS[next(WORDS.length)]);
    const right = [...left];
    for (let edits = next(6); edits > 0; edits--) {
      const at = next(right.length + 1);
      if (next(2) === 0 && right.length > 0) right.splice(at, 1 + next(3));
      else right.splice(at, 0, ...Array.from({ length: 1 + next(3) }, () => WORDS[next(WORDS.length)]));
    }
    return [left, right];
  }

  function check(seed: number) {
    const next = random(seed);
    const [left, right] = texts(next);
    const context = [0, 1, 3, 1000][next(4)];
    const patch = createTwoFilesPatch('a/f.txt', 'b/f.txt', left.map((l) => l + '\n').join(''), right.map((l) => l + '\n').join(''), '', '', { context });
    const model = parsePatchModel(patch);
    expect(model.parseError).toBeUndefined();
    const lines = model.files[0]?.diff.lines ?? [];
    const leftNumbers: number[] = [];
    const rightNumbers: number[] = [];
    for (const row of lines) {
      if (row.leftLineNo !== null) {
        expect(row.leftContent).toBe(left[row.leftLineNo - 1]);
        leftNumbers.push(row.leftLineNo);
      }
      if (row.rightLineNo !== null) {
        expect(row.rightContent).toBe(right[row.rightLineNo - 1]);
        rightNumbers.push(row.rightLineNo);
      }
      if (row.type === 'equal' && row.leftLineNo !== null) expect(row.leftContent).toBe(row.rightContent);
    }
    // Each line of either side appears at most once, in order.
    expect(leftNumbers).toEqual([...leftNumbers].sort((x, y) => x - y));
    expect(new Set(leftNumbers).size).toBe(leftNumbers.length);
    expect(rightNumbers).toEqual([...rightNumbers].sort((x, y) => x - y));
    expect(new Set(rightNumbers).size).toBe(rightNumbers.length);
    // Every changed line of the patch is a row.
    const file = model.files[0];
    if (file) {
      expect(file.diff.stats.added + file.diff.stats.modified).toBe(file.added);
      expect(file.diff.stats.removed + file.diff.stats.modified).toBe(file.removed);
      // With all of the file as context, the rows of a changed file are both files whole.
      if (context === 1000 && lines.length > 0) {
        expect(leftNumbers).toEqual(left.map((_, i) => i + 1));
        expect(rightNumbers).toEqual(right.map((_, i) => i + 1));
      }
    }
  }

  it('every numbered row holds that line of its side, for patches of random edits', () => {
    for (let seed = 1; seed <= 400; seed++) {
      try {
        check(seed);
      } catch (error) {
        throw new Error(`seed ${seed}: ${(error as Error).message}`);
      }
    }
  });
});
