import { describe, expect, it } from 'vitest';
import { TextTokenizationLimitError } from './errors';
import { tokenizeGraphemes, tokenizeLexical } from './lexicalTokenizer';
import { isLetterOrNumber } from './unicodeProperties';

const kinds = (text: string) => tokenizeLexical(text).map((t) => `${t.kind}:${t.text}`);

describe('lexical tokenizer', () => {
  it.each([
    ['hiragana, katakana and han runs are separate tokens', '漢字とカタカナの文章', ['cjk:漢字', 'cjk:と', 'cjk:カタカナ', 'cjk:の', 'cjk:文章']],
    ['the prolonged sound mark stays with katakana, 々 with han', 'データ人々', ['cjk:データ', 'cjk:人々']],
    ['half-width katakana is katakana', 'ｶﾀｶﾅ漢', ['cjk:ｶﾀｶﾅ', 'cjk:漢']],
    ['Hangul is its own group', '한국어テ', ['cjk:한국어', 'cjk:テ']],
    ['letters, digits and "_" merge; punctuation does not', 'foo_bar1(x)', ['word:foo_bar1', 'other:(', 'word:x', 'other:)']],
    ['full-width letters are words, the ideographic space is whitespace', 'ＡＢＣ\u3000１２', ['word:ＡＢＣ', 'horizontalWhitespace:\u3000', 'word:１２']],
    ['a keycap is other even though it starts with a digit', '1\ufe0f\u20e32', ['other:1\ufe0f\u20e3', 'word:2']],
    ['a combining mark stays in its word', 'cafe\u0301 ok', ['word:cafe\u0301', 'horizontalWhitespace: ', 'word:ok']],
    ['line breaks never merge; CR LF is one token', 'a\r\n\n\u2028b', ['word:a', 'lineBreak:\r\n', 'lineBreak:\n', 'lineBreak:\u2028', 'word:b']],
    ['whitespace runs merge', 'a \t\u00a0b', ['word:a', 'horizontalWhitespace: \t\u00a0', 'word:b']],
    ['each emoji cluster is one other token', '👍🏽👨‍👩‍👧', ['other:👍🏽', 'other:👨‍👩‍👧']],
  ])('%s', (_why, text, expected) => {
    expect(kinds(text)).toEqual(expected);
  });

  it('classes letters and numbers as the Unicode 17.0.0 general categories do', () => {
    if (process.versions.unicode !== '17.0') return;
    const letterOrNumber = /[\p{L}\p{N}]/u;
    const mismatches: number[] = [];
    for (let cp = 0; cp < 0x110000; cp++) {
      if (isLetterOrNumber(cp) !== letterOrNumber.test(String.fromCodePoint(cp))) mismatches.push(cp);
    }
    expect(mismatches).toEqual([]);
  });

  it('reports offsets and cluster counts', () => {
    expect(tokenizeLexical('ab e\u0301')).toEqual([
      { kind: 'word', text: 'ab', startOffset: 0, endOffset: 2, graphemeCount: 2 },
      { kind: 'horizontalWhitespace', text: ' ', startOffset: 2, endOffset: 3, graphemeCount: 1 },
      { kind: 'word', text: 'e\u0301', startOffset: 3, endOffset: 5, graphemeCount: 1 },
    ]);
  });

  it('enforces its limits with named errors', () => {
    const tokens = () => tokenizeLexical('a b c', { maxTokens: 4 });
    expect(tokens).toThrow(TextTokenizationLimitError);
    expect(tokens).toThrow('text tokenization lexicalTokens limit exceeded: 5 > 4');
    expect(() => tokenizeLexical('abcdef', { maxInputCodeUnits: 5 })).toThrow('text tokenization inputCodeUnits limit exceeded: 6 > 5');
    expect(() => tokenizeGraphemes('abc', { maxTokens: 2 })).toThrow('text tokenization graphemeTokens limit exceeded: 3 > 2');
    expect(tokenizeLexical('a b c', { maxTokens: 5 })).toHaveLength(5);
  });

  it.each([0, -1, 1.5, 1_100_001, Number.NaN])('refuses the token cap %s', (value) => {
    expect(() => tokenizeLexical('a', { maxTokens: value })).toThrow('maxTokens must be a positive safe integer no greater than 1100000');
  });
});
