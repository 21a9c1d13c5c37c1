import { describe, expect, it } from 'vitest';
import type { DiffLine } from '../../diff_engine';
import { buildDisplayModel, buildDisplayRows } from './displayModel';
import {
  blockAt,
  changeBlocks,
  clipRanges,
  contentSegments,
  findBlock,
  foldedSpan,
  MAX_DISPLAY_CELL_CHARS,
  navigateBlock,
  rowAtLines,
  revealedSpan,
  revealMore,
  rulerMarks,
  selectionText,
  toSplitRow,
  toUnifiedRows,
  truncateCell,
  type DisplayRow,
  type DisplayRowsOptions,
} from './displayRows';
import { linesOf, resultOf } from './testRows';

const base: DisplayRowsOptions = { layout: 'split', changesOnly: false, foldUnchanged: false, foldContext: 3 };

/** One character per display row (as in `linesOf`), '[n]' for a fold hiding n rows. */
function shape(rows: DisplayRow[]): string {
  return rows.map((r) => (r.kind === 'fold' ? `[${r.hiddenCount}]` : { equal: '=', removed: '-', added: '+', modified: '~' }[r.kind])).join('');
}

describe('split and unified rows', () => {
  it('keeps every field of a split row and reports the source index', () => {
    const line: DiffLine = {
      type: 'modified',
      leftLineNo: 4,
      rightLineNo: 5,
      leftContent: 'alpha',
      rightContent: 'alpine',
      leftNoNewlineAtEof: true,
      rightNoNewlineAtEof: false,
      inlineRanges: { left: [[3, 5]], right: [[3, 6]] },
    };
    expect(toSplitRow(line, 7)).toEqual({
      layout: 'split',
      kind: 'modified',
      sourceIndex: 7,
      leftLineNo: 4,
      rightLineNo: 5,
      leftContent: 'alpha',
      rightContent: 'alpine',
      leftNoNewlineAtEof: true,
      rightNoNewlineAtEof: false,
      inlineRanges: { left: [[3, 5]], right: [[3, 6]] },
    });
  });

  it.each([
    ['equal rows appear once, with both line numbers', '=', [['equal', 'left', 1, 1, 'L1']]],
    ['a removed row is a left-only line', '-', [['removed', 'left', 1, null, 'L1']]],
    ['an added row is a right-only line', '+', [['added', 'right', null, 1, 'R1']]],
    [
      'a modified row is its removed line, then its added line',
      '~',
      [
        ['removed', 'left', 1, null, 'L1'],
        ['added', 'right', null, 1, 'R1'],
      ],
    ],
  ] as const)('unified: %s', (_why, pattern, expected) => {
    const rows = toUnifiedRows(linesOf(pattern)[0], 0);
    expect(rows.map((r) => [r.kind, r.side, r.leftLineNo, r.rightLineNo, r.content])).toEqual(expected);
    expect(rows.every((r) => r.sourceKind === linesOf(pattern)[0].type)).toBe(true);
  });

  it('gives each unified half the no-newline flag and the inline ranges of its own side', () => {
    const line: DiffLine = {
      ...linesOf('~')[0],
      leftNoNewlineAtEof: true,
      inlineRanges: { left: [[0, 1]], right: [[1, 2]] },
    };
    const [removed, added] = toUnifiedRows(line, 0);
    expect([removed.noNewlineAtEof, removed.inlineRanges]).toEqual([true, [[0, 1]]]);
    expect([added.noNewlineAtEof, added.inlineRanges]).toEqual([false, [[1, 2]]]);
  });

  it('an equal row whose left side was removed by a projection shows the right text', () => {
    const line: DiffLine = { ...linesOf('=')[0], leftLineNo: null, leftContent: null };
    expect(toUnifiedRows(line, 0)[0]).toMatchObject({ side: 'right', content: 'L1', leftLineNo: null, rightLineNo: 1 });
  });

  it('cuts overlong cells, marks them truncated and clips their ranges', () => {
    const long = 'x'.repeat(MAX_DISPLAY_CELL_CHARS + 10);
    const row = toSplitRow(
      { ...linesOf('~')[0], leftContent: long, inlineRanges: { left: [[MAX_DISPLAY_CELL_CHARS - 2, MAX_DISPLAY_CELL_CHARS + 5]], right: [] } },
      0,
    );
    expect(row.leftContent?.length).toBe(MAX_DISPLAY_CELL_CHARS);
    expect(row.leftTruncated).toBe(true);
    expect(row.rightTruncated).toBeUndefined();
    expect(row.inlineRanges?.left).toEqual([[MAX_DISPLAY_CELL_CHARS - 2, MAX_DISPLAY_CELL_CHARS]]);
  });
});

