import { diffArrays } from 'diff';
import { describe, expect, it } from 'vitest';
import { internStrings } from './arrayDiff';
import { computeLineDiff, computeLineDiffWithinEditBudget, splitAndInternLines, splitLines, whitespaceInsensitiveKey } from './lineDiff';
import { seededRandom } from './testing/arrayDiffPairs';
import { referenceRows } from './testing/referenceLineDiff';
import { diffResultSchema, type DiffLine } from './types';

type Row = [DiffLine['type'], number | null, number | null, string | null, string | null];
const compact = (lines: DiffLine[]): Row[] =>
  lines.map((l) => [l.type, l.leftLineNo, l.rightLineNo, l.leftContent, l.rightContent]);

describe('splitLines', () => {
  it.each([
    ['empty text has no lines', '', [], 'none', false],
    ['one line without a break', 'a', ['a'], 'none', false],
    ['a final LF leaves no empty last line', 'a\n', ['a'], 'lf', true],
    ['two LFs make one empty line', 'a\n\n', ['a', ''], 'lf', true],
    ['CR LF only', 'a\r\nb\r\n', ['a', 'b'], 'crlf', true],
    ['lone CR counts as a break and is reported mixed', 'a\rb\r', ['a', 'b'], 'mixed', true],
    ['LF and CR LF together', 'a\nb\r\nc', ['a', 'b', 'c'], 'mixed', false],
    ['CR then LF apart is one CR LF, LF then CR is two breaks', 'a\n\rb', ['a', '', 'b'], 'mixed', false],
    ['a lone break is one empty line', '\n', [''], 'lf', true],
    ['other separators are not breaks here', 'a\u2028b\u000bc', ['a\u2028b\u000bc'], 'none', false],
  ])('%s', (_why, text, lines, eol, trailing) => {
    expect(splitLines(text)).toEqual({ lines, eol, hasTrailingNewline: trailing });
  });
});

describe('splitLines on random texts', () => {
  it('gives back the text with every break written as LF', () => {
    let seed = 7;
    const random = (n: number): number => {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      // The low bits of this generator repeat quickly; the high ones vary.
      return (seed >>> 16) % n;
    };
    const alphabet = ['a', ' ', '\r', '\n', '\r\n', '\u2028', 'é'];
    for (let round = 0; round < 500; round++) {
      let text = '';
      for (let i = random(10); i > 0; i--) text += alphabet[random(alphabet.length)];
      const { lines, hasTrailingNewline } = splitLines(text);
      expect(lines.join('\n') + (hasTrailingNewline ? '\n' : '')).toBe(text.replace(/\r\n?/g, '\n'));
    }
  });
});

