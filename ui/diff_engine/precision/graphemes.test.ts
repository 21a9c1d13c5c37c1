import { describe, expect, it } from 'vitest';
import { graphemeBoundaryAtOrBefore, splitGraphemes } from './graphemes';
import { codePointProperties } from './unicodeProperties';

describe('grapheme clusters', () => {
  it.each([
    ['CR LF is one cluster, a lone CR another (GB3, GB4)', 'a\r\n\rb', ['a', '\r\n', '\r', 'b']],
    ['combining marks stay with their base (GB9)', 'e\u0301\u0323x', ['e\u0301\u0323', 'x']],
    ['a mark after a control starts its own cluster (GB4)', '\n\u0301', ['\n', '\u0301']],
    ['Hangul syllable sequences (GB6–GB8)', '\u1100\u1161\u11a8\uac00\u11a8', ['\u1100\u1161\u11a8', '\uac00\u11a8']],
    ['family emoji joined by ZWJ (GB11)', '👨‍👩‍👧‍👦!', ['👨‍👩‍👧‍👦', '!']],
    ['ZWJ after a letter does not join the next pictograph', 'a\u200d👍', ['a\u200d', '👍']],
    ['marks between pictograph and ZWJ still join (GB11)', '😀\u0301\u200d😀', ['😀\u0301\u200d😀']],
    ['a mark after the ZWJ ends the emoji sequence', '😀\u200d\u0301\u200d😀', ['😀\u200d\u0301\u200d', '😀']],
    ['a skin tone after the ZWJ ends the emoji sequence', '👨\u200d🏽\u200d👨', ['👨\u200d🏽\u200d', '👨']],
    ['a second ZWJ ends the emoji sequence', '😀\u200d\u200d😀', ['😀\u200d\u200d', '😀']],
    ['skin tone modifier and variation selector', '👍🏽❤️', ['👍🏽', '❤️']],
    ['regional indicators pair up (GB12, GB13)', '🇯🇵🇺🇸🇫', ['🇯🇵', '🇺🇸', '🇫']],
    ['keycap sequence', '1\ufe0f\u20e3#\u20e3', ['1\ufe0f\u20e3', '#\u20e3']],
    ['Devanagari conjunct through a virama (GB9c)', '\u0915\u094d\u0937\u093f', ['\u0915\u094d\u0937\u093f']],
    ['conjunct with ZWJ between virama and consonant (GB9c)', '\u0915\u094d\u200d\u0937', ['\u0915\u094d\u200d\u0937']],
    ['no conjunct without a linker', '\u0915\u093c\u0937', ['\u0915\u093c', '\u0937']],
    ['prepend joins the following letter (GB9b)', '\u0600\u0661', ['\u0600\u0661']],
    ['spacing mark joins (GB9a)', '\u0915\u093e', ['\u0915\u093e']],
    ['lone surrogates are clusters of their own', 'a\ud800b\udc00', ['a', '\ud800', 'b', '\udc00']],
    ['full-width forms and dakuten', 'ＡＢ\u304b\u3099', ['Ａ', 'Ｂ', '\u304b\u3099']],
  ])('%s', (_why, text, expected) => {
    expect(splitGraphemes(text)).toEqual(expected);
  });

  it('agrees with an ICU segmenter of the same Unicode version on random mixes', () => {
    // Node's ICU is the oracle here only; the product never uses Intl.Segmenter.
    if (process.versions.unicode !== '17.0') return;
    const segmenter = new Intl.Segmenter('und', { granularity: 'grapheme' });
    const pieces = [
      'a', 'Z', '1', ' ', '\r', '\n', '\t', '\u0301', '\u200d', '\ufe0f', '\u20e3', '👨', '👩', '🏽', '❤', '🇯', '🇵',
      '\u0915', '\u094d', '\u0937', '\u093f', '\u093c', '\u0600', '\u1100', '\u1161', '\u11a8', '\uac00', '\uac01',
      'あ', 'ア', '漢', '\u3099', '\u0e33', '\u0e01', '\u00ad', '\u0000', '\u2028', '\uff21', '\u0d4e', '\u0d15',
      '\u0d4d', '\u1a60', '\u0cf3', '\udb40\udc20',
    ];
    let seed = 12345;
    const next = () => {
      seed = (Math.imul(seed, 1103515245) + 12345) & 0x7fffffff;
      return seed;
    };
    for (let round = 0; round < 3000; round++) {
      let text = '';
      const n = 1 + (next() % 8);
      for (let i = 0; i < n; i++) text += pieces[next() % pieces.length];
      const expected = Array.from(segmenter.segment(text), (s) => s.segment);
      expect(splitGraphemes(text), JSON.stringify(text)).toEqual(expected);
    }
  });

  it('agrees with the ICU segmenter on every pair of property classes and on random code points', () => {
    if (process.versions.unicode !== '17.0') return;
    const segmenter = new Intl.Segmenter('und', { granularity: 'grapheme' });
    // One sample code point per distinct property byte, plus random ones over the whole range.
    const samples = new Map<number, number>();
    for (let cp = 0; cp < 0x110000; cp++) {
      if (cp >= 0xd800 && cp <= 0xdfff) continue;
      const props = codePointProperties(cp);
      if (!samples.has(props)) samples.set(props, cp);
    }
    const reps = [...samples.values()].map((cp) => String.fromCodePoint(cp));
    const check = (text: string) => expect(splitGraphemes(text), JSON.stringify(text)).toEqual(Array.from(segmenter.segment(text), (x) => x.segment));
    for (const a of reps) for (const b of reps) check(a + b);
    let seed = 4242;
    const next = (n: number) => {
      seed = (Math.imul(seed, 1103515245) + 12345) & 0x7fffffff;
      return seed % n;
    };
    const randomCodePoint = () => {
      const cp = next(0x110000);
      return cp >= 0xd800 && cp <= 0xdfff ? 0x41 : cp;
    };
    for (let round = 0; round < 20_000; round++) {
      let text = '';
      for (let k = 1 + next(4); k > 0; k--) text += next(2) === 0 ? reps[next(reps.length)] : String.fromCodePoint(randomCodePoint());
      check(text);
    }
  });

  it.each([
    ['inside a cluster', 'ae\u0301b', 2, 1],
    ['on a boundary', 'ae\u0301b', 3, 3],
    ['past the end', 'ab', 9, 2],
  ])('boundary at or before an offset %s', (_why, text, offset, expected) => {
    expect(graphemeBoundaryAtOrBefore(text, offset)).toBe(expected);
  });
});
