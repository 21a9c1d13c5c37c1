import { describe, expect, it } from 'vitest';
import { buildRowsFromChanges, splitSourceLines } from './rowsFromChanges';

const identity = (text: string) => ({ text, mapStart: Int32Array.from({ length: text.length + 1 }, (_, i) => i) });
const range = (startOffset: number, endOffset: number) => ({ startOffset, endOffset });

describe('rows from changes', () => {
  it.each([
    ['no text', '', [], 'none', false],
    ['one line without a break', 'a', ['a'], 'none', false],
    ['LF only', 'a\nb\n', ['a', 'b'], 'lf', true],
    ['CR LF only', 'a\r\n\r\n', ['a', ''], 'crlf', true],
    ['lone CRs are mixed', 'a\rb', ['a', 'b'], 'mixed', false],
    ['LF and CR LF are mixed', 'a\nb\r\n', ['a', 'b'], 'mixed', true],
  ] as const)('splits %s', (_why, text, contents, eol, trailing) => {
    const split = splitSourceLines(text);
    expect(split.lines.map((l) => text.slice(l.start, l.contentEnd))).toEqual(contents);
    expect(split.eol).toBe(eol);
    expect(split.hasTrailingNewline).toBe(trailing);
  });

  it('types rows by their change marks and splits a range across the lines it covers', () => {
    const left = 'keep\nold one\nold two\n';
    const right = 'keep\nnew\n';
    const rows = buildRowsFromChanges(left, right, identity(left), identity(right), {
      changes: [{ locations: { left: [range(5, 20)], right: [range(5, 8)] } }],
    });
    expect(rows.lines.map((l) => [l.type, l.leftLineNo, l.rightLineNo, l.inlineRanges])).toEqual([
      ['equal', 1, 1, { left: [], right: [] }],
      ['modified', 2, 2, { left: [[0, 7]], right: [[0, 3]] }],
      ['removed', 3, null, { left: [[0, 7]], right: [] }],
    ]);
    expect(rows.stats).toEqual({ added: 0, removed: 1, modified: 1, unchanged: 1, total: 3 });
  });

  it('marks the last line of a side without a final break', () => {
    const rows = buildRowsFromChanges('a\nb', 'a\nb\n', identity('a\nb'), identity('a\nb\n'), { changes: [{ locations: { left: [], right: [range(3, 4)] } }] });
    expect(rows.lines[1]).toMatchObject({ type: 'modified', leftNoNewlineAtEof: true, rightNoNewlineAtEof: false, inlineRanges: { left: [], right: [] } });
    expect([rows.leftNoNewlineAtEof, rows.rightNoNewlineAtEof]).toEqual([true, false]);
  });

  it('aligns lines by content when converted line endings leave no equal key', () => {
    const lines = Array.from({ length: 2100 }, (_, i) => `line ${i}`);
    const left = `${lines.join('\r\n')}\r\n`;
    const right = `${lines.join('\n')}\n`;
    const changes = [{ locations: { left: [range(0, left.length)], right: [range(0, right.length)] } }];
    const rows = buildRowsFromChanges(left, right, identity(left), identity(right), { changes });
    expect(rows.lines).toHaveLength(2100);
    expect(rows.lines.every((row) => row.type === 'modified' && row.leftContent === row.rightContent)).toBe(true);
  });

  it('refuses a line alignment beyond its edit bound with the message shown to the user', () => {
    const left = Array.from({ length: 2100 }, (_, i) => `a${i}\n`).join('');
    const right = Array.from({ length: 2100 }, (_, i) => `b${i}\n`).join('');
    expect(() => buildRowsFromChanges(left, right, identity(left), identity(right), { changes: [] })).toThrow(
      '行の対応付けが上限を超えました。入力を分割してください。',
    );
  });
});
