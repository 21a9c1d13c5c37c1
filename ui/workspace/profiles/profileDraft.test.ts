import { describe, expect, it } from 'vitest';
import { BUILT_IN_PROFILES } from '../../diff_engine';
import { currentChoiceId, patchForChoice, profileChoices } from './profileChoices';
import { draftOf, draftProblems, importCandidates, newPattern, previewOf, regexProblem, REGEX_UNSAFE_MESSAGE } from './profileDraft';

const user = { ...BUILT_IN_PROFILES[1], id: 'profile-1', name: 'mine', origin: 'user' as const, readOnly: false, description: null };

describe('profile choices', () => {
  it('offer the plain diffs, the built-ins and the user text profiles, and switch the plain options off with a profile', () => {
    const notText = { ...user, id: 'profile-2', appliesTo: ['image' as const] };
    const choices = profileChoices([user, notText]);
    expect(choices.map((c) => c.label)).toEqual(['完全一致', '空白を無視', '標準（Smart）', '単語単位', '文字単位', 'mine']);
    expect(patchForChoice(choices[1])).toEqual({ appliedProfile: null, ignoreWhitespace: true, structuredDiff: false });
    expect(patchForChoice(choices[5])).toEqual({ appliedProfile: user, ignoreWhitespace: false, structuredDiff: false });
    expect(currentChoiceId({ appliedProfile: null, ignoreWhitespace: true })).toBe(choices[1].id);
    expect(currentChoiceId({ appliedProfile: user, ignoreWhitespace: false })).toBe('profile-1');
  });
});

describe('profile drafts', () => {
  it.each([
    ['nested unbounded repetition', '(a+)+$', '', REGEX_UNSAFE_MESSAGE],
    ['alternation under repetition', '(a|ab)*', '', REGEX_UNSAFE_MESSAGE],
    ['a back-reference', '(a)\\1', '', REGEX_UNSAFE_MESSAGE],
    ['a syntax error', '(a', '', expect.stringContaining('正規表現として読み取れません')],
    ['a repeated flag', 'a', 'ii', expect.stringContaining('フラグ')],
    ['a plain pattern', '\\d+', 'i', null],
  ])('a regular expression with %s', (_why, pattern, flags, expected) => {
    expect(regexProblem(pattern, flags)).toEqual(expected);
  });

  it('name every problem where it is, and leave the text run check for last', () => {
    const draft = draftOf(user);
    const bad = { ...newPattern([]), pattern: '(a+)+' };
    draft.name = ' ';
    draft.settings.ignore.patterns = [bad, { ...bad }];
    expect(draftProblems(draft, user).map((p) => p.at)).toEqual(['name', 'patterns', `pattern:${bad.id}`, `pattern:${bad.id}`]);
    const lineDraft = draftOf(user);
    lineDraft.settings.precision = 'line';
    expect(draftProblems(lineDraft, user)).toEqual([{ at: 'profile', message: 'このプロファイルの比較粒度を Smart・単語・文字のいずれかに変更してください。' }]);
  });

  it('preview what the rules do to a sample, masks shown', () => {
    const settings = draftOf(user).settings;
    settings.ignore.patterns = [{ ...newPattern([]), pattern: '\\d+' }];
    settings.ignore.whitespace = 'all';
    expect(previewOf('ID: 12 and 345', settings)).toEqual({ ok: true, text: 'ID:▒and▒' });
  });

  it.each([
    ['a store document', '{"schemaVersion":1,"profiles":[{"id":"a"}]}', 1],
    ['a list', '[{"id":"a"},{"id":"b"}]', 2],
    ['one profile', '{"id":"a"}', 1],
  ])('import %s', (_why, text, count) => {
    const parsed = importCandidates(text);
    expect(parsed.ok && parsed.candidates.length).toBe(count);
  });

  it('refuses an import that is not JSON with a message', () => {
    expect(importCandidates('not json')).toMatchObject({ ok: false, message: expect.stringContaining('JSON') });
  });
});
