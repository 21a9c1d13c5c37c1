// Long texts posted as UTF-8 come back as the very strings that were sent, and as the very lines.
import { describe, expect, it } from 'vitest';
import { splitLines } from './lineDiff';
import { DECODE_SLICE_BYTES, Utf8LineSplitter } from './packedRows';
import { ENCODE_SLICE_CODE_UNITS, fromWireText, isUtf8Pieces, toWireText, toWireTextInSlices, WIRE_TEXT_MIN_CODE_UNITS, type Utf8Pieces } from './wireText';

const long = (head: string, tail = '') => head + 'x'.repeat(WIRE_TEXT_MIN_CODE_UNITS) + tail;
const atSliceEdge = (piece: string, offset: number) => 'a'.repeat(ENCODE_SLICE_CODE_UNITS + offset) + piece + 'a'.repeat(ENCODE_SLICE_CODE_UNITS);

describe('texts posted to and from the worker', () => {
  it.each([
    ['ASCII only', long('{"a":1}\n')],
    ['multi-byte characters', long('項目 名\n', 'ä€\n')],
    ['a surrogate pair', long('😀\n', '𠮷')],
    ['a leading byte-order mark, kept', long('\ufeff{"a":1}\n')],
    ['CR LF and lone CR', long('a\r\nb\rc\n')],
    ['a surrogate pair across the slice edge', atSliceEdge('😀', -1)],
    ['a three-byte character at the slice edge', atSliceEdge('項', -1)],
    ['a surrogate pair just after the slice edge', atSliceEdge('😀', 0)],
  ])('%s: encoded between pauses, decoded to the same string', async (_case, text) => {
    let pauses = 0;
    const wire = await toWireTextInSlices(text, async () => {
      pauses++;
    });
    expect(isUtf8Pieces(wire)).toBe(true);
    expect(pauses).toBe((wire as Utf8Pieces).utf8.length - 1);
    expect(fromWireText(wire) === text).toBe(true);
    expect(fromWireText(toWireText(text)) === text).toBe(true);
  });

  it.each([
    ['a short text', 'a\nb\n'],
    ['an empty text', ''],
    ['a long text with a lone high surrogate', long('a\ud800b')],
    ['a long text with a lone low surrogate at its end', long('a', '\udc00')],
    ['a lone surrogate far into the text', atSliceEdge('\ud83d', 5)],
  ])('%s goes as the string itself', async (_case, text) => {
    expect(await toWireTextInSlices(text, async () => undefined)).toBe(text);
    expect(toWireText(text)).toBe(text);
  });

  it('stops encoding where a pause throws', async () => {
    const stop = new Error('cancelled');
    await expect(toWireTextInSlices(atSliceEdge('b', 0), () => Promise.reject(stop))).rejects.toBe(stop);
  });

  it('refuses bytes that are not UTF-8', () => {
    expect(() => fromWireText({ utf8: [new Uint8Array([0x61, 0xff, 0x62])] })).toThrow();
    expect(() => fromWireText({ utf8: [new Uint8Array([0xe9, 0xa0])] })).toThrow();
  });
});

/** The text's UTF-8 bytes cut at the given byte offsets into pieces of their own. */
function cutAt(text: string, cuts: number[]): Utf8Pieces {
  const bytes = new TextEncoder().encode(text);
  const edges = [0, ...cuts.filter((c) => c > 0 && c < bytes.length), bytes.length];
  return { utf8: edges.slice(1).map((end, i) => bytes.slice(edges[i], end)) };
}

describe('lines of a text that came as UTF-8', () => {
  it.each([
    ['empty', ''],
    ['one line without a break', 'only'],
    ['LF with a trailing break', 'a\nb\n'],
    ['CR LF, lone CR and LF mixed', 'a\r\nb\rc\nd\r\n\r\re'],
    ['breaks only', '\n\r\n\r\n'],
    ['ends with a lone CR', 'a\r'],
    ['multi-byte lines', '項目\r\n😀x\n€\r'],
    ['a byte-order mark on the first line', '\ufeffa\nb'],
  ])('%s: the lines of splitLines, wherever the pieces are cut', (_case, text) => {
    const byteLength = new TextEncoder().encode(text).length;
    const expected = splitLines(text).lines;
    const cuttings = [[], ...Array.from({ length: byteLength }, (_, i) => [i]), Array.from({ length: byteLength }, (_, i) => i)];
    for (const cuts of cuttings) {
      for (const count of [1, 2, Infinity]) {
        const splitter = new Utf8LineSplitter(cutAt(text, cuts));
        while (!splitter.take(count));
        expect(splitter.lines, `cut at ${cuts.join(',')}, ${count} at a time`).toEqual(expected);
      }
    }
  });

  it('splits a piece longer than one decoded slice, a CR LF across the slice edge', () => {
    const text = 'a'.repeat(DECODE_SLICE_BYTES - 1) + '\r\n' + '項'.repeat(1000) + '\n\n' + 'z';
    const splitter = new Utf8LineSplitter(cutAt(text, []));
    let rounds = 0;
    while (!splitter.take(1)) rounds++;
    expect(splitter.lines).toEqual(splitLines(text).lines);
    expect(rounds).toBeGreaterThan(0);
  });

  it('refuses bytes that are not UTF-8', () => {
    expect(() => new Utf8LineSplitter({ utf8: [new Uint8Array([0x61, 0x0a, 0xc3])] }).take(Infinity)).toThrow();
  });
});
