import { describe, expect, it } from 'vitest';
import { computeLineDiff } from './index';
import { linePaths, PATH_SLICE_LINES, structuredRowTitles, structuredRowTitlesInSlices } from '../structured/json-yaml/structuredPaths';
import { EQUAL_ROW_CODE, packDiffResult, rowFactsOf, unpackDiffResult } from './packedRows';
import type { DiffResult } from './types';
import { normalizeStructured } from '../structured/json-yaml/structuredNormalize';

// The row paths over a real line diff of two canonical texts: the engine imports the structured
// normaliser, so this check lives on the engine's side of that edge.
describe('row paths of a key-order-free comparison', () => {
  it.each([
    ['JSON', 'json'],
    ['YAML', 'yaml'],
  ] as const)('gives each changed row of a real %s comparison the path its line has in the whole document', (_kind, ext) => {
    // Arrays of objects and of scalars around the changes, so that skipped lines still count their items.
    const doc = (changed: boolean) =>
      JSON.stringify({
        items: Array.from({ length: 30 }, (_, i) => ({ id: i, tags: ['x', 'y'], price: changed && i % 7 === 3 ? i + 0.5 : i, 'odd key': { n: i } })),
        list: Array.from({ length: 20 }, (_, i) => (changed && i === 11 ? -i : i)),
        name: changed ? 'b' : 'a',
      });
    const [left, right] = [normalizeStructured(doc(false), `a.${ext}`), normalizeStructured(doc(true), `b.${ext}`)];
    const result = { ...computeLineDiff(left.normalized, right.normalized), structured: { left: { ok: true }, right: { ok: true } } };
    const titles = structuredRowTitles(result, { left: ext, right: ext })!;
    const [leftPaths, rightPaths] = [linePaths(left.normalized, ext), linePaths(right.normalized, ext)];
    const changedRows = result.lines.filter((row) => row.type !== 'equal');
    expect(changedRows.length).toBeGreaterThan(5);
    for (const row of changedRows) {
      const l = row.leftLineNo !== null ? leftPaths[row.leftLineNo - 1] : undefined;
      const r = row.rightLineNo !== null ? rightPaths[row.rightLineNo - 1] : undefined;
      expect(titles(row)).toBe(l !== undefined && r !== undefined && l !== r ? `パス: 左 ${l} / 右 ${r}` : `パス: ${l ?? r}`);
    }
  });
});

describe('row paths built between pauses', () => {
  it.each([
    ['JSON', 'json'],
    ['YAML', 'yaml'],
  ] as const)('give a long %s comparison unpacked from packed rows the titles built at once', async (_kind, ext) => {
    // Long enough to be read over several slices, with changes before, across and after the slice edges.
    const records = Math.ceil((PATH_SLICE_LINES * 2) / 6);
    const doc = (changed: boolean) =>
      JSON.stringify({ items: Array.from({ length: records }, (_, i) => ({ id: i, tags: ['x'], v: changed && i % 1_999 === 5 ? -i : i, 'odd key': i })) });
    const [left, right] = [normalizeStructured(doc(false), `a.${ext}`), normalizeStructured(doc(true), `b.${ext}`)];
    const structured = { left: { ok: true, error: null, warning: null }, right: { ok: true, error: null, warning: null } };
    const plain: DiffResult = { ...computeLineDiff(left.normalized, right.normalized), structured };
    const texts = { leftText: left.normalized, rightText: right.normalized };
    const unpacked = unpackDiffResult(packDiffResult(plain, texts), texts) as DiffResult;
    const kinds = { left: ext, right: ext };
    let pauses = 0;
    const facts = rowFactsOf(unpacked.lines);
    expect(facts).toBeDefined();
    const sliced = (await structuredRowTitlesInSlices(
      unpacked,
      kinds,
      async () => {
        pauses++;
      },
      { ...facts!, equalCode: EQUAL_ROW_CODE },
    ))!;
    const atOnce = structuredRowTitles(plain, kinds)!;
    expect(pauses).toBeGreaterThan(2);
    const changedRows = plain.lines.filter((row) => row.type !== 'equal');
    expect(changedRows.length).toBeGreaterThan(15);
    expect(changedRows.map(sliced)).toEqual(changedRows.map(atOnce));
    expect(changedRows.map(sliced).every((title) => title?.startsWith('パス: $.items['))).toBe(true);
  }, 60_000);
});
