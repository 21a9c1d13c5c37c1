import { describe, expect, it, vi } from 'vitest';
import type { NavigatorItem, ViewerNavigator } from '../viewers';
import { ancestorsOf, changeButtons, changeOrder, revealed, rowLabel, stepFrom, summaryCounts, toggled, visibleRows, type Expansion } from './navigatorRows';

const file = (name: string, status: NavigatorItem['status'], extra: Partial<NavigatorItem> = {}): NavigatorItem => ({
  id: `file:${name}`,
  label: name,
  kind: 'file',
  status,
  navigable: true,
  ...extra,
});
const folder = (prefix: string, children: NavigatorItem[]): NavigatorItem => ({
  id: `group:${prefix}`,
  label: prefix.split('/').pop()!,
  kind: 'folder',
  status: 'same',
  navigable: false,
  children,
});

// src/main.c, src/lib/util.c, src/lib/old.c, readme.md, and a skipped file that cannot be opened.
const folderTree: NavigatorItem[] = [
  folder('src', [file('src/main.c', 'modified'), folder('src/lib', [file('src/lib/util.c', 'added'), file('src/lib/old.c', 'removed')])]),
  file('readme.md', 'same'),
  { id: 'skipped:left:logo.png', label: 'logo.png', kind: 'file', status: 'same', navigable: false, availability: 'unchecked', detail: '左 · バイナリ' },
];

/** A sheet whose cells are built on first read, as the spreadsheet view hands them over. */
function lazySheet(name: string, cells: Array<[number, number]>, status: NavigatorItem['status'] = 'modified') {
  const build = vi.fn(
    (): NavigatorItem[] =>
      cells.map(([r, c]) => ({ id: `sheet:${name}:cell:${r}:${c}`, label: `${String.fromCharCode(65 + c)}${r + 1}`, kind: 'change', status: 'modified', navigable: true })),
  );
  let built: NavigatorItem[] | null = null;
  const item: NavigatorItem = {
    id: `sheet:${name}`,
    label: name,
    kind: 'sheet',
    status,
    navigable: true,
    get children() {
      built ??= build();
      return built;
    },
  };
  return { item, build };
}

const shown = (items: readonly NavigatorItem[], expansion: Expansion = new Map()) =>
  visibleRows(items, expansion).map((r) => `${'  '.repeat(r.depth)}${rowLabel(r)}${r.expanded === null ? '' : r.expanded ? ' ▾' : ' ▸'}`);

describe('the visible rows of a navigator', () => {
  it('opens a folder tree fully and names each file by its own name under its folder', () => {
    expect(shown(folderTree)).toEqual(['src ▾', '  main.c', '  lib ▾', '    util.c', '    old.c', 'readme.md', 'logo.png']);
  });

  it('hides what is under a closed folder and brings it back unchanged when reopened', () => {
    const lib = folderTree[0].children![1];
    const closed = toggled(new Map(), lib);
    expect(shown(folderTree, closed)).toEqual(['src ▾', '  main.c', '  lib ▸', 'readme.md', 'logo.png']);
    const outerClosed = toggled(closed, folderTree[0]);
    expect(shown(folderTree, outerClosed)).toEqual(['src ▸', 'readme.md', 'logo.png']);
    // Opening the outer folder again keeps the inner one as the user left it.
    expect(shown(folderTree, toggled(outerClosed, folderTree[0]))).toEqual(['src ▾', '  main.c', '  lib ▸', 'readme.md', 'logo.png']);
  });

  it('gives each row its parent and its place among its siblings', () => {
    const rows = visibleRows(folderTree, new Map());
    expect(rows.map((r) => [r.item.id, r.parent, r.position, r.siblings])).toEqual([
      ['group:src', -1, 1, 3],
      ['file:src/main.c', 0, 1, 2],
      ['group:src/lib', 0, 2, 2],
      ['file:src/lib/util.c', 2, 1, 2],
      ['file:src/lib/old.c', 2, 2, 2],
      ['file:readme.md', -1, 2, 3],
      ['skipped:left:logo.png', -1, 3, 3],
    ]);
  });

  it('leaves children given as a getter unbuilt until their parent is opened', () => {
    const big = lazySheet('売上', [[0, 1], [2, 0]]);
    const empty = lazySheet('空', [], 'same');
    const items = [big.item, empty.item];
    expect(shown(items)).toEqual(['売上 ▸', '空 ▸']);
    expect(big.build).not.toHaveBeenCalled();
    const opened = toggled(toggled(new Map(), big.item), empty.item);
    // A deferred list that turns out empty shows as a leaf once read.
    expect(shown(items, opened)).toEqual(['売上 ▾', '  B1', '  A3', '空']);
    expect(big.build).toHaveBeenCalledTimes(1);
  });

  it('keeps a label with slashes whole outside a folder node', () => {
    expect(shown([{ id: 'sheet:a%2Fb', label: 'a/b', kind: 'sheet', status: 'same', navigable: true }])).toEqual(['a/b']);
  });
});

