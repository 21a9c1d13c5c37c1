// What the workspace's navigator draws of a published navigator: the visible rows of its tree
// under the user's expansion, the way to the active item, the next or previous change and the
// summary line. Plain functions over the published records; the panel only renders them.
import type { NavigatorItem, NavigatorLeaves, ViewerNavigator, ViewerSummary } from '../viewers';

/** What the user opened or closed, by item id; an item without an entry keeps its default. */
export type Expansion = ReadonlyMap<string, boolean>;

export interface NavigatorRow {
  item: NavigatorItem;
  depth: number;
  /** Null for a leaf; whether it is open for an item with children. */
  expanded: boolean | null;
  /** Index of the parent's row, -1 at the top level. */
  parent: number;
  /** 1-based position among its siblings and their number, for assistive technology. */
  position: number;
  siblings: number;
  /** Set when the parent is a folder node: the row then shows the last segment of its path. */
  inFolder: boolean;
}

/**
 * Children handed over as a getter are built on first read (a sheet's cells can run to
 * hundreds of thousands), so they are read only once their parent is open; leaves are made
 * one at a time even then.
 */
export function childrenAreDeferred(item: NavigatorItem): boolean {
  if (item.leaves !== undefined) return true;
  // Most items are leaves: the cheap test first (`in` reads no getter).
  if (!('children' in item)) return false;
  const own = Object.getOwnPropertyDescriptor(item, 'children');
  return own !== undefined && own.get !== undefined;
}

function mayHaveChildren(item: NavigatorItem): boolean {
  if (item.leaves !== undefined) return item.leaves.count > 0;
  if (!('children' in item)) return false;
  if (childrenAreDeferred(item)) return true;
  return (item.children?.length ?? 0) > 0;
}

export function isExpanded(item: NavigatorItem, expansion: Expansion): boolean {
  return expansion.get(item.id) ?? !childrenAreDeferred(item);
}

/** The items under an open item: its leaves when it has them (made here, so only in tests and small trees), else its children. */
function childItems(item: NavigatorItem): readonly NavigatorItem[] {
  const { leaves } = item;
  if (leaves) return Array.from({ length: leaves.count }, (_, i) => leaves.at(i));
  return item.children ?? [];
}

/** The label as drawn (only rows in view are asked): a file in a folder node shows its own name, not its whole path. */
export function rowLabel(row: NavigatorRow): string {
  const { label } = row.item;
  if (!row.inFolder) return label;
  const slash = label.lastIndexOf('/');
  return slash >= 0 && slash < label.length - 1 ? label.slice(slash + 1) : label;
}

/** The rows of the tree as shown: every item whose ancestors are all open, in tree order. */
export function visibleRows(items: readonly NavigatorItem[], expansion: Expansion): NavigatorRow[] {
  const rows: NavigatorRow[] = [];
  const walk = (level: readonly NavigatorItem[], depth: number, parent: number, parentItem: NavigatorItem | null) => {
    for (let i = 0; i < level.length; i++) {
      const item = level[i];
      const open = mayHaveChildren(item) ? isExpanded(item, expansion) : null;
      const at = rows.length;
      rows.push({ item, depth, expanded: open, parent, position: i + 1, siblings: level.length, inFolder: parentItem?.kind === 'folder' });
      if (open) {
        const children = childItems(item);
        // A deferred list can turn out empty once read: the row is then a leaf.
        if (children.length === 0) rows[at].expanded = null;
        else walk(children, depth + 1, at, item);
      }
    }
  };
  walk(items, 0, -1, null);
  return rows;
}

/**
 * The ids of the items above `id`, outermost first, or null when it is not in the tree.
 * Deferred children are searched only under an item whose id begins the wanted one
 * ("sheet:A" above "sheet:A:cell:2:3"), and leaves are asked for the id rather than made.
 */
export function ancestorsOf(items: readonly NavigatorItem[], id: string): string[] | null {
  const path: string[] = [];
  const search = (level: readonly NavigatorItem[]): boolean => {
    for (const item of level) {
      if (item.id === id) return true;
      if (item.leaves !== undefined) {
        // Asked by id, so that finding the active cell makes none of the sheet's cells.
        if (item.leaves.indexOf(id) < 0) continue;
        path.push(item.id);
        return true;
      }
      if (childrenAreDeferred(item) && !id.startsWith(`${item.id}:`)) continue;
      const children = item.children;
      if (!children || children.length === 0) continue;
      path.push(item.id);
      if (search(children)) return true;
      path.pop();
    }
    return false;
  };
  return search(items) ? path : null;
}

/** The expansion with every ancestor of `id` open, or the same map when nothing had to change. */
export function revealed(expansion: Expansion, ancestors: readonly string[]): Expansion {
  if (ancestors.every((a) => expansion.get(a) === true)) return expansion;
  const next = new Map(expansion);
  for (const a of ancestors) next.set(a, true);
  return next;
}

