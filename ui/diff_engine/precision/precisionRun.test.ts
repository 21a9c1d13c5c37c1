import { describe, expect, it } from 'vitest';
import { diffResultSchema } from '../types';
import { canonicalJson } from './canonicalJson';
import { createChangeDraft, type ChangeDraft } from './changeDrafts';
import { CanonicalJsonError, InvalidTextPrecisionStrategyResultError, TextIgnorePatternError, TextPrecisionStrategyUnavailableError } from './errors';
import { sha256HexUtf16BigEndian } from './hashing';
import { createTextPrecisionStrategyRegistry, runTextPrecision } from './precisionRun';
import type { TextPrecisionStrategy } from './precisionTypes';
import { checkProfileForTextRun, runTextPrecisionProfile } from './profileRun';
import { BUILT_IN_PROFILES, defaultSettings, RUNTIME_PROFILES, type Profile, type ProfileSettings } from './profiles';
import { wordStrategy } from './wordMatcher';

const wordProfile = BUILT_IN_PROFILES[1];
const settings = (precision: ProfileSettings['precision'], ignore: Partial<ProfileSettings['ignore']> = {}): ProfileSettings => ({
  ...defaultSettings(),
  precision,
  ignore: { ...defaultSettings().ignore, ...ignore },
});
const fixed = { sessionId: 'profile-run-test', detectedAt: '2026-01-01T00:00:00.000Z' };

describe('profile check for a text run', () => {
  const withSettings = (patch: Partial<ProfileSettings>, base: Profile = wordProfile): unknown => ({ ...base, settings: { ...base.settings, ...patch } });
  it.each([
    ['a valid built-in profile', wordProfile, null],
    ['not a profile', { id: 'p' }, '比較プロファイルの形式が正しくありません。'],
    ['a profile for folders', { ...wordProfile, appliesTo: ['folder'] }, 'テキスト比較用のプロファイルを選択してください。'],
    ['line precision', RUNTIME_PROFILES[0], 'このプロファイルの比較粒度を Smart・単語・文字のいずれかに変更してください。'],
    ['a spreadsheet setting', withSettings({ spreadsheet: { granularity: 'rows' } }), 'このテキスト比較で未対応の設定が含まれています: spreadsheet'],
    ['move detection', withSettings({ detectMoves: true }), 'このテキスト比較で未対応の設定が含まれています: detectMoves'],
    [
      'a path pattern',
      withSettings({ ignore: { ...wordProfile.settings.ignore, patterns: [{ id: 'x', pattern: 'a', flags: '', scope: 'path', enabled: true }] } }),
      'テキスト比較では内容を対象とする無視ルールを指定してください。',
    ],
  ])('%s', (_why, profile, message) => {
    const check = checkProfileForTextRun(profile);
    expect(check.ok ? null : check.message).toBe(message);
  });
});

