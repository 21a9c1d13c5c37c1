import { describe, expect, it } from 'vitest';
import { characterChangeSpans, matchCharacters } from './characterMatcher';
import { TextMatcherResourceLimitError } from './errors';
import type { TextPrecisionRequest } from './precisionTypes';
import { defaultSettings } from './profiles';
import { createWordBudget, matchWords, wordChangeSpans, WORD_MAX_CHANGES, WORD_MAX_TOKEN_COMPARISONS } from './wordMatcher';

function request(leftText: string, rightText: string, precision: 'word' | 'character' | 'smart'): TextPrecisionRequest {
  return {
    schemaVersion: 1,
    leftText,
    rightText,
    settings: { ...defaultSettings(), precision },
    context: { sessionId: 's', leftArtifactId: 'left', rightArtifactId: 'right', detectedAt: '2026-01-01T00:00:00.000Z' },
  };
}

type Pair = [string | null, string | null];
const texts = (left: string, right: string, spans: ReturnType<typeof wordChangeSpans>): Pair[] =>
  spans.map(([l, r]) => [l ? left.slice(l[0], l[1]) : null, r ? right.slice(r[0], r[1]) : null]);

function limitOf(run: () => unknown): { limit: string; actual: number; maximum: number } {
  try {
    run();
  } catch (error) {
    if (error instanceof TextMatcherResourceLimitError) return { limit: error.limit, actual: error.actual, maximum: error.maximum };
    throw error;
  }
  throw new Error('no limit error');
}

describe('word matcher', () => {
  it.each<[string, string, string, Pair[]]>([
    ['replaced words', 'the quick fox', 'the slow fox', [['quick', 'slow']]],
    ['an inserted line keeps the break outside the change', 'a\nc\n', 'a\nb\nc\n', [[null, 'b\n']]],
    ['symbols of equal count are compared by position', 'a+-b', 'a*/b', [['+-', '*/']]],
    ['two separate positional runs', '(a)[b]', '{a}<b>', [['(', '{'], [')[', '}<'], [']', '>']]],
    ['a changed line break', 'a\r\nb', 'a\nb', [['\r\n', '\n']]],
    // Forward Myers keeps the break and one "-"; the reversed run keeps "+" and "-". Its breaks stay: trimmed,
    // the two spans would no longer describe the difference.
    ['the reversed alignment wins when it keeps more non-break tokens', '+\n--', '\n+-', [[null, '\n'], ['\n-', null]]],
    ['breaks that pair up at different spans are not trimmed', 'x\ny\n', 'y\nz\n', [['x\n', null], [null, '\nz']]],
  ])('%s', (_why, left, right, expected) => {
    expect(texts(left, right, wordChangeSpans(left, right))).toEqual(expected);
  });

  it('reports a long pure insertion as one change without searching for an alignment', () => {
    const inserted = ' x'.repeat(5000);
    expect(wordChangeSpans('a b', `a${inserted} b`)).toEqual([[null, [2, 2 + inserted.length]]]);
  });

  it('returns drafts that name the word strategy and cut summaries at a cluster boundary', () => {
    const long = `${'x'.repeat(16_382)}e\u0301\u0301tail`;
    const [draft] = matchWords(request('a', `a ${long}`, 'word'));
    expect(draft).toMatchObject({ kind: 'added', summary: 'Text added', beforeSummary: null, confidence: 1, locations: { left: [] } });
    expect(draft.details.matcher).toMatchObject({ strategy: 'word', contractVersion: 1, textRangeUnit: 'utf16-code-unit', textRangeEnd: 'exclusive' });
    expect(draft.afterSummary).toBe(` ${'x'.repeat(16_382)}…`);
  });

  it('serves only word precision and checks its budget', () => {
    expect(() => matchWords(request('a', 'b', 'smart'))).toThrow('word matcher cannot serve smart precision');
    expect(() => matchWords(request('a', 'b', 'word'), { ...createWordBudget(), comparisons: -1 })).toThrow('word matcher work budget is invalid');
  });

  it.each([
    [
      'token comparisons while tokenizing (allowance smaller than the token room)',
      () => wordChangeSpans('a b c', 'a b d', { ...createWordBudget(), comparisons: WORD_MAX_TOKEN_COMPARISONS - 3 }),
      { limit: 'wordTokenComparisons', actual: WORD_MAX_TOKEN_COMPARISONS + 1, maximum: WORD_MAX_TOKEN_COMPARISONS },
    ],
    [
      'left lexical tokens',
      () => wordChangeSpans('a b c', 'a', { ...createWordBudget(), leftLexicalTokens: 1_100_000 - 2 }),
      { limit: 'wordLeftLexicalTokens', actual: 1_100_001, maximum: 1_100_000 },
    ],
    [
      'token comparisons inside Myers',
      () => wordChangeSpans('x a b c d e f g', 'y a b c d e f h', { ...createWordBudget(), comparisons: WORD_MAX_TOKEN_COMPARISONS - 16 }),
      { limit: 'wordTokenComparisons', actual: WORD_MAX_TOKEN_COMPARISONS + 1, maximum: WORD_MAX_TOKEN_COMPARISONS },
    ],
    [
      'edit distance',
      () => wordChangeSpans('a b', `c${' x'.repeat(2100)}`),
      { limit: 'editDistance', actual: 4198, maximum: 4096 },
    ],
    [
      'changes',
      () => wordChangeSpans('a b c', 'x b y', { ...createWordBudget(), editSpans: WORD_MAX_CHANGES - 1 }),
      { limit: 'changes', actual: WORD_MAX_CHANGES + 1, maximum: WORD_MAX_CHANGES },
    ],
  ])('raises %s', (_why, run, expected) => {
    expect(limitOf(run)).toEqual(expected);
  });
});