// Splitting and interning in one pass must give what splitting and then interning the strings gives.
describe('splitAndInternLines against splitLines and internStrings', () => {
  const expected = (left: string, right: string) => {
    const l = splitLines(left);
    const r = splitLines(right);
    const ids = internStrings(l.lines, r.lines);
    return { lines: [l.lines, r.lines], eol: [l.eol, r.eol], trailing: [l.hasTrailingNewline, r.hasTrailingNewline], ids: [[...ids.oldIds], [...ids.newIds], ids.distinctOldIds] };
  };
  const actual = (left: string, right: string) => {
    const got = splitAndInternLines(left, right);
    const trailing = (text: string, noNewline: boolean) => text.length > 0 && !noNewline;
    return {
      lines: [got.left.lines, got.right.lines],
      eol: [got.left.eol, got.right.eol],
      trailing: [trailing(left, got.left.noNewlineAtEof), trailing(right, got.right.noNewlineAtEof)],
      ids: [[...got.interned.oldIds], [...got.interned.newIds], got.interned.distinctOldIds],
    };
  };
  // Long enough to be hashed by their ends only, and equal there.
  const sameEnds = (middle: string) => `${'s'.repeat(10)}${middle}${'e'.repeat(10)}`;

  it.each([
    ['both empty', '', ''],
    ['one side empty', 'a\nb', ''],
    ['equal lines with other breaks', 'a\r\nb\r\nc', 'a\nb\rc\n'],
    ['a stretch ending in CR where the right goes on with LF', 'x\ny\rz\n', 'x\ny\r\nz\n'],
    ['a stretch ending in CR LF where the right has CR alone', 'x\r\ny\n', 'x\ry\n'],
    ['repeated lines on both sides', 'a\na\nb\na\n', 'a\nb\nb\na\na'],
    ['lines equal at both ends, different inside', [sameEnds('1'), sameEnds('2'), sameEnds('1')].join('\n'), [sameEnds('2'), sameEnds('3')].join('\n')],
    ['lone surrogates and astral characters', '\ud800x\n\u{1f600}\n\udc00', '\udc00x\n\u{1f600}\n\ud800'],
    ['right side shifted by inserted lines', 'a\nb\nc\nd\n', 'new\na\nb\nnew\nc\nd\n'],
  ])('%s', (_why, left, right) => {
    expect(actual(left, right)).toEqual(expected(left, right));
    expect(actual(right, left)).toEqual(expected(right, left));
  });

  it('agrees on seeded random pairs, edited copies and crafted collisions', () => {
    const random = seededRandom(4242);
    const pieces = ['a', 'b', '', ' ', sameEnds('x'), sameEnds('y'), sameEnds('xy'), 'line'];
    const breaks = ['\n', '\r\n', '\r'];
    const text = (lines: number): string => {
      let out = '';
      for (let i = 0; i < lines; i++) out += pieces[random(pieces.length)] + (i < lines - 1 || random(2) ? breaks[random(3)] : '');
      return out;
    };
    const edited = (source: string): string => {
      const lines = source.split(/(?<=\n)/);
      for (let k = random(4); k > 0; k--) lines.splice(random(lines.length + 1), random(3), text(random(3)));
      return lines.join('');
    };
    for (let round = 0; round < 2000; round++) {
      const left = text(random(40));
      const right = random(3) === 0 ? text(random(40)) : edited(left);
      const got = actual(left, right);
      const want = expected(left, right);
      if (JSON.stringify(got) !== JSON.stringify(want)) expect({ left, right, got }).toEqual({ left, right, got: want });
    }
    // Hundreds of lines alike at both ends: past its allowance of unequal meetings the table hashes whole lines.
    const alike = Array.from({ length: 600 }, (_, i) => sameEnds(String(i).padStart(4, '0'))).join('\n');
    const alikeEdited = alike.replace('0300', 'x300');
    expect(actual(alike, alikeEdited)).toEqual(expected(alike, alikeEdited));
  });
});

describe('whitespaceInsensitiveKey', () => {
  it.each([
    ['a  b', 'a b'],
    [' a b ', 'a b'],
    ['\ta\u3000\u00a0b\ufeff', 'a b'],
    ['\u2000\u200a\u202f\u205f\u1680', ''],
    // Not whitespace in this set: zero-width space and NEL stay part of the key.
    ['a\u200bb\u0085', 'a\u200bb\u0085'],
  ])('%j → %j', (content, key) => {
    expect(whitespaceInsensitiveKey(content)).toBe(key);
  });
});