export function toggled(expansion: Expansion, item: NavigatorItem): Expansion {
  const next = new Map(expansion);
  next.set(item.id, !isExpanded(item, expansion));
  return next;
}

/** The navigable items that are not "same", in tree order. */
export interface ChangeOrder {
  /** Tree positions of the change items, ascending. */
  steps: number[];
  ids: string[];
  items: readonly NavigatorItem[];
  /** The last position asked for: the buttons ask for the same active item on every draw. */
  found: { id: string; position: number | undefined } | null;
}

/** Deferred children are left out: stepping through them would build them all. */
export function changeOrder(items: readonly NavigatorItem[]): ChangeOrder {
  const steps: number[] = [];
  const ids: string[] = [];
  let position = 0;
  const walk = (level: readonly NavigatorItem[]) => {
    for (const item of level) {
      if (item.navigable && item.status !== 'same') {
        steps.push(position);
        ids.push(item.id);
      }
      position++;
      if ('children' in item && !childrenAreDeferred(item) && item.children) walk(item.children);
    }
  };
  walk(items);
  return { steps, ids, items, found: null };
}

/** The tree position of `id` in the order `changeOrder` counts, or undefined when it is not there. */
function positionOf(order: ChangeOrder, id: string): number | undefined {
  if (order.found?.id === id) return order.found.position;
  let position = 0;
  let at: number | undefined;
  const walk = (level: readonly NavigatorItem[]): boolean => {
    for (const item of level) {
      if (item.id === id) {
        at = position;
        return true;
      }
      position++;
      if ('children' in item && !childrenAreDeferred(item) && item.children && walk(item.children)) return true;
    }
    return false;
  };
  walk(order.items);
  order.found = { id, position: at };
  return at;
}

/** The change to go to from `activeId`: the first after it or the last before it; null at the end. */
export function stepFrom(order: ChangeOrder, activeId: string | null, direction: 'next' | 'previous'): string | null {
  const { steps, ids } = order;
  if (steps.length === 0) return null;
  const at = activeId === null ? undefined : positionOf(order, activeId);
  if (at === undefined) return direction === 'next' ? ids[0] : ids[ids.length - 1];
  if (direction === 'next') {
    const i = firstAbove(steps, at);
    return i < steps.length ? ids[i] : null;
  }
  const i = firstAbove(steps, at - 1) - 1;
  return i >= 0 ? ids[i] : null;
}