describe('character matcher', () => {
  it.each<[string, string, string, Pair[]]>([
    ['narrows a changed word to its clusters, preferring substitutions', 'recieve it', 'receive it', [['ie', 'ei']]],
    ['keeps a dakuten with its kana', 'かき', 'がき', [['か', 'が']]],
    ['a symbol swap fails the positional proof and becomes one span', 'x ,; y', 'x ;, y', [[',;', ';,']]],
    ['a rotation of symbols is found as one deletion and one insertion', '+-*', '-*+', [['+', null], [null, '+']]],
  ])('%s', (_why, left, right, expected) => {
    expect(texts(left, right, characterChangeSpans(left, right))).toEqual(expected);
  });

  it('drafts name the character strategy and its alignment', () => {
    const [draft] = matchCharacters(request('ab', 'ac', 'character'));
    expect(draft.details.matcher.strategy).toBe('character');
    expect(draft.details.matcher.extensions).toEqual({
      lexicalPolicy: 'deterministic-v1',
      unicodeSegmentation: 'unicode-17.0.0-uax29-r47',
      alignment: 'word-v1-coarse+grapheme-levenshtein-v1',
    });
    expect(() => matchCharacters(request('a', 'b', 'word'))).toThrow('character matcher cannot serve word precision');
  });

  it.each([
    [
      'cells of one alignment',
      () => characterChangeSpans(`${'ab'.repeat(800)}`, `${'ba'.repeat(800)}x`),
      { limit: 'characterAlignmentCells', actual: 1601 * 1602, maximum: 2_000_000 },
    ],
    [
      'cells of the run',
      () => characterChangeSpans('abcd', 'abxy', { usedCells: 8_000_000 - 5 }),
      { limit: 'characterAlignmentTotalCells', actual: 8_000_000 - 5 + 9, maximum: 8_000_000 },
    ],
  ])('raises %s', (_why, run, expected) => {
    expect(limitOf(run)).toEqual(expected);
  });

  it('aligns a long unproven symbol span inside its band instead of the full matrix', () => {
    const body = '+-'.repeat(1200);
    const left = `<${body}>`;
    const right = `>${body}<`;
    const cells = { usedCells: 0 };
    expect(texts(left, right, characterChangeSpans(left, right, cells))).toEqual([['<', '>'], ['>', '<']]);
    expect(cells.usedCells).toBe(2403 * 5);
  });

  it('refuses a symbol span whose band would be too wide', () => {
    expect(limitOf(() => characterChangeSpans(',;'.repeat(1200), ';,'.repeat(1200)))).toEqual({
      limit: 'characterAlignmentCells',
      actual: 2401 * 2401,
      maximum: 2_000_000,
    });
  });
});
