// Rows posted packed come back as the very rows the diff built, whatever the line endings.
import { describe, expect, it } from 'vitest';
import { computeLineDiff } from './lineDiff';
import { packDiffResult, packedRowsTransfer, PACKED_ROWS_MALFORMED_MESSAGE, unpackDiffResult } from './packedRows';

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