describe('precision run', () => {
  it('returns rows with inline ranges and evidence that identifies the result', () => {
    const result = runTextPrecisionProfile({ leftText: 'a\nthe quick fox\n', rightText: 'a\nthe slow fox\n', profile: wordProfile, ignoreWhitespace: true });
    expect(result.lines[1]).toMatchObject({ type: 'modified', inlineRanges: { left: [[4, 9]], right: [[4, 8]] } });
    expect(result.stats).toEqual({ added: 0, removed: 0, modified: 1, unchanged: 1, total: 2 });
    expect(result.profileEvidence).toMatchObject({ profileId: 'builtin-text-word', revision: 1, changeCount: 1 });
    const again = runTextPrecisionProfile({ leftText: 'a\nthe quick fox\n', rightText: 'a\nthe slow fox\n', profile: wordProfile, ignoreWhitespace: false });
    // Sessions and times differ between runs; the hashes do not.
    expect(again.profileEvidence).toEqual(result.profileEvidence);
    expect(result.profileEvidence!.resultHash).toMatch(/^[0-9a-f]{64}$/);
    expect(diffResultSchema.safeParse(result).success).toBe(true);
  });

  it('identifies changes by session and position', () => {
    const { result } = runTextPrecision('a b', 'x b y', settings('word'), fixed);
    expect(result.changes.map((c) => c.id)).toEqual([1, 2].map((i) => `text-change:${sha256HexUtf16BigEndian(`velmaris:text-change:profile-run-test:${i}`)}`));
    expect(result.changes[0]).toMatchObject({
      kind: 'modified',
      leftArtifactId: 'left',
      rightArtifactId: 'right',
      detectedAt: fixed.detectedAt,
      review: { state: 'unreviewed', severity: 'informational' },
    });
    expect(result.requestFingerprint).toMatch(/^[0-9a-f]{64}$/);
  });

  it('merges changes that map into one rewritten piece and reports its source span', () => {
    const s: ProfileSettings = {
      ...settings('word'),
      normalizationRules: [{ id: 'd', name: '日付', enabled: true, kind: 'date', inputFormats: ['YYYY/M/D'], outputFormat: 'YYYY-MM-DD', locale: 'ja-JP' }],
    };
    // Projected "2024-01-31" against "2025-01-30": two word changes, both inside one rewritten date.
    const { result, rows } = runTextPrecision('on 2024/1/31 ok', 'on 2025/1/30 ok', s, fixed);
    expect(result.changes).toHaveLength(1);
    expect(result.changes[0]).toMatchObject({
      kind: 'modified',
      summary: 'Text modified',
      beforeSummary: '2024/1/31',
      afterSummary: '2025/1/30',
      locations: { left: [{ kind: 'textRange', startOffset: 3, endOffset: 12 }], right: [{ kind: 'textRange', startOffset: 3, endOffset: 12 }] },
    });
    expect(result.changes[0].details.extensions).toMatchObject({ projection: { mergedDrafts: 2 } });
    expect(rows.lines[0].inlineRanges).toEqual({ left: [[3, 12]], right: [[3, 12]] });
  });

  it('maps a change inside a masked pattern to the source span of the pattern', () => {
    const s = settings('character', { patterns: [{ id: 'ts', pattern: '#\\d+', flags: '', scope: 'content', enabled: true }] });
    const { result } = runTextPrecision('id #12;', 'id x;', s, fixed);
    expect(result.changes.map((c) => [c.beforeSummary, c.afterSummary, c.locations.left[0].startOffset])).toEqual([['#12', 'x', 3]]);
  });

  it('finds no change where only masked text differs', () => {
    const s = settings('smart', { patterns: [{ id: 'ts', pattern: '\\d\\d:\\d\\d', flags: '', scope: 'content', enabled: true }] });
    const { result, rows } = runTextPrecision('at 10:15 ok\n', 'at 11:45 ok\n', s, fixed);
    expect(result.changes).toEqual([]);
    expect(rows.lines).toMatchObject([{ type: 'equal', leftContent: 'at 10:15 ok', rightContent: 'at 11:45 ok' }]);
  });

  it('shows a blank line removed by the projection as an equal row with one side', () => {
    const { rows } = runTextPrecision('a\n\nb\n', 'a\nb\n', settings('word', { ignoreBlankLines: true }), fixed);
    expect(rows.lines.map((l) => [l.type, l.leftLineNo, l.rightLineNo])).toEqual([
      ['equal', 1, 1],
      ['equal', 2, null],
      ['equal', 3, 2],
    ]);
  });

  it('marks a row whose only change is its line break as modified without ranges', () => {
    const { rows } = runTextPrecision('a\r\nb\n', 'a\nb\n', settings('word'), fixed);
    expect(rows.lines[0]).toMatchObject({ type: 'modified', inlineRanges: { left: [], right: [] } });
    expect(rows.leftEol).toBe('mixed');
    expect(rows.rightEol).toBe('lf');
  });

  it.each<[string, (request: { leftText: string; rightText: string }) => unknown]>([
    ['a result that is not a list', () => ({})],
    ['a range outside the text', (r) => [draftAt(r, 0, r.leftText.length + 1)]],
    ['a range that splits a surrogate pair', (r) => [draftAt(r, 0, 1)]],
    ['overlapping changes', (r) => [draftAt(r, 0, 2), draftAt(r, 1, 2)]],
    ['a draft naming another strategy', (r) => [{ ...draftAt(r, 0, 2), details: { ...draftAt(r, 0, 2).details, matcher: { ...draftAt(r, 0, 2).details.matcher, strategy: 'character' } } }]],
    ['a kind that does not match its sides', (r) => [{ ...draftAt(r, 0, 2), kind: 'added' }]],
  ])('refuses %s from a strategy', (_why, compare) => {
    const registry = createTextPrecisionStrategyRegistry([{ id: 'word', componentVersion: 'test', compare: compare as TextPrecisionStrategy['compare'] }]);
    const run = () => runTextPrecision('😀 a', '😁 b', settings('word'), { ...fixed, registry });
    expect(run).toThrow(InvalidTextPrecisionStrategyResultError);
    expect(run).toThrow('text precision strategy returned an invalid result: word');
  });

  it('accepts only registries it built, each strategy once, and refuses unregistered precisions', () => {
    expect(() => createTextPrecisionStrategyRegistry([wordStrategy, wordStrategy])).toThrow('registered twice');
    const fake = { strategies: { word: wordStrategy } };
    expect(() => runTextPrecision('a', 'b', settings('word'), { registry: fake })).toThrow('createTextPrecisionStrategyRegistry');
    const onlyWord = createTextPrecisionStrategyRegistry([wordStrategy]);
    expect(() => runTextPrecision('a', 'b', settings('smart'), { registry: onlyWord })).toThrow(new TextPrecisionStrategyUnavailableError('smart'));
    expect(Object.isFrozen(onlyWord.strategies)).toBe(true);
  });
});