describe('truncateCell and clipRanges', () => {
  it.each([
    ['short text is kept', 'abc', 5, 'abc', false],
    ['text at the limit is kept', 'abcde', 5, 'abcde', false],
    ['longer text is cut at the limit', 'abcdef', 5, 'abcde', true],
    ['a surrogate pair across the limit is not split', 'abcd😀', 5, 'abcd', true],
  ])('%s', (_why, text, limit, expected, truncated) => {
    expect(truncateCell(text, limit)).toEqual({ text: expected, truncated });
  });

  it('drops ranges beyond the text and clips those crossing its end', () => {
    expect(clipRanges([[0, 2], [3, 9], [10, 12]], 5)).toEqual([[0, 2], [3, 5]]);
  });
});

describe('changes only', () => {
  it.each([
    ['only changed rows remain', 'split', '==~==-+==', '~-+'],
    ['unified rows of a modified row both remain', 'unified', '=~=', '-+'],
    ['no changes leave no rows', 'split', '====', ''],
  ] as const)('%s', (_why, layout, pattern, expected) => {
    expect(shape(buildDisplayRows(resultOf(pattern), { ...base, layout, changesOnly: true }))).toBe(expected);
  });

  it('wins over folding', () => {
    const rows = buildDisplayRows(resultOf('==========~'), { ...base, changesOnly: true, foldUnchanged: true });
    expect(shape(rows)).toBe('~');
  });
});

describe('folding unchanged rows', () => {
  it.each([
    // pattern, context, expected shape
    ['an inner run of exactly 2·context+1 rows stays open', '~=======~', 3, '~=======~'],
    ['an inner run of 2·context+2 rows folds to its two middle rows', '~========~', 3, '~===[2]===~'],
    ['context 0 folds the whole inner run', '~====~', 0, '~[4]~'],
    ['a leading run keeps context only before the change', '======~', 3, '[3]===~'],
    ['a trailing run keeps context only after the change', '~======', 3, '~===[3]'],
    ['a leading run of context+1 rows stays open (one hidden row is not worth a fold)', '====~', 3, '====~'],
    ['a result without changes folds into one row', '=====', 3, '[5]'],
    ['short runs between changes stay open', '~=~==~', 1, '~=~==~'],
    ['adjacent changes are never folded', '~-+~', 3, '~-+~'],
    ['a negative context counts as none', '~====~', -2, '~[4]~'],
  ] as const)('%s', (_why, pattern, foldContext, expected) => {
    expect(shape(buildDisplayRows(resultOf(pattern), { ...base, foldUnchanged: true, foldContext }))).toBe(expected);
  });

  it('names each fold by its first hidden source row and gives the hidden line numbers of both sides', () => {
    const rows = buildDisplayRows(resultOf('~+==========~'), { ...base, foldUnchanged: true, foldContext: 2 });
    const fold = rows.find((r) => r.kind === 'fold');
    // source rows 0 (~), 1 (+), then equal rows 2..11; context 2 hides 4..9
    expect(fold).toEqual({
      kind: 'fold',
      foldId: 4,
      hiddenStart: 4,
      hiddenCount: 6,
      reachesEnd: false,
      leftStartLineNo: 4,
      leftEndLineNo: 9,
      rightStartLineNo: 5,
      rightEndLineNo: 10,
    });
  });

  it('opens the folds the user expanded and only those', () => {
    const result = resultOf('~======~======~');
    const folded = buildDisplayRows(result, { ...base, foldUnchanged: true, foldContext: 1 });
    const ids = folded.flatMap((r) => (r.kind === 'fold' ? [r.foldId] : []));
    expect(ids).toEqual([2, 9]);
    const opened = buildDisplayRows(result, { ...base, foldUnchanged: true, foldContext: 1, foldReveals: new Map([[9, revealMore(undefined, 'all')]]) });
    expect(shape(opened)).toBe('~=[4]=~======~');
  });

  it.each([
    ['revealing the top edge shows rows below the change above', [['top']], '~===' + '='.repeat(20) + '[26]===~'],
    ['revealing the bottom edge shows rows above the change below', [['bottom']], '~===[26]' + '='.repeat(20) + '===~'],
    ['both edges, twice each, leave nothing worth folding', [['top'], ['bottom'], ['top'], ['bottom']], '~' + '='.repeat(52) + '~'],
    ['all opens the fold', [['all']], '~' + '='.repeat(52) + '~'],
  ] as const)('step by step: %s', (_why, steps, expected) => {
    // 52 unchanged rows between two changes, context 3: a fold of 46 rows
    const result = resultOf('~' + '='.repeat(52) + '~');
    let reveal;
    for (const [how] of steps) reveal = revealMore(reveal, how);
    const rows = buildDisplayRows(result, { ...base, foldUnchanged: true, foldContext: 3, foldReveals: new Map([[4, reveal!]]) });
    expect(shape(rows)).toBe(expected);
    // the fold keeps its identity while its hidden rows shrink
    for (const r of rows) if (r.kind === 'fold') expect(r.foldId).toBe(4);
  });

  it.each([
    ['no reveal', undefined, { start: 10, end: 30 }],
    ['some rows from each edge', { top: 3, bottom: 4 }, { start: 13, end: 26 }],
    ['one row left is not folded', { top: 10, bottom: 9 }, null],
    ['more than the fold holds', { top: Infinity, bottom: 0 }, null],
  ])('revealedSpan: %s', (_why, reveal, expected) => {
    expect(revealedSpan(10, 30, reveal)).toEqual(expected);
  });

  it('folds unified rows the same way', () => {
    expect(shape(buildDisplayRows(resultOf('~========~'), { ...base, layout: 'unified', foldUnchanged: true, foldContext: 3 }))).toBe(
      '-+===[2]===-+',
    );
  });

  it.each([
    ['between two changes', 10, 20, true, true, 2, { start: 12, end: 18 }],
    ['before the first change', 0, 10, false, true, 2, { start: 0, end: 8 }],
    ['after the last change', 10, 20, true, false, 2, { start: 12, end: 20 }],
    ['too short to fold', 10, 15, true, true, 2, null],
  ])('foldedSpan %s', (_why, start, end, before, after, context, expected) => {
    expect(foldedSpan(start, end, before, after, context)).toEqual(expected);
  });
});