describe('computeLineDiff', () => {
  it.each<[string, string, string, boolean, Row[]]>([
    ['identical texts give only equal rows', 'a\nb\n', 'a\nb\n', false, [
      ['equal', 1, 1, 'a', 'a'],
      ['equal', 2, 2, 'b', 'b'],
    ]],
    ['2 removed then 3 added pair by position', 'x\na\nb\ny\n', 'x\nc\nd\ne\ny\n', false, [
      ['equal', 1, 1, 'x', 'x'],
      ['modified', 2, 2, 'a', 'c'],
      ['modified', 3, 3, 'b', 'd'],
      ['added', null, 4, null, 'e'],
      ['equal', 4, 5, 'y', 'y'],
    ]],
    ['3 removed then 1 added leaves removed rows', 'a\nb\nc\n', 'z\n', false, [
      ['modified', 1, 1, 'a', 'z'],
      ['removed', 2, null, 'b', null],
      ['removed', 3, null, 'c', null],
    ]],
    ['everything added against an empty text', '', 'a\nb', false, [
      ['added', null, 1, null, 'a'],
      ['added', null, 2, null, 'b'],
    ]],
    ['an equal row shows both contents when whitespace is ignored', 'a  b\n', ' a b \n', true, [
      ['equal', 1, 1, 'a  b', ' a b '],
    ]],
    ['whitespace is compared when not ignored', 'a  b\n', ' a b \n', false, [
      ['modified', 1, 1, 'a  b', ' a b '],
    ]],
    ['whitespace-only text against empty is identical with the option', '   ', '', true, []],
    ['a lone blank line with its break is dropped too', '\t \n', '', true, []],
    ['whitespace-only text against empty without the option', '   ', '', false, [
      ['removed', 1, null, '   ', null],
    ]],
    // Only a single blank line is dropped; two blank lines still count.
    ['two blank lines against empty with the option', ' \n \n', '', true, [
      ['removed', 1, null, ' ', null],
      ['removed', 2, null, ' ', null],
    ]],
    ['blank line against a blank line of other spaces', 'a\n  \nb\n', 'a\n\t\nb\n', true, [
      ['equal', 1, 1, 'a', 'a'],
      ['equal', 2, 2, '  ', '\t'],
      ['equal', 3, 3, 'b', 'b'],
    ]],
    ['line endings alone never make a difference', 'a\r\nb\r\n', 'a\nb\n', false, [
      ['equal', 1, 1, 'a', 'a'],
      ['equal', 2, 2, 'b', 'b'],
    ]],
  ])('%s', (_why, left, right, ignoreWhitespace, rows) => {
    const result = computeLineDiff(left, right, { ignoreWhitespace });
    expect(compact(result.lines)).toEqual(rows);
    expect(diffResultSchema.safeParse(result).success).toBe(true);
  });

  it('counts rows by type', () => {
    const { stats } = computeLineDiff('x\na\nb\ny\nq\n', 'x\nc\nd\ne\ny\n');
    expect(stats).toEqual({ added: 1, removed: 1, modified: 2, unchanged: 2, total: 6 });
  });

  it.each<[string, string, string, [DiffLine['type'], boolean, boolean][], [boolean, boolean]]>([
    ['both sides lack a final break', 'a\nb', 'a\nc', [['equal', false, false], ['modified', true, true]], [true, true]],
    ['only the right lacks it', 'a\nb\n', 'a\nb', [['equal', false, false], ['equal', false, true]], [false, true]],
    ['an empty text lacks nothing', '', 'a', [['added', false, true]], [false, true]],
    ['an equal row may carry the flag of one side only', 'a\nb', 'a\nb\nc\n', [
      ['equal', false, false],
      ['equal', true, false],
      ['added', false, false],
    ], [true, false]],
    ['a dropped blank line leaves the text flag but no row', '  ', 'a', [['added', false, true]], [true, true]],
  ])('no-newline flags: %s', (_why, left, right, rows, flags) => {
    const diff = computeLineDiff(left, right, { ignoreWhitespace: true });
    expect(diff.lines.map((l) => [l.type, l.leftNoNewlineAtEof, l.rightNoNewlineAtEof])).toEqual(rows);
    expect([diff.leftNoNewlineAtEof, diff.rightNoNewlineAtEof]).toEqual(flags);
  });

  it('reports the line-ending kind of each side', () => {
    const diff = computeLineDiff('a\rb\r', 'a\r\nb');
    expect([diff.leftEol, diff.rightEol]).toEqual(['mixed', 'crlf']);
  });

  // Seeded random texts over a tiny alphabet make many ties; the rows must follow
  // jsdiff's own alignment on the keys and rebuild both line lists.
  it('follows jsdiff on random texts and rebuilds both sides', () => {
    let seed = 12345;
    const random = (n: number): number => {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      // The low bits of this generator repeat quickly; the high ones vary.
      return (seed >>> 16) % n;
    };
    const pieces = ['a', 'b', ' a', 'a ', '', 'c'];
    const breaks = ['\n', '\r\n', '\r'];
    const text = (): string => {
      const count = random(12);
      let out = '';
      for (let i = 0; i < count; i++) out += pieces[random(pieces.length)] + (i < count - 1 || random(2) ? breaks[random(3)] : '');
      return out;
    };
    for (let round = 0; round < 400; round++) {
      const left = text();
      const right = text();
      const ignoreWhitespace = random(2) === 1;
      const diff = computeLineDiff(left, right, { ignoreWhitespace });
      const key = (s: string): string => (ignoreWhitespace ? whitespaceInsensitiveKey(s) : s);
      const drop = (lines: string[]): string[] => (ignoreWhitespace && lines.length === 1 && key(lines[0]) === '' ? [] : lines);
      const leftLines = drop(splitLines(left).lines);
      const rightLines = drop(splitLines(right).lines);
      expect(diff.lines.filter((l) => l.leftContent !== null).map((l) => l.leftContent)).toEqual(leftLines);
      expect(diff.lines.filter((l) => l.rightContent !== null).map((l) => l.rightContent)).toEqual(rightLines);
      const components = diffArrays(leftLines, rightLines, { comparator: (a, b) => key(a) === key(b) });
      const equalRows = components.filter((c) => !c.added && !c.removed).reduce((n, c) => n + c.count, 0);
      expect(diff.stats.unchanged).toBe(equalRows);
      for (const line of diff.lines) {
        if (line.type === 'equal') expect(key(line.leftContent!)).toBe(key(line.rightContent!));
        if (line.type === 'modified') expect(key(line.leftContent!)).not.toBe(key(line.rightContent!));
      }
    }
  });
});

