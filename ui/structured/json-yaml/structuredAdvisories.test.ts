import { describe, expect, it } from 'vitest';
import { advisoriesFor, structuredSidesFor, structuredStatusText, type SideOutcome } from './structuredAdvisories';

const on = { structuredDiff: true, started: true, hasProfile: false, native: false, leftName: 'a.json', rightName: 'b.json' };
const fine: SideOutcome = { ok: true, error: null, warning: null };
const broken = (error: string): SideOutcome => ({ ok: false, error, warning: null });

describe('when the option applies', () => {
  it.each([
    ['on, started, two JSON files', on, { leftName: 'a.json', rightName: 'b.json' }],
    ['one YAML side is enough', { ...on, leftName: 'a.txt', rightName: 'b.yml' }, { leftName: 'a.txt', rightName: 'b.yml' }],
    ['off', { ...on, structuredDiff: false }, null],
    ['before the comparison is started', { ...on, started: false }, null],
    ['with a profile applied', { ...on, hasProfile: true }, null],
    ['with a large-text side', { ...on, native: true }, null],
    ['neither side JSON nor YAML', { ...on, leftName: 'data.txt', rightName: '' }, null],
  ])('%s', (_why, inputs, expected) => {
    expect(structuredSidesFor(inputs)).toEqual(expected);
  });
});

describe('notices of an outcome', () => {
  const none = { errors: { left: null, right: null }, warning: null };

  it('shows a new side error once, then not again for the same error', () => {
    const first = advisoriesFor(none, { left: broken('Unexpected token }'), right: fine });
    expect(first.notices).toEqual([{ kind: 'warning', title: '左ファイルのパース失敗: 生テキスト比較にフォールバック', description: 'Unexpected token }' }]);
    expect(first.shown.errors).toEqual({ left: 'Unexpected token }', right: null });
    expect(advisoriesFor(first.shown, { left: broken('Unexpected token }'), right: fine }).notices).toEqual([]);
    expect(advisoriesFor(first.shown, { left: broken('other'), right: fine }).notices).toHaveLength(1);
  });

  it('shows the precision warning once per tab, the left side checked first', () => {
    const w = (warning: string): SideOutcome => ({ ok: true, error: null, warning });
    const first = advisoriesFor(none, { left: w('L'), right: w('R') });
    expect(first.notices.map((n) => [n.title, n.description])).toEqual([['構造化 diff の精度に注意', 'L']]);
    expect(advisoriesFor(first.shown, { left: w('L'), right: fine }).notices).toEqual([]);
  });

  it('forgets an error the next outcome no longer has', () => {
    const shown = advisoriesFor(none, { left: broken('x'), right: broken('y') }).shown;
    expect(advisoriesFor(shown, { left: fine, right: fine }).shown.errors).toEqual({ left: null, right: null });
  });
});

describe('status bar', () => {
  it.each([
    [{ left: null, right: null }, null],
    [{ left: 'a', right: null }, 'JSON / YAML として読み取れなかったため、テキストとして比較しています（変更前: a）'],
    [{ left: 'a', right: 'b' }, 'JSON / YAML として読み取れなかったため、テキストとして比較しています（変更前: a）（変更後: b）'],
  ])('%j', (errors, text) => {
    expect(structuredStatusText(errors)).toBe(text);
  });
});
