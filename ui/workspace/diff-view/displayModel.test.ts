// The display model reads the rows' kinds from the worker's arrays when the rows were unpacked
// from them; it must index them exactly as it indexes the row objects.
import { describe, expect, it } from 'vitest';
import { packDiffResult, rowFactsOf, unpackDiffResult, type DiffResult } from '../../diff_engine';
import { buildDisplayModel } from './displayModel';
import type { DisplayRowsOptions } from './displayRows';
import { longestCells } from './displayRows';
import { resultOf } from './testRows';

const pattern = '===~~-+=====' + '='.repeat(20) + '+-~=' + '='.repeat(8) + '--';

function unpacked(result: DiffResult): DiffResult {
  const left = result.lines.filter((row) => row.leftContent !== null).map((row) => row.leftContent).join('\n') + '\n';
  const right = result.lines.filter((row) => row.rightContent !== null).map((row) => row.rightContent).join('\n') + '\n';
  return unpackDiffResult(packDiffResult(result), { leftText: left, rightText: right }) as DiffResult;
}

describe('display model over unpacked rows', () => {
  const fromObjects = resultOf(pattern);
  const fromArrays = unpacked(fromObjects);

  it.each([
    ['split', { layout: 'split', changesOnly: false, foldUnchanged: false, foldContext: 3 }],
    ['unified', { layout: 'unified', changesOnly: false, foldUnchanged: false, foldContext: 3 }],
    ['changes only', { layout: 'split', changesOnly: true, foldUnchanged: false, foldContext: 3 }],
    ['unified, changes only', { layout: 'unified', changesOnly: true, foldUnchanged: false, foldContext: 3 }],
    ['folded', { layout: 'split', changesOnly: false, foldUnchanged: true, foldContext: 2 }],
    ['unified, folded, a fold opened', { layout: 'unified', changesOnly: false, foldUnchanged: true, foldContext: 1, foldReveals: new Map([[13, { top: 2, bottom: 0 }]]) }],
  ] satisfies [string, DisplayRowsOptions][])('%s', (_case, options) => {
    expect(rowFactsOf(fromArrays.lines)).toBeDefined();
    const a = buildDisplayModel(fromObjects, options);
    const b = buildDisplayModel(fromArrays, options);
    expect(b.rowCount).toBe(a.rowCount);
    expect(b.blocks).toEqual(a.blocks);
    expect(b.marks).toEqual(a.marks);
    for (let i = 0; i < a.rowCount; i++) expect(b.rowAt(i)).toEqual(a.rowAt(i));
    for (let i = 0; i < a.rowCount; i++) expect(b.sourceIndexAt(i)).toBe(a.sourceIndexAt(i));
    for (let i = 0; i < fromObjects.lines.length; i++) expect(b.displayRowOfSource(i)).toBe(a.displayRowOfSource(i));
  });

  it.each([
    ['a change on the first and last rows', '+~~=-' + '='.repeat(30) + '~+'],
    ['changes only', '-+~~-'],
    ['no change', '='.repeat(12)],
  ])('skips the unchanged stretches of the plain split view: %s', (_case, rows) => {
    const options: DisplayRowsOptions = { layout: 'split', changesOnly: false, foldUnchanged: false, foldContext: 3 };
    const objects = resultOf(rows);
    const a = buildDisplayModel(objects, options);
    const b = buildDisplayModel(unpacked(objects), options);
    expect([b.rowCount, b.blocks, b.marks]).toEqual([a.rowCount, a.blocks, a.marks]);
  });

  it('finds the longest cells from the facts as from the rows', () => {
    expect(longestCells(fromArrays)).toEqual(longestCells({ lines: [...fromArrays.lines] }));
  });
});
