import { describe, expect, it, vi } from 'vitest';
import type { NavigatorItem } from '../viewers';
import { ancestorsOf, changeOrder, revealedIn, RowProjection, toggled, visibleRows, type Expansion } from './navigatorRows';

const file = (name: string, status: NavigatorItem['status'] = 'same'): NavigatorItem => ({ id: `file:${name}`, label: name, kind: 'file', status, navigable: true });
const folder = (prefix: string, children: NavigatorItem[]): NavigatorItem => ({
  id: `group:${prefix}`,
  label: prefix.split('/').pop()!,
  kind: 'folder',
  status: 'same',
  navigable: false,
  children,
});

const lib = folder('src/lib', [file('src/lib/util.c', 'added'), file('src/lib/old.c', 'removed')]);
const empty = folder('src/empty', []);
const src = folder('src', [file('src/main.c', 'modified'), lib, empty]);
const docs = folder('docs', [file('docs/a.md'), folder('docs/img', [file('docs/img/x.png')])]);

/** A sheet whose cells are built on first read; `cells` may be empty. */
function lazySheet(name: string, cells: number): { item: NavigatorItem; build: ReturnType<typeof vi.fn> } {
  const build = vi.fn((): NavigatorItem[] => Array.from({ length: cells }, (_, c) => ({ id: `sheet:${name}:cell:0:${c}`, label: `C${c}`, kind: 'change', status: 'modified', navigable: true })));
  let built: NavigatorItem[] | null = null;
  const item: NavigatorItem = {
    id: `sheet:${name}`,
    label: name,
    kind: 'sheet',
    status: 'modified',
    navigable: true,
    get children() {
      built ??= build();
      return built;
    },
  };
  return { item, build };
}

/** A sheet whose cells are leaves made one at a time; `made` counts the entries made. */
function leafSheet(name: string, cells: number) {
  const made = vi.fn((c: number): NavigatorItem => ({ id: `sheet:${name}:cell:0:${c}`, label: `C${c}`, kind: 'change', status: 'modified', navigable: true }));
  const item: NavigatorItem = {
    id: `sheet:${name}`,
    label: name,
    kind: 'sheet',
    status: 'modified',
    navigable: true,
    leaves: {
      count: cells,
      at: made,
      indexOf: (id) => {
        const m = new RegExp(`^sheet:${name}:cell:0:(\\d+)$`).exec(id);
        return m && Number(m[1]) < cells ? Number(m[1]) : -1;
      },
    },
  };
  return { item, made };
}

const byRow = (rows: { item: NavigatorItem }[]) => rows.map((r) => ({ ...r, item: r.item.id }));
const projected = (p: RowProjection) => Array.from({ length: p.count }, (_, i) => p.rowAt(i)!);

describe('rows projected on demand', () => {
  const tree = [src, file('readme.md'), docs];
  const cases: Array<[string, Expansion]> = [
    ['all open by default', new Map()],
    ['an inner folder closed', toggled(new Map(), lib)],
    ['an outer folder closed over a closed inner one', toggled(toggled(new Map(), lib), src)],
    ['the last folder closed', toggled(new Map(), docs)],
    ['an empty folder opened explicitly', new Map([[empty.id, true]])],
  ];
  it.each(cases)('matches the full list of rows: %s', (_, expansion) => {
    const projection = new RowProjection(tree, expansion);
    const rows = visibleRows(tree, expansion);
    expect(projection.count).toBe(rows.length);
    expect(byRow(projected(projection))).toEqual(byRow(rows));
    for (const [i, row] of rows.entries()) expect(projection.indexOf(row.item.id)).toBe(i);
    expect(projection.rowAt(-1)).toBeUndefined();
    expect(projection.rowAt(rows.length)).toBeUndefined();
  });

  it('finds no row for an item under a closed folder or not in the tree', () => {
    const projection = new RowProjection(tree, toggled(new Map(), lib));
    expect(projection.indexOf('file:src/lib/util.c')).toBe(-1);
    expect(projection.indexOf('file:nowhere')).toBe(-1);
    expect(projection.indexOf(null)).toBe(-1);
  });

  it('reads deferred children only once their parent is open, and an empty one is a leaf', () => {
    const full = lazySheet('A', 3);
    const none = lazySheet('B', 0);
    const items = [full.item, none.item];
    const closed = new RowProjection(items, new Map());
    expect(closed.count).toBe(2);
    expect(full.build).not.toHaveBeenCalled();
    expect(closed.rowAt(0)!.expanded).toBe(false);
    const open = new Map([
      [full.item.id, true],
      [none.item.id, true],
    ]);
    const projection = new RowProjection(items, open);
    expect(byRow(projected(projection))).toEqual(byRow(visibleRows(items, open)));
    expect(projection.rowAt(4)!.expanded).toBeNull();
    expect(full.build).toHaveBeenCalledTimes(1);
  });
});

