import { describe, expect, it } from 'vitest';
import {
  countEucJpCharacters,
  countShiftJisCharacters,
  decodeWithDetection,
  detectEncoding,
  encodingBadgeText,
  HEURISTIC_SAMPLE_BYTES,
  type EncodingDetection,
} from './encoding';

const bytes = (...values: number[]) => Uint8Array.from(values);
// 「日本語」 in each encoding.
const NIHONGO_SJIS = [0x93, 0xfa, 0x96, 0x7b, 0x8c, 0xea];
const NIHONGO_EUC = [0xc6, 0xfc, 0xcb, 0xdc, 0xb8, 0xec];
const NIHONGO_UTF8 = [...new TextEncoder().encode('日本語')];

describe('encoding detection', () => {
  const cases: Array<[string, Uint8Array, EncodingDetection]> = [
    ['UTF-8 byte order mark', bytes(0xef, 0xbb, 0xbf, ...NIHONGO_UTF8), { encoding: 'utf-8', source: 'bom' }],
    ['UTF-16 LE byte order mark', bytes(0xff, 0xfe, 0x41, 0x00), { encoding: 'utf-16le', source: 'bom' }],
    ['UTF-16 BE byte order mark', bytes(0xfe, 0xff, 0x00, 0x41), { encoding: 'utf-16be', source: 'bom' }],
    ['no bytes at all', bytes(), { encoding: 'utf-8', source: 'fallback' }],
    ['plain ASCII is valid UTF-8', bytes(0x61, 0x0a), { encoding: 'utf-8', source: 'valid-utf8' }],
    ['Japanese in UTF-8', bytes(...NIHONGO_UTF8), { encoding: 'utf-8', source: 'valid-utf8' }],
    // 0x96 0x7b: a trail byte below A1 is impossible in EUC-JP.
    ['Shift_JIS only', bytes(...NIHONGO_SJIS), { encoding: 'shift_jis', source: 'heuristic' }],
    // Read as Shift_JIS the last byte EC is a lead byte with nothing after it.
    ['EUC-JP only', bytes(...NIHONGO_EUC), { encoding: 'euc-jp', source: 'heuristic' }],
    // B1 B1 is two half-width katakana in Shift_JIS (no multi-byte) and one EUC-JP character: EUC-JP counts more.
    ['both possible, EUC-JP counts more', bytes(0xb1, 0xb1), { encoding: 'euc-jp', source: 'heuristic' }],
    // E0 A1: one character in both grammars, a tie.
    ['both possible with equal counts goes to Shift_JIS', bytes(0xe0, 0xa1), { encoding: 'shift_jis', source: 'heuristic' }],
    ['neither grammar fits', bytes(0x80, 0x80), { encoding: 'utf-8', source: 'fallback' }],
    ['a lead byte at the very end fits neither', bytes(0x61, 0x93), { encoding: 'utf-8', source: 'fallback' }],
  ];
  it.each(cases)('%s', (_reason, input, expected) => {
    expect(detectEncoding(input)).toEqual(expected);
  });

  it('judges only the first 64 KiB, so a bad byte beyond it does not count', () => {
    const head = new Uint8Array(HEURISTIC_SAMPLE_BYTES).fill(0x20);
    head.set(NIHONGO_SJIS, 0);
    const tail = bytes(0x80, 0x80);
    const buffer = new Uint8Array(head.length + tail.length);
    buffer.set(head);
    buffer.set(tail, head.length);
    expect(detectEncoding(buffer)).toEqual({ encoding: 'shift_jis', source: 'heuristic' });
  });

  it('a Shift_JIS character split by the 64 KiB cut does not rule Shift_JIS out', () => {
    const buffer = new Uint8Array(HEURISTIC_SAMPLE_BYTES + 1).fill(0x20);
    buffer.set(NIHONGO_SJIS, 0);
    buffer[HEURISTIC_SAMPLE_BYTES - 1] = 0x93;
    buffer[HEURISTIC_SAMPLE_BYTES] = 0xfa;
    expect(detectEncoding(buffer)).toEqual({ encoding: 'shift_jis', source: 'heuristic' });
  });

  it('counts multi-byte characters per grammar', () => {
    expect(countShiftJisCharacters(bytes(...NIHONGO_SJIS, 0xb1))).toBe(3);
    expect(countEucJpCharacters(bytes(...NIHONGO_EUC, 0x8e, 0xb1, 0x8f, 0xa1, 0xa1))).toBe(5);
    expect(countEucJpCharacters(bytes(0x8e, 0xe0))).toBeNull();
    expect(countShiftJisCharacters(bytes(0x81, 0x7f))).toBeNull();
  });
});

describe('decoding', () => {
  it.each([
    ['Shift_JIS', bytes(...NIHONGO_SJIS)],
    ['EUC-JP', bytes(...NIHONGO_EUC)],
    ['UTF-8 with BOM (the mark is not part of the text)', bytes(0xef, 0xbb, 0xbf, ...NIHONGO_UTF8)],
  ])('%s decodes to the text', (_reason, input) => {
    expect(decodeWithDetection(input).text).toBe('日本語');
  });

  it('replaces invalid sequences instead of failing', () => {
    expect(decodeWithDetection(bytes(0x61, 0x80, 0x80)).text).toBe('a\uFFFD\uFFFD');
  });

  it.each<[EncodingDetection, string]>([
    [{ encoding: 'utf-8', source: 'bom' }, 'UTF-8'],
    [{ encoding: 'utf-8', source: 'valid-utf8' }, 'UTF-8'],
    [{ encoding: 'shift_jis', source: 'heuristic' }, 'Shift_JIS?'],
    [{ encoding: 'utf-8', source: 'fallback' }, 'UTF-8?'],
    [{ encoding: 'euc-jp', source: 'manual' }, 'EUC-JP'],
  ])('badge of %o is %s', (detection, text) => {
    expect(encodingBadgeText(detection)).toBe(text);
  });
});
