import { describe, expect, it } from 'vitest';
import { MAX_DISPLAY_CELL_CHARS } from '../diff-view/displayRows';
import type { NativeRow } from './nativeEngine';
import { toDisplayRow } from './nativeRows';

function row(patch: Partial<NativeRow>): NativeRow {
  return {
    index: 7,
    type: 'modified',
    displayType: 'modified',
    side: null,
    leftLineNo: 3,
    rightLineNo: 4,
    leftContent: 'old',
    rightContent: 'new',
    leftTruncated: false,
    rightTruncated: false,
    leftNoNewlineAtEof: false,
    rightNoNewlineAtEof: true,
    ...patch,
  };
}

describe('backend rows as display rows', () => {
  it('split rows keep both sides and their marks', () => {
    expect(toDisplayRow(row({ rightTruncated: true }), 'split')).toEqual({
      layout: 'split',
      kind: 'modified',
      sourceIndex: 7,
      leftLineNo: 3,
      rightLineNo: 4,
      leftContent: 'old',
      rightContent: 'new',
      rightTruncated: true,
      leftNoNewlineAtEof: false,
      rightNoNewlineAtEof: true,
    });
  });

  it.each([
    ['the removed half of a modified pair', row({ displayType: 'removed', side: 'left' }), { kind: 'removed', sourceKind: 'modified', content: 'old', leftLineNo: 3, rightLineNo: null, noNewlineAtEof: false }],
    ['the added half of a modified pair', row({ displayType: 'added', side: 'right' }), { kind: 'added', sourceKind: 'modified', content: 'new', leftLineNo: null, rightLineNo: 4, noNewlineAtEof: true }],
    ['an equal row carries the left text and both numbers', row({ type: 'equal', displayType: 'equal', side: 'left', rightContent: 'old' }), { kind: 'equal', content: 'old', leftLineNo: 3, rightLineNo: 4 }],
    ['a row cut by the backend on its side', row({ displayType: 'added', side: 'right', rightTruncated: true }), { content: 'new', truncated: true }],
  ])('one column: %s', (_label, input, expected) => {
    expect(toDisplayRow(input, 'unified')).toMatchObject({ layout: 'unified', sourceIndex: 7, ...expected });
  });

  it('cells longer than the display limit are cut and marked, without splitting a surrogate pair', () => {
    const long = 'a'.repeat(MAX_DISPLAY_CELL_CHARS - 1) + '😀' + 'b';
    const shown = toDisplayRow(row({ leftContent: long }), 'split');
    expect(shown).toMatchObject({ leftContent: 'a'.repeat(MAX_DISPLAY_CELL_CHARS - 1), leftTruncated: true });
    expect(shown).not.toHaveProperty('rightTruncated');
  });
});
