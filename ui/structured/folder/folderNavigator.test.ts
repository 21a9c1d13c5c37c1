import { describe, expect, it } from 'vitest';
import type { FolderCompareEntry } from './folderCompare';
import { fileNameOfItem, folderSummary, navigatorItems, navigatorTree, progressNote } from './folderNavigator';

const entries: FolderCompareEntry[] = [
  { name: 'src/a.c', status: 'different' },
  { name: 'src/lib/b.c', status: 'left-only' },
  { name: 'README', status: 'right-only' },
  { name: 'src/c.c', status: 'same' },
];

describe('what the folder screen publishes', () => {
  it('sums right-only as added, left-only as removed and different as modified, in files', () => {
    expect(folderSummary(entries)).toEqual({ added: 1, removed: 1, modified: 1, unit: 'ファイル' });
    expect(folderSummary([])).toBeNull();
  });

  it('lists the entries, then the skipped files, as a tree of first-seen folders', () => {
    const items = navigatorItems(entries, [
      { side: 'right', path: 'B/x.pdf', reason: 'parse-failed' },
      { side: 'left', path: 'A/big.log', reason: 'file-too-large' },
    ]);
    expect(items.map((i) => [i.id, i.status, i.navigable])).toEqual([
      ['file:src/a.c', 'modified', true],
      ['file:src/lib/b.c', 'removed', true],
      ['file:README', 'added', true],
      ['file:src/c.c', 'same', true],
      ['skipped:right:B/x.pdf', 'same', false],
      ['skipped:left:A/big.log', 'same', false],
    ]);
    expect(items[4]).toMatchObject({ detail: '右 · 解析失敗', availability: 'failed' });
    expect(items[5]).toMatchObject({ detail: '左 · サイズ上限', availability: 'unchecked' });
    expect(items[0].location).toEqual({ type: 'file', value: 'src/a.c' });

    const shape = (nodes: ReturnType<typeof navigatorTree>): unknown[] =>
      nodes.map((n) => (n.children.length ? { [n.item.id]: shape(n.children) } : n.item.id));
    expect(shape(navigatorTree(items))).toEqual([
      { 'group:src': ['file:src/a.c', { 'group:src/lib': ['file:src/lib/b.c'] }, 'file:src/c.c'] },
      'file:README',
      { 'group:B': ['skipped:right:B/x.pdf'] },
      { 'group:A': ['skipped:left:A/big.log'] },
    ]);
    expect(navigatorTree(items)[0].item).toMatchObject({ label: 'src', kind: 'folder', status: 'same', navigable: false });
    expect(fileNameOfItem('file:src/a.c')).toBe('src/a.c');
    expect(fileNameOfItem('group:src')).toBeNull();
  });

  it.each([
    ['no report yet', null, '比較中… 準備中'],
    ['a start before the first report', { processed: 0, total: 0, reported: false }, '比較中… 準備中'],
    ['a report', { processed: 120, total: 5000, reported: true }, '比較中… 120 / 5000 ファイル'],
    ['a report without a total', { processed: 3, total: 0, reported: true }, '比較中… 3 / ? ファイル'],
  ])('tells the progress while comparing: %s', (_case, progress, note) => {
    expect(progressNote(progress)).toBe(note);
  });
});