describe('order of a run\'s failures', () => {
  const badPattern = { patterns: [{ id: 'open', pattern: '(', flags: '', scope: 'content' as const, enabled: true }] };
  const onlyWord = createTextPrecisionStrategyRegistry([wordStrategy]);
  it.each<[string, ProfileSettings, Error]>([
    ['a projection failure comes before an unregistered strategy', settings('smart', badPattern), new TextIgnorePatternError('open')],
    ['an unregistered strategy after a projection that succeeds', settings('smart'), new TextPrecisionStrategyUnavailableError('smart')],
    ['line precision is never projected', settings('line', badPattern), new TextPrecisionStrategyUnavailableError('line')],
  ])('%s', (_why, s, expected) => {
    expect(() => runTextPrecision('a', 'b', s, { ...fixed, registry: onlyWord })).toThrow(expected);
  });
});

function draftAt(r: { leftText: string; rightText: string }, start: number, end: number): ChangeDraft {
  return createChangeDraft('word', 'test', r.leftText, r.rightText, [start, end], [start, Math.min(end, r.rightText.length)]);
}

describe('canonical JSON', () => {
  it('sorts keys at every depth, index-like keys as strings too', () => {
    expect(canonicalJson({ b: [{ d: 1, c: 'x' }], a: null })).toBe('{"a":null,"b":[{"c":"x","d":1}]}');
    expect(canonicalJson({ z: { 10: 'a', 2: 'b', x: -0 } })).toBe('{"z":{"10":"a","2":"b","x":0}}');
  });

  it.each<[string, () => unknown, string]>([
    ['a non-finite number', () => ({ a: [1, Number.NaN] }), 'canonical JSON error at $.a[1]: non-finite number'],
    ['a cycle', () => { const o: Record<string, unknown> = {}; o.self = o; return o; }, 'canonical JSON error at $.self: cycle'],
    ['a sparse array', () => [1, , 3], 'canonical JSON error at $[1]: sparse array'],
    ['a symbol key', () => ({ [Symbol('s')]: 1 }), 'canonical JSON error at $: symbol key'],
    ['an accessor', () => Object.defineProperty({}, 'x', { get: () => 1, enumerable: true }), 'canonical JSON error at $.x: accessor property'],
    ['a class instance', () => ({ when: new Date(0) }), 'canonical JSON error at $.when: non-plain object'],
    ['undefined', () => ({ a: undefined }), 'canonical JSON error at $.a: unsupported undefined'],
    ['a fault next to index-like keys', () => ({ 1: 'x', a: [Number.POSITIVE_INFINITY] }), 'canonical JSON error at $.a[0]: non-finite number'],
  ])('refuses %s', (_why, make, message) => {
    const run = () => canonicalJson(make());
    expect(run).toThrow(CanonicalJsonError);
    expect(run).toThrow(message);
  });
});
