import { describe, expect, it } from 'vitest';
import { TextIgnorePatternError, TextNormalizationRuleError } from './errors';
import { defaultSettings, type NormalizationRule, type ProfileSettings } from './profiles';
import { isBacktrackingSafe } from './regexSafety';
import { mapRangeToSource, projectText } from './textProjection';
import { lowerCaseOf } from './unicodeProperties';

type Ignore = Partial<ProfileSettings['ignore']>;
const settings = (ignore: Ignore = {}, normalizationRules: NormalizationRule[] = []): ProfileSettings => ({
  ...defaultSettings(),
  precision: 'word',
  ignore: { ...defaultSettings().ignore, ...ignore },
  normalizationRules,
});
const pattern = (p: string, flags = '') => ({ id: `p-${p}`, pattern: p, flags, scope: 'content' as const, enabled: true });
const rule = (r: Record<string, unknown>) => ({ id: 'r1', name: 'r', enabled: true, ...r }) as NormalizationRule;

/** The source text a projected range stands for. */
function sourceOf(source: string, s: ProfileSettings, projectedStart: number, projectedEnd: number): string {
  const side = projectText(source, s);
  const [a, b] = mapRangeToSource(side, projectedStart, projectedEnd);
  return source.slice(a, b);
}

describe('text projection', () => {
  it.each([
    ['line endings are unified', 'a\r\nb\rc\n', settings({ ignoreLineEndings: true }), 'a\nb\nc\n'],
    ['blank lines go with their break', 'a\n  \n\t\nb\n \n', settings({ ignoreBlankLines: true }), 'a\nb\n'],
    ['all whitespace removed', 'a  b\t c\u3000d', settings({ whitespace: 'all' }), 'abcd'],
    ['whitespace changes: runs collapse, line-end runs go', ' a  b\t\u00a0c  \nd ', settings({ whitespace: 'changes' }), ' a b c\nd'],
    ['case folded code point by code point', 'ΑΣ Straße İ', settings({ ignoreCase: true }), 'ασ straße i\u0307'],
    ['content patterns masked, overlaps merged', 'id=123 key=45', settings({ patterns: [pattern('\\d+'), pattern('=\\d')] }), 'id\uffff key\uffff'],
    ['a match inside a surrogate pair widens to the pair', 'x\ud83d\ude00y', settings({ patterns: [pattern('\\ude00y')] }), 'x\uffff'],
  ])('%s', (_why, source, s, expected) => {
    expect(projectText(source, s).text).toBe(expected);
  });

  it('folds case by the Unicode 17.0.0 tables, as an engine of that version does code point by code point', () => {
    if (process.versions.unicode !== '17.0') return;
    const mismatches: number[] = [];
    for (let cp = 0; cp < 0x110000; cp++) {
      if (cp >= 0xd800 && cp <= 0xdfff) continue;
      const ch = String.fromCodePoint(cp);
      if (lowerCaseOf(cp) !== ch.toLowerCase()) mismatches.push(cp);
    }
    expect(mismatches).toEqual([]);
  });

  it('applies the steps in order: rules, patterns, line endings, blank lines, whitespace, case', () => {
    const s = settings(
      { ignoreLineEndings: true, ignoreBlankLines: true, whitespace: 'changes', ignoreCase: true, patterns: [pattern('SECRET')] },
      [rule({ kind: 'literalReplace', search: 'Foo', replacement: 'SECRET', matchCase: true })],
    );
    const side = projectText('Foo  Bar\r\n   \r\nfoo\r\n', s);
    expect(side.text).toBe('\uffff bar\nfoo\n');
    expect(side.counts).toEqual({
      sourceLength: 20,
      projectedLength: 10,
      lineEndingsUnified: 3,
      blankLinesRemoved: 1,
      whitespaceRunsChanged: 1,
      caseFoldedCodePoints: 1,
      patternSpansMasked: 1,
      normalizationReplacements: 1,
    });
  });

  it('maps a change inside a masked pattern to the whole source span of the pattern', () => {
    const s = settings({ patterns: [pattern('\\d{4}-\\d{2}-\\d{2}')] });
    const source = 'on 2024-01-31 done';
    const masked = projectText(source, s).text.indexOf('\uffff');
    expect(sourceOf(source, s, masked, masked + 1)).toBe('2024-01-31');
    expect(sourceOf(source, s, masked - 1, masked + 2)).toBe(' 2024-01-31 ');
  });

  it('maps through several steps, and a start at a deletion point past the deleted text', () => {
    const s = settings({ ignoreBlankLines: true, whitespace: 'all', ignoreLineEndings: true });
    const source = 'a b\r\n\r\n c\r\n';
    const side = projectText(source, s);
    expect(side.text).toBe('ab\nc\n');
    // "c" sits at projected 3; in the source it follows the removed blank line and space.
    expect(sourceOf(source, s, 3, 4)).toBe('c');
    // An insertion point where the blank line was removed lands after it.
    expect(mapRangeToSource(side, 3, 3)).toEqual([8, 8]);
    // A range ending at the deletion point stops before the deleted text.
    expect(sourceOf(source, s, 0, 3)).toBe('a b\r\n');
  });

  it('maps a Unicode-normalised cluster to its own source cluster', () => {
    const s = settings({}, [rule({ kind: 'unicode', form: 'NFKC' })]);
    const source = 'ＡＢＣ ｶﾞ x';
    const side = projectText(source, s);
    expect(side.text).toBe('ABC ガ x');
    expect(sourceOf(source, s, 1, 2)).toBe('Ｂ');
    expect(sourceOf(source, s, 4, 5)).toBe('ｶﾞ');
  });

  it('expands regular expression replacements', () => {
    const s = settings({}, [rule({ kind: 'regexReplace', pattern: '(?<k>\\w+)=(\\d+)', flags: 'gy', replacement: '$2:$<k>$$' })]);
    expect(projectText('a=1 b=22', s).text).toBe('1:a$ 22:b$');
  });

  it.each([
    ['YYYY/MM/DD', 'YYYY-MM-DD', 'on 2024/02/29 and 2023/02/29', 'on 2024-02-29 and 2023/02/29'],
    ['D.M.YY', 'YYYY-MM-DD', '5.3.24 and 1.1.69', '2024-03-05 and 1969-01-01'],
    ['MM/DD/YYYY', 'D.M.YYYY', '12/31/1999', '31.12.1999'],
    ['YYYYMMDD', 'YYYY-MM-DD', '20240131 120240131', '2024-01-31 120240131'],
    ['YYYY年M月D日', 'YYYY-MM-DD', '2026年1月9日', '2026-01-09'],
  ])('rewrites dates from %s to %s', (input, output, source, expected) => {
    const s = settings({}, [rule({ kind: 'date', inputFormats: [input], outputFormat: output, locale: 'ja-JP' })]);
    expect(projectText(source, s).text).toBe(expected);
  });

  it.each([
    [['YYYY-MM-DD-YY'], 'date format repeats year: YYYY-MM-DD-YY'],
    [['YYYY-MMM-DD'], 'unsupported date format token "MMM": YYYY-MMM-DD'],
    [['MM-DD'], 'date format needs year, month and day: MM-DD'],
  ])('refuses the date format %s', (inputFormats, reason) => {
    const s = settings({}, [rule({ kind: 'date', inputFormats, outputFormat: 'YYYY-MM-DD', locale: '' })]);
    expect(() => projectText('x', s)).toThrow(new TextNormalizationRuleError('r1', reason));
  });

  it('refuses invalid and catastrophic regular expressions', () => {
    expect(() => projectText('x', settings({}, [rule({ kind: 'regexReplace', pattern: '(', flags: '', replacement: '' })]))).toThrow(
      'normalization rule r1 cannot be applied: invalid regular expression',
    );
    expect(() => projectText('aaaa', settings({ patterns: [pattern('(a+)+$')] }))).toThrow(TextIgnorePatternError);
    expect(() => projectText('aaaa', settings({ patterns: [pattern('(a+)+$')] }))).toThrow('ignore pattern cannot be compiled: p-(a+)+$');
  });

  it.each([
    ['(a+)+b', false],
    ['(a|ab)*c', false],
    ['(\\w+\\s?)*$', false],
    ['(a)\\1', false],
    ['(?:x{2,})+', false],
    ['\\d{4}-\\d{2}', true],
    ['(ab)+', true],
    ['[(+)]+', true],
    ['(a{1,3}){2}', true],
    ['foo|bar', true],
  ])('judges %s backtracking-safe: %s', (p, safe) => {
    expect(isBacktrackingSafe(p)).toBe(safe);
  });

  it.each([
    [
      'normalisation replacements',
      'a'.repeat(1_000_001),
      settings({}, [rule({ kind: 'literalReplace', search: 'a', replacement: 'b', matchCase: true })]),
      'text projection normalizationReplacements limit exceeded: 1000001 > 1000000',
    ],
    ['pattern matches', 'a'.repeat(1_000_001), settings({ patterns: [pattern('a')] }), 'text projection patternMatches limit exceeded: 1000001 > 1000000'],
    [
      'recorded segments, counted across steps',
      `${'a '.repeat(1_000_000)}b c`,
      settings({ whitespace: 'all', patterns: [pattern('a')] }),
      'text projection segments limit exceeded: 2000001 > 2000000',
    ],
  ])('refuses more %s than its limit', (_why, source, s, message) => {
    expect(() => projectText(source, s)).toThrow(message);
  });

  it('refuses a text longer than its limit', () => {
    expect(() => projectText('a'.repeat(8_388_609), settings())).toThrow('text projection sourceCodeUnits limit exceeded: 8388609 > 8388608');
    const grow = settings({}, [rule({ kind: 'literalReplace', search: 'b', replacement: 'a'.repeat(16_384), matchCase: true })]);
    expect(() => projectText('b'.repeat(600), grow)).toThrow('text projection projectedCodeUnits limit exceeded: 9830400 > 8388608');
  });
});

