import { describe, expect, it } from 'vitest';
import { TextMatcherResourceLimitError } from './errors';
import type { TextPrecisionRequest } from './precisionTypes';
import { defaultSettings } from './profiles';
import { alignSmartLines, splitSmartLines } from './smartLineAlignment';
import { matchSmart } from './smartStrategy';

function request(leftText: string, rightText: string, precision: 'smart' | 'word' = 'smart'): TextPrecisionRequest {
  return {
    schemaVersion: 1,
    leftText,
    rightText,
    settings: { ...defaultSettings(), precision },
    context: { sessionId: 's', leftArtifactId: 'left', rightArtifactId: 'right', detectedAt: '2026-01-01T00:00:00.000Z' },
  };
}

function limitOf(run: () => unknown): { limit: string; actual: number; maximum: number } {
  try {
    run();
  } catch (error) {
    if (error instanceof TextMatcherResourceLimitError) return { limit: error.limit, actual: error.actual, maximum: error.maximum };
    throw error;
  }
  throw new Error('no limit error');
}

const lines = (n: number, make: (i: number) => string) => Array.from({ length: n }, (_, i) => `${make(i)}\n`).join('');

/** Operations as readable side texts. */
function described(left: string, right: string) {
  return alignSmartLines(left, right).map((op) => ({
    kind: op.kind,
    left: op.left ? left.slice(op.left.startOffset, op.left.endOffset) : null,
    right: op.right ? right.slice(op.right.startOffset, op.right.endOffset) : null,
    pairing: op.pairing,
    similarityMilli: op.similarityMilli,
  }));
}

describe('smart line splitting', () => {
  it('ends lines at all eight breaks and keeps each break with its line', () => {
    const text = 'a\r\nb\rc\nd\ve\ff\u0085g\u2028h\u2029i';
    expect(splitSmartLines(text).map((l) => l.text)).toEqual(['a\r\n', 'b\r', 'c\n', 'd\v', 'e\f', 'f\u0085', 'g\u2028', 'h\u2029', 'i']);
    expect(splitSmartLines('')).toEqual([]);
    expect(splitSmartLines('x\n').map((l) => [l.content, l.startOffset, l.contentEndOffset, l.endOffset])).toEqual([['x', 0, 1, 2]]);
  });
});