describe('change blocks and navigation', () => {
  it.each([
    ['consecutive changed rows form one block', 'split', '=~-+==+=', [[1, 4], [6, 7]]],
    ['both unified halves of a modified row are one block', 'unified', '=~=~~', [[1, 3], [4, 8]]],
    ['no changes, no blocks', 'split', '===', []],
  ] as const)('%s', (_why, layout, pattern, expected) => {
    const rows = buildDisplayRows(resultOf(pattern), { ...base, layout });
    expect(changeBlocks(rows).map((b) => [b.startRow, b.endRow])).toEqual(expected);
  });

  it('keeps changes apart in the changes-only view when unchanged rows were hidden between them', () => {
    const rows = buildDisplayRows(resultOf('~-==+~=~'), { ...base, changesOnly: true });
    expect(changeBlocks(rows).map((b) => [b.startRow, b.endRow])).toEqual([[0, 2], [2, 4], [4, 5]]);
  });

  const blocks = [
    { startRow: 5, endRow: 7 },
    { startRow: 20, endRow: 21 },
    { startRow: 40, endRow: 45 },
  ];

  it.each([
    ['row before every block', 0, 'next', 0],
    ['row inside a block goes to the next one', 6, 'next', 1],
    ['row at a block start goes past it', 5, 'next', 1],
    ['no block after the last', 40, 'next', -1],
    ['previous from inside the last block', 42, 'previous', 2],
    ['previous from a block start goes before it', 40, 'previous', 1],
    ['no block before the first', 5, 'previous', -1],
  ] as const)('findBlock: %s', (_why, row, direction, expected) => {
    expect(findBlock(blocks, row, direction)).toBe(expected);
  });

  it.each([
    ['inside the first block', 6, 0],
    ['on the end row (exclusive) of a block', 7, -1],
    ['inside the last block', 44, 2],
    ['after every block', 50, -1],
  ])('blockAt: %s', (_why, row, expected) => {
    expect(blockAt(blocks, row)).toBe(expected);
  });

  it.each([
    ['with nothing current, next is the first block at or below the top of the view', -1, [0, 30], 'next', 0],
    ['a block starting on the top row counts as below', -1, [20, 50], 'next', 1],
    ['a current block in view moves on from itself', 1, [0, 30], 'next', 2],
    ['a current block in view moves back from itself', 1, [0, 30], 'previous', 0],
    ['a current block scrolled out of view is ignored for next', 0, [30, 60], 'next', 2],
    ['a current block scrolled out of view is ignored for previous', 2, [25, 30], 'previous', 1],
    ['nothing after the last', 2, [30, 60], 'next', -1],
  ] as const)('navigateBlock: %s', (_why, current, [start, end], direction, expected) => {
    expect(navigateBlock(blocks, current, { start, end }, direction)).toBe(expected);
  });

  it('has nowhere to go without blocks', () => {
    expect(navigateBlock([], -1, { start: 0, end: 10 }, 'next')).toBe(-1);
  });
});