describe('projection offset maps on random inputs', () => {
  it('are monotone and map every projected character to non-empty source text', () => {
    const pieces = ['a', 'B', '1', ' ', '  ', '\t', '\u3000', '\r\n', '\n', '\r', 'İ', 'ＡＢ', 'x1y', 'e\u0301', '😀', '\ud800'];
    const rules: NormalizationRule[] = [
      rule({ id: 'n', kind: 'unicode', form: 'NFKC' }),
      rule({ id: 'l', kind: 'literalReplace', search: 'x1', replacement: '', matchCase: false }),
      rule({ id: 'r', kind: 'regexReplace', pattern: '\\d', flags: '', replacement: '<$&>' }),
    ];
    let seed = 7;
    const next = (n: number) => {
      seed = (Math.imul(seed, 1103515245) + 12345) & 0x7fffffff;
      return seed % n;
    };
    for (let round = 0; round < 400; round++) {
      let source = '';
      for (let i = next(12); i >= 0; i--) source += pieces[next(pieces.length)];
      const s = settings(
        {
          whitespace: (['none', 'changes', 'all'] as const)[next(3)],
          ignoreCase: next(2) === 1,
          ignoreLineEndings: next(2) === 1,
          ignoreBlankLines: next(2) === 1,
          patterns: next(3) === 0 ? [pattern('B\\s*1')] : [],
        },
        rules.filter(() => next(2) === 1),
      );
      const side = projectText(source, s);
      const label = JSON.stringify({ source, ignore: s.ignore, rules: s.normalizationRules.map((r) => r.id) });
      expect(side.mapStart.length, label).toBe(side.text.length + 1);
      for (let t = 0; t < side.text.length; t++) {
        expect(side.mapStart[t + 1], label).toBeGreaterThanOrEqual(side.mapStart[t]);
        expect(side.mapEnd[t + 1], label).toBeGreaterThanOrEqual(side.mapEnd[t]);
        const [a, b] = mapRangeToSource(side, t, t + 1);
        expect(b, label).toBeGreaterThan(a);
      }
      expect(side.mapEnd[side.text.length], label).toBeLessThanOrEqual(source.length);
    }
  });
});