/** Index of the first step strictly above `position`. */
function firstAbove(steps: readonly number[], position: number): number {
  let lo = 0;
  let hi = steps.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (steps[mid] <= position) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export interface ChangeButtons {
  unit: string;
  count: number;
  /** "2 / 5" or "– / 5" when the shown item is not one of the steps. */
  position: string;
  canPrevious: boolean;
  canNext: boolean;
  go(direction: 'next' | 'previous'): void;
}

const digits = new Intl.NumberFormat('ja-JP');

/** The change buttons of a navigator: the viewer's own counting when it gives one, else the change items. */
export function changeButtons(navigator: ViewerNavigator, order: ChangeOrder): ChangeButtons {
  const own = navigator.changes;
  if (own) {
    const index = own.index;
    return {
      unit: own.unit,
      count: own.count,
      position: `${index === null ? '–' : digits.format(index + 1)} / ${digits.format(own.count)}`,
      canPrevious: own.count > 0 && (index === null || index > 0),
      canNext: own.count > 0 && (index === null || index < own.count - 1),
      go: (direction) => own.step(direction),
    };
  }
  const active = navigator.activeId;
  const index = active === null ? -1 : order.ids.indexOf(active);
  return {
    unit: navigator.unit,
    count: order.ids.length,
    position: `${index < 0 ? '–' : digits.format(index + 1)} / ${digits.format(order.ids.length)}`,
    canPrevious: stepFrom(order, active, 'previous') !== null,
    canNext: stepFrom(order, active, 'next') !== null,
    go: (direction) => {
      const to = stepFrom(order, navigator.activeId, direction);
      if (to !== null) navigator.goTo(to);
    },
  };
}

/** The counts of a summary record in one line, as the panel's header shows them. */
export function summaryCounts(summary: ViewerSummary): string {
  const { added, removed, modified, unit } = summary;
  return `変更 ${digits.format(modified)} · 追加 ${digits.format(added)} · 削除 ${digits.format(removed)}（${unit}）`;
}

export const STATUS_LABELS: Record<NavigatorItem['status'], string> = {
  added: '追加',
  removed: '削除',
  modified: '変更',
  same: '同一',
};

export const AVAILABILITY_LABELS: Record<'unchecked' | 'failed', string> = {
  unchecked: '未確認',
  failed: '失敗',
};

/** What a row says to a screen reader and in its tooltip: the label, its status and its detail. */
export function rowDescription(row: NavigatorRow): string {
  const { item } = row;
  const parts = [item.label, STATUS_LABELS[item.status]];
  if (item.availability === 'unchecked' || item.availability === 'failed') parts.push(AVAILABILITY_LABELS[item.availability]);
  if (item.detail) parts.push(item.detail);
  return parts.join(' · ');
}

/**
 * The rows of `visibleRows` without making them all: one count per item of every open level,
 * and a row made only when asked for (the panel asks for the few in view). A tree of thousands
 * of files then costs a pass of counting per change of items or expansion, not a row object each.
 */
export class RowProjection {
  readonly count: number;
  /** Per level: where each item's block of rows ends, counted from the level's first row. */
  private readonly ends = new Map<readonly NavigatorItem[], Int32Array>();
  /** The children of each open item as first read: a deferred getter is read once. */
  private readonly openChildren = new Map<NavigatorItem, readonly NavigatorItem[]>();
  /** The leaves of each open item that has them: counted, and made only when a row is asked for. */
  private readonly openLeaves = new Map<NavigatorItem, NavigatorLeaves>();

  constructor(
    readonly items: readonly NavigatorItem[],
    private readonly expansion: Expansion,
  ) {
    this.count = this.measure(items);
  }

  private measure(level: readonly NavigatorItem[]): number {
    const ends = new Int32Array(level.length);
    let total = 0;
    for (let i = 0; i < level.length; i++) {
      const item = level[i];
      total++;
      if (mayHaveChildren(item) && isExpanded(item, this.expansion)) {
        if (item.leaves) {
          this.openLeaves.set(item, item.leaves);
          total += item.leaves.count;
          ends[i] = total;
          continue;
        }
        const children = item.children ?? [];
        if (children.length > 0) {
          this.openChildren.set(item, children);
          total += this.measure(children);
        }
      }
      ends[i] = total;
    }
    this.ends.set(level, ends);
    return total;
  }

  rowAt(index: number): NavigatorRow | undefined {
    if (!(index >= 0 && index < this.count)) return undefined;
    let level = this.items;
    let base = 0;
    let depth = 0;
    let parent = -1;
    let parentItem: NavigatorItem | null = null;
    for (;;) {
      const ends = this.ends.get(level)!;
      const local = index - base;
      let lo = 0;
      let hi = ends.length - 1;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (ends[mid] <= local) lo = mid + 1;
        else hi = mid;
      }
      const start = base + (lo === 0 ? 0 : ends[lo - 1]);
      const item = level[lo];
      const children = this.openChildren.get(item);
      const leaves = this.openLeaves.get(item);
      if (start === index) {
        const expanded = children || leaves ? true : mayHaveChildren(item) && !isExpanded(item, this.expansion) ? false : null;
        return { item, depth, expanded, parent, position: lo + 1, siblings: level.length, inFolder: parentItem?.kind === 'folder' };
      }
      if (leaves) {
        const at = index - start - 1;
        return { item: leaves.at(at), depth: depth + 1, expanded: null, parent: start, position: at + 1, siblings: leaves.count, inFolder: item.kind === 'folder' };
      }
      level = children!;
      base = start + 1;
      depth++;
      parent = start;
      parentItem = item;
    }
  }

  /** The row index of `id`, or -1 when it is not among the rows shown. */
  indexOf(id: string | null): number {
    if (id === null) return -1;
    const search = (level: readonly NavigatorItem[], base: number): number => {
      const ends = this.ends.get(level)!;
      for (let i = 0; i < level.length; i++) {
        const item = level[i];
        const start = base + (i === 0 ? 0 : ends[i - 1]);
        if (item.id === id) return start;
        const leaves = this.openLeaves.get(item);
        if (leaves) {
          const at = leaves.indexOf(id);
          if (at >= 0) return start + 1 + at;
          continue;
        }
        const children = this.openChildren.get(item);
        if (!children) continue;
        const found = search(children, start + 1);
        if (found >= 0) return found;
      }
      return -1;
    };
    return search(this.items, 0);
  }
}

/**
 * The expansion with the folders above `id` open, or the same map when they already are
 * (open by default counts), so that showing an item inside open folders costs no new projection.
 */
export function revealedIn(items: readonly NavigatorItem[], expansion: Expansion, id: string): Expansion {
  const ancestors = ancestorsOf(items, id);
  if (!ancestors || ancestors.length === 0) return expansion;
  let closed = false;
  let level: readonly NavigatorItem[] = items;
  for (const ancestor of ancestors) {
    const item = level.find((candidate) => candidate.id === ancestor);
    if (!item) return revealed(expansion, ancestors);
    if (!isExpanded(item, expansion)) closed = true;
    // Leaves are never ancestors: an item with them is the last on the way.
    level = item.leaves ? [] : (item.children ?? []);
  }
  return closed ? revealed(expansion, ancestors) : expansion;
}