describe('ruler marks', () => {
  it('merges runs of one kind and reports the two halves of unified modified rows as modified', () => {
    const split = buildDisplayRows(resultOf('=++-~~='), base);
    expect(rulerMarks(split)).toEqual([
      { startRow: 1, endRow: 3, kind: 'added' },
      { startRow: 3, endRow: 4, kind: 'removed' },
      { startRow: 4, endRow: 6, kind: 'modified' },
    ]);
    const unified = buildDisplayRows(resultOf('=~='), { ...base, layout: 'unified' });
    expect(rulerMarks(unified)).toEqual([{ startRow: 1, endRow: 3, kind: 'modified' }]);
  });

});

describe('display model', () => {
  const patterns = ['', '=', '~', '=~-+==+=', '~-==+~=~', '==========~', '~========~=~', '-+~~++--====~====', '=~=~~=====-'];
  const variants: DisplayRowsOptions[] = [
    base,
    { ...base, layout: 'unified' },
    { ...base, changesOnly: true },
    { ...base, layout: 'unified', changesOnly: true },
    { ...base, foldUnchanged: true, foldContext: 1 },
    { ...base, layout: 'unified', foldUnchanged: true, foldContext: 0 },
  ];
  it.each(patterns.flatMap((p) => variants.map((v) => [p, v] as const)))(
    'indexes the same blocks and marks as the row-list helpers (%s, %o)',
    (pattern, options) => {
      const model = buildDisplayModel(resultOf(pattern), options);
      const rows = buildDisplayRows(resultOf(pattern), options);
      expect(model.rowCount).toBe(rows.length);
      expect(model.blocks).toEqual(changeBlocks(rows));
      expect(model.marks).toEqual(rulerMarks(rows));
      rows.forEach((row, i) => expect(model.sourceIndexAt(i)).toBe(row.kind === 'fold' ? row.hiddenStart : row.sourceIndex));
    },
  );

  it('makes a fresh row object on every request and refuses rows outside the list', () => {
    const model = buildDisplayModel(resultOf('=~'), base);
    expect(model.rowAt(1)).not.toBe(model.rowAt(1));
    expect(model.rowAt(1)).toEqual(model.rowAt(1));
    expect(() => model.rowAt(2)).toThrow(RangeError);
  });

  it('marks where the changes-only view left rows out', () => {
    const rows = buildDisplayRows(resultOf('~~==~=~'), { ...base, layout: 'unified', changesOnly: true });
    expect(rows.map((r) => (r.kind !== 'fold' && r.gapBefore ? 'gap' : '-'))).toEqual(['-', '-', '-', '-', 'gap', '-', 'gap', '-']);
  });
});

describe('displayRowOfSource', () => {
  const model = buildDisplayModel(resultOf('=~========~'), { ...base, layout: 'unified', foldUnchanged: true, foldContext: 1 });
  // display: 0 '=' (src 0), 1 '-' (1), 2 '+' (1), 3 '=' (2), 4 fold (3..8), 5 '=' (9), 6 '-' (10), 7 '+' (10)
  it.each([
    ['an equal row', 0, 0],
    ['a modified row maps to its removed half', 1, 1],
    ['a hidden row maps to its fold', 5, 4],
    ['the row after the fold', 9, 5],
    ['the last modified row', 10, 6],
  ])('%s', (_why, source, expected) => {
    expect(model.displayRowOfSource(source)).toBe(expected);
  });

  it('maps to the nearest row when the source row is not shown (changes only)', () => {
    const only = buildDisplayModel(resultOf('=~==~'), { ...base, changesOnly: true });
    expect(only.displayRowOfSource(2)).toBe(1);
    expect(only.displayRowOfSource(0)).toBe(0);
    expect(only.displayRowOfSource(9)).toBe(1);
  });
});

