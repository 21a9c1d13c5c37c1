// Rows posted packed come back as the very rows the diff built, whatever the line endings.
import { describe, expect, it } from 'vitest';
import { computeLineDiff, splitLines } from './lineDiff';
import {
  LineSplitter,
  packDiffResult,
  packedRowsTransfer,
  PACKED_ROWS_MALFORMED_MESSAGE,
  rowFactsOf,
  rowTypeOf,
  UNPACK_SLICE_ROWS,
  unpackDiffResult,
  unpackDiffResultInSlices,
} from './packedRows';
import type { DiffResult } from './types';

describe('packed diff rows', () => {
  it.each([
    ['both sides end with a break', 'a\nb\nc\n', 'a\nB\nc\nd\n'],
    ['the left side ends without one', 'a\nb\nc', 'a\nb\nc\n'],
    ['the right side ends without one, its last line changed', 'x\ny\n', 'x\nz'],
    ['CR LF and lone CR breaks', 'a\r\nb\r\nc\rd\n', 'a\r\nB\r\nc\rd'],
    ['an empty left side', '', 'only\nright\n'],
    ['empty lines around a change', '\n\nmid\n\n', '\n\nMID\n\n\n'],
  ])('%s', (_case, left, right) => {
    const result = computeLineDiff(left, right, { ignoreWhitespace: false });
    const unpacked = unpackDiffResult(packDiffResult(result), { leftText: left, rightText: right });
    // Key order too: reviews and reports hash the rows as written.
    expect(JSON.stringify(unpacked)).toBe(JSON.stringify(result));
  });

  it('rebuilds from the texts it carries rather than the ones the page sent', () => {
    const canonical = { leftText: '{\n  "a": 1\n}\n', rightText: '{\n  "a": 2\n}\n' };
    const result = computeLineDiff(canonical.leftText, canonical.rightText);
    expect(unpackDiffResult(packDiffResult(result, canonical), { leftText: '{"a":1}', rightText: '{"a":2}' })).toEqual(result);
  });

  it('moves its buffers and refuses rows that point past the texts', () => {
    const result = computeLineDiff('a\nb\n', 'a\nc\n');
    const packed = packDiffResult(result);
    expect(packedRowsTransfer(packed)).toHaveLength(3);
    expect(packedRowsTransfer(result)).toEqual([]);
    expect(() => unpackDiffResult(packed, { leftText: 'a\n', rightText: 'a\nc\n' })).toThrow(PACKED_ROWS_MALFORMED_MESSAGE);
    expect(unpackDiffResult(result, { leftText: '', rightText: '' })).toBe(result);
  });
});

describe('packed diff rows unpacked between pauses', () => {
  it.each([
    ['empty', ''],
    ['one line without a break', 'only'],
    ['LF with a trailing break', 'a\nb\n'],
    ['CR LF, lone CR and LF mixed', 'a\r\nb\rc\nd\r\n\r\re'],
    ['a CR LF split over the slice edge', 'x\r\ny\r\nz'],
    ['breaks only', '\n\r\n\r\n'],
    ['ends with a lone CR', 'a\r'],
  ])('a text split a few lines at a time has the lines of splitLines: %s', (_case, text) => {
    for (const count of [1, 2, 3, 1000]) {
      const splitter = new LineSplitter(text);
      let rounds = 0;
      while (!splitter.take(count)) rounds++;
      expect(splitter.lines).toEqual(splitLines(text).lines);
      expect(rounds).toBeLessThanOrEqual(splitter.lines.length);
    }
  });

  // More rows than one slice, a side ending without a break, a long line to be the longest.
  const leftText = Array.from({ length: UNPACK_SLICE_ROWS + 5_000 }, (_, i) => (i === 7 ? 'x'.repeat(300) : `line ${i}`)).join('\n');
  const rightText = leftText.replace('line 50000\n', 'line 50000 changed\n').replace('line 3\n', '') + '\nadded at the end';
  const result = computeLineDiff(leftText, rightText);

  it('gives the rows of the unpacking done at once, pausing between slices, with their facts', async () => {
    let pauses = 0;
    const sliced = (await unpackDiffResultInSlices(packDiffResult(result), { leftText, rightText }, async () => {
      pauses++;
    })) as DiffResult;
    expect(pauses).toBeGreaterThan(0);
    expect(JSON.stringify(sliced)).toBe(JSON.stringify(unpackDiffResult(packDiffResult(result), { leftText, rightText })));
    expect(JSON.stringify(sliced)).toBe(JSON.stringify(result));

    const facts = rowFactsOf(sliced.lines)!;
    expect(Array.from(facts.types, rowTypeOf)).toEqual(result.lines.map((row) => row.type));
    expect([facts.longestLeft, facts.longestRight]).toEqual([300, 300]);
    expect([facts.left, facts.right]).toEqual([splitLines(leftText).lines, splitLines(rightText).lines]);
    // Rows that were not unpacked here have none: a copy of the list could differ from them.
    expect(rowFactsOf(result.lines)).toBeUndefined();
    expect(rowFactsOf([...sliced.lines])).toBeUndefined();
  });

  it('stops where a pause throws, and refuses malformed rows as the unpacking at once does', async () => {
    const stop = new Error('cancelled');
    await expect(unpackDiffResultInSlices(packDiffResult(result), { leftText, rightText }, () => Promise.reject(stop))).rejects.toBe(stop);
    const short = { leftText: 'a\n', rightText };
    await expect(unpackDiffResultInSlices(packDiffResult(result), short, async () => undefined)).rejects.toThrow(PACKED_ROWS_MALFORMED_MESSAGE);
    const plain = computeLineDiff('a\n', 'b\n');
    expect(await unpackDiffResultInSlices(plain, { leftText: 'a\n', rightText: 'b\n' }, async () => undefined)).toBe(plain);
  });
});