describe('the way to the active item', () => {
  it.each([
    ['a file two folders down', 'file:src/lib/util.c', ['group:src', 'group:src/lib']],
    ['a file at the top', 'file:readme.md', []],
    ['a folder itself', 'group:src/lib', ['group:src']],
    ['an id not in the tree', 'file:gone.txt', null],
  ])('%s', (_why, id, expected) => {
    expect(ancestorsOf(folderTree, id)).toEqual(expected);
  });

  it('builds only the deferred children of the item whose id leads to the active one', () => {
    const a = lazySheet('A', [[1, 1]]);
    const b = lazySheet('B', [[0, 0]]);
    expect(ancestorsOf([a.item, b.item], 'sheet:B:cell:0:0')).toEqual(['sheet:B']);
    expect(a.build).not.toHaveBeenCalled();
    expect(ancestorsOf([a.item, b.item], 'sheet:A')).toEqual([]);
  });

  it('opens the closed folders on the way and leaves an already open way as it is', () => {
    const closed = toggled(toggled(new Map(), folderTree[0]), folderTree[0].children![1]);
    const opened = revealed(closed, ancestorsOf(folderTree, 'file:src/lib/old.c')!);
    expect(shown(folderTree, opened)).toContain('    old.c');
    expect(revealed(opened, ['group:src'])).toBe(opened);
  });
});

describe('next and previous change through the items', () => {
  const order = changeOrder(folderTree);
  it.each([
    ['next with nothing shown goes to the first change', null, 'next', 'file:src/main.c'],
    ['previous with nothing shown goes to the last change', null, 'previous', 'file:src/lib/old.c'],
    ['next from a change goes past the folder to the next change', 'file:src/main.c', 'next', 'file:src/lib/util.c'],
    ['next from the last change stays', 'file:src/lib/old.c', 'next', null],
    ['previous from the first change stays', 'file:src/main.c', 'previous', null],
    ['previous from a same file after the changes goes to the last change', 'file:readme.md', 'previous', 'file:src/lib/old.c'],
    ['next from a same file after the changes stays', 'file:readme.md', 'next', null],
    ['next from a folder goes to the first change inside it', 'group:src/lib', 'next', 'file:src/lib/util.c'],
    ['an active id the tree does not hold counts as nothing shown', 'file:gone.txt', 'next', 'file:src/main.c'],
  ] as const)('%s', (_why, from, direction, expected) => {
    expect(stepFrom(order, from, direction)).toBe(expected);
  });

  it('does not step onto items that cannot be opened, however they are marked', () => {
    const covered: NavigatorItem = { id: 'sheet:S:cell:0:1', label: 'B1', kind: 'change', status: 'modified', navigable: false };
    const items = [{ ...file('a', 'modified') }, covered, file('b', 'added')];
    expect(stepFrom(changeOrder(items), 'file:a', 'next')).toBe('file:b');
  });

  it('counts the change items and sends the viewer to the one it steps to', () => {
    const goTo = vi.fn();
    const navigator: ViewerNavigator = { unit: 'ファイル', items: folderTree, activeId: 'file:src/lib/util.c', revision: '1', goTo };
    const buttons = changeButtons(navigator, order);
    expect([buttons.position, buttons.unit, buttons.canPrevious, buttons.canNext]).toEqual(['2 / 3', 'ファイル', true, true]);
    buttons.go('next');
    expect(goTo).toHaveBeenCalledWith('file:src/lib/old.c');
    expect(changeButtons({ ...navigator, activeId: 'file:readme.md' }, order).position).toBe('– / 3');
  });

  it.each([
    ['in the middle', 1, '2 / 3', true, true],
    ['at the first', 0, '1 / 3', false, true],
    ['at the last', 2, '3 / 3', true, false],
    ['on no step', null, '– / 3', true, true],
  ] as const)("uses the viewer's own steps %s", (_why, index, position, canPrevious, canNext) => {
    const step = vi.fn();
    const navigator: ViewerNavigator = { unit: 'シート・セル', items: [], activeId: null, revision: '1', goTo: vi.fn(), changes: { unit: 'シート', count: 3, index, step } };
    const buttons = changeButtons(navigator, changeOrder([]));
    expect([buttons.unit, buttons.position, buttons.canPrevious, buttons.canNext]).toEqual(['シート', position, canPrevious, canNext]);
    buttons.go('previous');
    expect(step).toHaveBeenCalledWith('previous');
  });
});

describe('the summary line', () => {
  it('groups digits and names the unit', () => {
    expect(summaryCounts({ added: 1200, removed: 0, modified: 34567, unit: 'セル' })).toBe('変更 34,567 · 追加 1,200 · 削除 0（セル）');
  });
});