describe('contentSegments', () => {
  it.each([
    ['plain text is one segment', 'abc', [], false, [['abc', false, undefined]]],
    ['an empty line has no segments', '', [], false, []],
    [
      'ranges split the text into highlighted parts',
      'abcdef',
      [[1, 2], [4, 6]],
      false,
      [['a', false, undefined], ['b', true, undefined], ['cd', false, undefined], ['ef', true, undefined]],
    ],
    ['overlapping ranges highlight their union once', 'abcdef', [[1, 4], [2, 5]], false, [['a', false, undefined], ['bcde', true, undefined], ['f', false, undefined]]],
    [
      'whitespace shown: a run of spaces gets one dot per space, each tab an arrow',
      'a  b\t\tc',
      [],
      true,
      [['a', false, undefined], ['  ', false, '··'], ['b', false, undefined], ['\t', false, '→'], ['\t', false, '→'], ['c', false, undefined]],
    ],
    ['an ideographic space is marked as a box', '全\u3000角', [], true, [['全', false, undefined], ['\u3000', false, '□'], ['角', false, undefined]]],
    [
      'whitespace inside a highlight stays highlighted',
      'a b',
      [[0, 3]],
      true,
      [['a', true, undefined], [' ', true, '·'], ['b', true, undefined]],
    ],
  ] as const)('%s', (_why, text, ranges, ws, expected) => {
    const segments = contentSegments(text, ranges as unknown as [number, number][], ws);
    expect(segments.map((s) => [s.text, s.highlighted, s.whitespace])).toEqual(expected);
    expect(segments.map((s) => s.text).join('')).toBe(text);
  });
});

describe('contentSegments with search matches', () => {
  it.each([
    ['a match inside plain text', 'abcdef', [], [[2, 4]], [['ab', false, false], ['cd', false, true], ['ef', false, false]]],
    [
      'a match across a highlight edge keeps both marks',
      'abcdef',
      [[0, 3]],
      [[2, 5]],
      [['ab', true, false], ['c', true, true], ['de', false, true], ['f', false, false]],
    ],
  ] as const)('%s', (_why, text, ranges, found, expected) => {
    const segments = contentSegments(text, ranges as unknown as [number, number][], false, found as unknown as [number, number][]);
    expect(segments.map((s) => [s.text, s.highlighted, s.found ?? false])).toEqual(expected);
  });
});

describe('selectionText', () => {
  // split rows: 0 '=' L1|L1, 1 '-' L2|-, 2 '+' -|R2, 3 '~' L3|R3, 4 fold, 7 '=' ...
  const result = resultOf('=-+~====~');
  result.lines[0].leftContent = result.lines[0].rightContent = '';
  const rows = buildDisplayRows(result, { ...base, foldUnchanged: true, foldContext: 1 });
  const get = (i: number) => rows[i] ?? null;
  it.each([
    ['within one row', 'left', 3, 1, 3, 2, '3'],
    ['across rows, skipping those without a line on the side', 'left', 1, 1, 3, 2, '2\nL3'],
    ['the right side skips removed rows', 'right', 0, 0, 3, 2, '\nR2\nR3'],
    ['an empty line stays an empty line', 'left', 0, 0, 1, 2, '\nL2'],
    ['folds contribute nothing', 'left', 3, 0, 6, 1, 'L3\nL4\nL'],
  ] as const)('%s', (_why, side, sr, so, er, eo, expected) => {
    expect(selectionText(get, side, sr, so, er, eo)).toBe(expected);
  });

  it('takes unified rows whichever side they show', () => {
    const unified = buildDisplayRows(resultOf('~'), { ...base, layout: 'unified' });
    expect(selectionText((i) => unified[i] ?? null, 'unified', 0, 0, 1, 2)).toBe('L1\nR1');
  });
});

describe('finding a place again by line numbers', () => {
  const lines = linesOf('=-=++=~=');
  it.each([
    ['the same left line', [3, null], 2],
    ['a removed row by its left line', [2, null], 1],
    ['a right line of an added row, found where the left side has no line', [null, 3], 3],
    ['a modified row by its left line, past rows without one', [5, 6], 6],
    ['nothing past the end', [99, 99], -1],
  ] as const)('%s', (_why, at, row) => {
    expect(rowAtLines(lines, [...at])).toBe(row);
  });
});
