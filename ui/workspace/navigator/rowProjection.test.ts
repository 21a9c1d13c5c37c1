import { describe, expect, it, vi } from 'vitest';
import type { NavigatorItem } from '../viewers';
import { revealedIn, RowProjection, toggled, visibleRows, type Expansion } from './navigatorRows';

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