describe('leaves made only for the rows asked for', () => {
  const big = leafSheet('A', 100_000);
  const none = leafSheet('B', 0);
  const small = leafSheet('C', 3);
  const items = [big.item, none.item, small.item, file('readme.md')];
  const open = new Map([
    [big.item.id, true],
    [none.item.id, true],
    [small.item.id, true],
  ]);

  it.each([
    ['every sheet closed (their default)', new Map<string, boolean>()],
    ['the small sheet open', new Map([[small.item.id, true]])],
    ['an empty sheet opened', new Map([[none.item.id, true]])],
  ])('matches the full list of rows: %s', (_, expansion) => {
    const projection = new RowProjection(items, expansion);
    const rows = visibleRows(items, expansion);
    expect(byRow(projected(projection))).toEqual(byRow(rows));
    for (const [i, row] of rows.entries()) expect(projection.indexOf(row.item.id)).toBe(i);
  });

  it('counts an open sheet of 100,000 cells and makes only the rows drawn, finding a cell by id', () => {
    big.made.mockClear();
    const projection = new RowProjection(items, open);
    expect(projection.count).toBe(1 + 100_000 + 1 + 1 + 3 + 1);
    expect(big.made).not.toHaveBeenCalled();
    expect(projection.rowAt(50_001)).toMatchObject({ item: { id: 'sheet:A:cell:0:50000' }, depth: 1, parent: 0, position: 50_001, siblings: 100_000, expanded: null });
    expect(projection.rowAt(100_001)).toMatchObject({ item: { id: 'sheet:B' }, expanded: null });
    expect(projection.rowAt(100_003)).toMatchObject({ item: { id: 'sheet:C:cell:0:0' }, parent: 100_002 });
    expect(projection.rowAt(100_006)).toMatchObject({ item: { id: 'file:readme.md' }, depth: 0 });
    expect(projection.indexOf('sheet:A:cell:0:99999')).toBe(100_000);
    expect(projection.indexOf('sheet:C:cell:0:2')).toBe(100_005);
    expect(projection.indexOf('sheet:A:cell:0:100000')).toBe(-1);
    expect(big.made).toHaveBeenCalledTimes(1);
  });

  it('reveals a cell by its sheet without making any entry, and leaves them out of the change steps', () => {
    big.made.mockClear();
    expect(ancestorsOf(items, 'sheet:A:cell:0:70000')).toEqual(['sheet:A']);
    expect(ancestorsOf(items, 'sheet:C:cell:0:9')).toBeNull();
    const opened = revealedIn(items, new Map(), 'sheet:A:cell:0:70000');
    expect(opened.get('sheet:A')).toBe(true);
    expect(revealedIn(items, opened, 'sheet:A:cell:0:70000')).toBe(opened);
    expect(changeOrder(items).ids).toEqual(['sheet:A', 'sheet:B', 'sheet:C']);
    expect(big.made).not.toHaveBeenCalled();
  });
});

describe('revealing the active item', () => {
  const tree = [src, file('readme.md')];
  it('keeps the same expansion when the folders above it are open by default or by choice', () => {
    const none: Expansion = new Map();
    expect(revealedIn(tree, none, 'file:src/lib/old.c')).toBe(none);
    const chosen: Expansion = new Map([[lib.id, true]]);
    expect(revealedIn(tree, chosen, 'file:src/lib/old.c')).toBe(chosen);
    expect(revealedIn(tree, none, 'file:readme.md')).toBe(none);
    expect(revealedIn(tree, none, 'file:nowhere')).toBe(none);
  });

  it('opens every closed folder above it', () => {
    const closed = toggled(toggled(new Map(), lib), src);
    const opened = revealedIn(tree, closed, 'file:src/lib/util.c');
    expect(new RowProjection(tree, opened).indexOf('file:src/lib/util.c')).toBe(3);
  });

  it('opens a deferred parent, which starts closed', () => {
    const sheet = lazySheet('A', 2);
    const opened = revealedIn([sheet.item], new Map(), 'sheet:A:cell:0:1');
    expect(opened.get('sheet:A')).toBe(true);
  });
});