describe('computeLineDiffWithinEditBudget', () => {
  const lines = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => `${prefix}${i}`).join('\n');
  const oneChanged = lines('x', 40).replace('x7', 'y7');
  it.each([
    // one modified line is one removal plus one insertion
    ['an edit count under the bound', lines('x', 40), oneChanged, 3, 'same'],
    ['an edit count equal to the bound', lines('x', 40), oneChanged, 2, 'same'],
    ['an edit count above the bound', lines('x', 40), oneChanged, 1, 'null'],
    ['unrelated texts', lines('a', 50), lines('b', 50), 99, 'null'],
    ['ignored whitespace keeps edits within the bound', 'a  b\nc', 'a b\nc', 0, 'same'],
  ])('%s', (_why, left, right, bound, expected) => {
    const options = { ignoreWhitespace: true };
    const bounded = computeLineDiffWithinEditBudget(left, right, options, bound);
    if (expected === 'null') expect(bounded).toBeNull();
    else expect(bounded).toEqual(computeLineDiff(left, right, options));
  });
});

// The rows must be exactly those built on jsdiff's own diffArrays, whatever the shape of the texts.
describe('the default line diff against jsdiff', { timeout: 60_000 }, () => {
  const random = seededRandom(31);
  const pieces = ['a', 'b', ' a', 'a ', '', '\t', 'c', 'x'.repeat(5000), 'line'];
  const breaks = ['\n', '\r\n', '\r'];
  const text = (lines: number): string => {
    let out = '';
    for (let i = 0; i < lines; i++) out += pieces[random(pieces.length)] + (i < lines - 1 || random(2) ? breaks[random(3)] : '');
    return out;
  };
  const numbered = (n: number, from = 0) => Array.from({ length: n }, (_, i) => `line ${i + from}\n`).join('');
  const shapes: Array<[string, () => [string, string]]> = [
    ['random short texts', () => [text(random(15)), text(random(15))]],
    ['one edited from the other', () => {
      const left = text(40);
      const lines = left.split('\n');
      lines[random(lines.length)] = 'edited';
      return [left, lines.join(random(2) ? '\n' : '\r\n')];
    }],
    ['all blank against all blank', () => ['\n'.repeat(random(30)), '\r\n'.repeat(random(30)) + ' '.repeat(random(2))]],
    ['no line in common', () => [numbered(random(60)), numbered(random(60), 1000)]],
    ['identical', () => { const t = text(30); return [t, t]; }],
  ];
  it.each(shapes)('%s, with and without ignored whitespace and under edit bounds', (_name, make) => {
    for (let round = 0; round < 300; round++) {
      const [left, right] = make();
      const ignoreWhitespace = random(2) === 1;
      const rows = computeLineDiff(left, right, { ignoreWhitespace }).lines;
      expect(rows).toEqual(referenceRows(left, right, ignoreWhitespace));
      const bound = random(20);
      expect(computeLineDiffWithinEditBudget(left, right, { ignoreWhitespace }, bound)?.lines ?? null).toEqual(
        referenceRows(left, right, ignoreWhitespace, bound),
      );
    }
  });
});
