import { describe, expect, it } from 'vitest';
import { compareWorkbooks } from './excelDiff';
import { cellLeaves, cellNodes, navigatorNodes } from './sheetView';

describe('navigator entries of a sheet’s changed cells', () => {
  it('name each changed cell, tell its change, and mark the ones hidden in a merge as not navigable', () => {
    const wide = (fill: (c: number) => string) => Array.from({ length: 28 }, (_, c) => fill(c));
    const left = { name: '売上 2026', rows: [wide(() => ''), wide((c) => (c === 27 ? 'x' : 'a')), wide(() => 'm')], merges: [{ r: 2, c: 0, rs: 1, cs: 2 }] };
    const right = { name: '売上 2026', rows: [wide((c) => (c === 1 ? '新' : '')), wide((c) => (c === 27 ? '' : 'a')), wide((c) => (c < 2 ? 'n' : 'm'))], merges: [{ r: 2, c: 0, rs: 1, cs: 2 }] };
    const sheet = compareWorkbooks({ v: 2, sheets: [left] }, { v: 2, sheets: [right] }).sheets[0];
    const id = 'sheet:%E5%A3%B2%E4%B8%8A%202026:cell:';
    expect(cellNodes(sheet)).toEqual([
      { id: `${id}0:1`, label: 'B1', kind: 'change', status: 'added', detail: '変更前:  → 変更後: 新', navigable: true, location: { type: 'cell', value: '売上 2026!B1' } },
      { id: `${id}1:27`, label: 'AB2', kind: 'change', status: 'removed', detail: '変更前: x → 変更後: ', navigable: true, location: { type: 'cell', value: '売上 2026!AB2' } },
      { id: `${id}2:0`, label: 'A3', kind: 'change', status: 'modified', detail: '変更前: m → 変更後: n', navigable: true, location: { type: 'cell', value: '売上 2026!A3' } },
      {
        id: `${id}2:1`,
        label: 'B3',
        kind: 'change',
        status: 'modified',
        detail: '変更前: m → 変更後: n（結合セル内のため、このセル単独には移動できません）',
        navigable: false,
        location: { type: 'cell', value: '売上 2026!B3' },
      },
    ]);
  });

  it('as leaves are the same entries, each found by its id and nothing else', () => {
    const left = { name: 'A', rows: [['1', '2', '3'], ['4', '5', '6'], ['7', '8', '9']], merges: [] };
    const right = { name: 'A', rows: [['1', 'x', '3'], ['y', '5', '6'], ['7', '8', 'z'], ['', 'w', '']], merges: [] };
    const diff = compareWorkbooks({ v: 2, sheets: [left, { name: 'B', rows: [['b']], merges: [] }] }, { v: 2, sheets: [right, { name: 'B', rows: [['c']], merges: [] }] });
    const sheet = diff.sheets[0];
    const nodes = cellNodes(sheet);
    const leaves = cellLeaves(sheet);
    expect(nodes.length).toBeGreaterThan(3);
    expect(leaves.count).toBe(nodes.length);
    expect(Array.from({ length: leaves.count }, (_, i) => leaves.at(i))).toEqual(nodes);
    nodes.forEach((node, i) => expect(leaves.indexOf(node.id)).toBe(i));
    const unchanged = 'sheet:A:cell:0:0';
    expect(nodes.some((n) => n.id === unchanged)).toBe(false);
    for (const id of [unchanged, 'sheet:A:cell:9:9', 'sheet:A:cell:0:7', 'sheet:B:cell:0:0', 'sheet:A:cell:1', 'sheet:A', 'sheet:AB:cell:0:1']) expect(leaves.indexOf(id)).toBe(-1);
    const [a, b] = navigatorNodes(diff);
    expect(a.leaves?.count).toBe(nodes.length);
    expect(b.leaves?.indexOf('sheet:B:cell:0:0')).toBe(0);
  });
});