describe('alignSmartLines', () => {
  it('returns nothing for identical texts', () => {
    expect(alignSmartLines('a\nb\n', 'a\nb\n')).toEqual([]);
  });

  it('pairs lines whose content is equal but whose break differs', () => {
    expect(described('a\r\nb', 'a\nb')).toEqual([{ kind: 'paired', left: 'a\r\n', right: 'a\n', pairing: 'exactContent', similarityMilli: 1000 }]);
  });

  it('pairs a lone changed line without any similarity threshold', () => {
    expect(described('k\nabc\nz\n', 'k\nxyz\nz\n')).toEqual([{ kind: 'paired', left: 'abc\n', right: 'xyz\n', pairing: 'singleLine', similarityMilli: null }]);
  });

  it('pairs similar lines, leaves dissimilar ones unmatched, and emits removals before additions', () => {
    const left = 'head\nlet total = price * count;\nold helper line\ntail\n';
    const right = 'head\nbrand new line\nlet total = price * amount;\ntail\n';
    expect(described(left, right)).toEqual([
      { kind: 'added', left: null, right: 'brand new line\n', pairing: 'unmatched', similarityMilli: null },
      { kind: 'paired', left: 'let total = price * count;\n', right: 'let total = price * amount;\n', pairing: 'similarity', similarityMilli: 800 },
      { kind: 'removed', left: 'old helper line\n', right: null, pairing: 'unmatched', similarityMilli: null },
    ]);
  });

  it('breaks similarity ties by line length', () => {
    const left = 'x\nalpha beta\nalpha beta gamma delta\nz\n';
    const right = 'x\nalpha beta gamma delta!\nz\n';
    const ops = described(left, right);
    expect(ops.find((op) => op.kind === 'paired')).toMatchObject({ left: 'alpha beta gamma delta\n' });
  });

  it('merges adjacent removals into one operation', () => {
    expect(described('a\nb\nc\nd\n', 'a\nd\n')).toEqual([{ kind: 'removed', left: 'b\nc\n', right: null, pairing: 'unmatched', similarityMilli: null }]);
  });

  it('partitions a large hunk at the Myers anchors', () => {
    const left = lines(600, (i) => (i % 100 === 50 ? `changed ${i}` : `line ${i}`));
    const right = lines(600, (i) => (i % 100 === 50 ? `edited ${i}` : `line ${i}`)).replace('line 0\n', 'line zero\n');
    const ops = described(left, right);
    expect(ops).toHaveLength(7);
    expect(ops.every((op) => op.kind === 'paired')).toBe(true);
  });

  it('refuses non-string input', () => {
    expect(() => alignSmartLines(1 as unknown as string, '')).toThrow('Smart line alignment input must be a string');
  });

  it.each([
    ['left input code units', () => alignSmartLines('a'.repeat(8_388_609), ''), { limit: 'smartLeftInputCodeUnits', actual: 8_388_609, maximum: 8_388_608 }],
    ['right lines', () => alignSmartLines('', '\n'.repeat(100_001)), { limit: 'smartRightLines', actual: 100_001, maximum: 100_000 }],
    [
      'line count difference, before any alignment',
      () => alignSmartLines(lines(4097, (i) => `l${i}`), ''),
      { limit: 'smartLineEditDistance', actual: 4097, maximum: 4096 },
    ],
    [
      'Myers edit distance',
      () => alignSmartLines('only\n', lines(4097, (i) => `r${i}`)),
      { limit: 'smartLineEditDistance', actual: 4097, maximum: 4096 },
    ],
    [
      'cells of one similarity programme',
      () => alignSmartLines(lines(1000, (i) => `a${i}`), lines(1999, (i) => `b${i}`)),
      { limit: 'smartLineAlignmentCells', actual: 1001 * 2000, maximum: 2_000_000 },
    ],
    [
      'line comparisons of the Myers pass',
      () => alignSmartLines(lines(1500, (i) => `a${i}`), lines(1500, (i) => `b${i}`)),
      { limit: 'smartLineComparisons', actual: 2_000_001, maximum: 2_000_000 },
    ],
    [
      'similarity comparisons',
      () => alignSmartLines(lines(1200, (i) => `a${i} b${i} c${i}`), lines(1200, (i) => `x${i} y${i} z${i}`)),
      { limit: 'smartSimilarityComparisons', actual: 2_000_001, maximum: 2_000_000 },
    ],
    [
      'similarity tokens',
      () => alignSmartLines(`q\n${'a '.repeat(30_000)}\n${'b '.repeat(30_000)}\n`, `q\n${'c '.repeat(30_000)}\n${'d '.repeat(30_000)}\n`),
      { limit: 'smartSimilarityTokens', actual: 100_001, maximum: 100_000 },
    ],
    [
      'line operations after merging',
      () => alignSmartLines(lines(50_001, (i) => `l${i}`), lines(50_001, (i) => `l${i}`).replace(/\n/g, '\r\n')),
      { limit: 'smartLineOperations', actual: 50_001, maximum: 50_000 },
    ],
  ])('raises %s', (_why, run, expected) => {
    expect(limitOf(run)).toEqual(expected);
  });

  it('raises preparation work when earlier similarity comparisons leave too little allowance', () => {
    // A first sub-hunk spends most of the comparisons; the second needs more tokens than are left.
    const first = (p: string) => lines(700, (i) => `${p}${i} ${p}${i}k ${p}${i}m ${p}${i}n`);
    const left = `${first('a')}anchor\n${'u '.repeat(30_000)}\n${'v '.repeat(30_000)}\n`;
    const right = `${first('b')}anchor\n${'w '.repeat(30_000)}\n${'y '.repeat(30_000)}\n`;
    expect(limitOf(() => alignSmartLines(left, right))).toEqual({ limit: 'smartSimilarityPreparationWork', actual: 2_000_001, maximum: 2_000_000 });
  });
});

describe('smart strategy', () => {
  const changes = (left: string, right: string) =>
    matchSmart(request(left, right)).map((d) => ({
      kind: d.kind,
      left: d.locations.left.map((l) => left.slice(l.startOffset, l.endOffset)),
      right: d.locations.right.map((l) => right.slice(l.startOffset, l.endOffset)),
    }));

  it.each([
    ['an appended line takes the new break with it', 'x', 'x\ny', [{ kind: 'added', left: [], right: ['\ny'] }]],
    ['a removed last line gives its break back', 'x\ny', 'x', [{ kind: 'removed', left: ['\ny'], right: [] }]],
    ['a changed line break is reported by the word refinement', 'a\r\nb', 'a\nb', [{ kind: 'modified', left: ['\r\n'], right: ['\n'] }]],
    ['equal breaks are trimmed from changed lines', 'k\nold\nz\n', 'k\nnew\nz\n', [{ kind: 'modified', left: ['old'], right: ['new'] }]],
    ['changed words within a paired line', 'k\nthe quick fox\n', 'k\nthe slow fox\n', [{ kind: 'modified', left: ['quick'], right: ['slow'] }]],
  ])('%s', (_why, left, right, expected) => {
    expect(changes(left, right)).toEqual(expected);
  });

  it('records the line pairing in the draft details and keeps the word strategy name', () => {
    const [draft] = matchSmart(request('k\nthe quick fox\n', 'k\nthe slow fox\n'));
    expect(draft.details.matcher.strategy).toBe('word');
    expect(draft.details.extensions.smart).toEqual({
      lineAlignment: 'line-affix-bounded-myers-jsdiff-9.0.0-partition-weighted-token-length-tie-dp-v1',
      pairing: 'singleLine',
      similarityMilli: null,
    });
  });

  it('serves only smart precision', () => {
    expect(() => matchSmart(request('a', 'b', 'word'))).toThrow('smart matcher cannot serve word precision');
  });
});
