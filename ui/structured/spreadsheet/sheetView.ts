// What the spreadsheet view shows, as plain functions of the comparison: tab labels and
// tooltips, the active sheet, stepping through sheets and changed cells, cell texts and
// the navigator published to the workspace.
import { groupDigits } from './numberText';
import { CELL_STATUSES, columnLetters, mergeKey, packedText, type CellDiff, type PackedCells, type SheetDiff, type WorkbookDiff } from './excelDiff';

const grouped = groupDigits;

export function sheetTabLabel(sheet: SheetDiff): string | null {
  switch (sheet.status) {
    case 'different':
      return sheet.mismatched > 0 ? grouped(sheet.mismatched) : '結合のみ';
    case 'left-only':
      return '左のみ';
    case 'right-only':
      return '右のみ';
    case 'too-large':
      return '未比較';
    case 'same':
      return null;
  }
}

export function sheetTabTooltip(sheet: SheetDiff): string {
  const { name } = sheet;
  switch (sheet.status) {
    case 'same':
      return `${name}: 差分なし`;
    case 'different':
      if (sheet.mismatched === 0) return `${name}: セル差分なし(結合範囲のみ異なる)`;
      return `${name}: ${grouped(sheet.mismatched)} セル差分${sheet.mergesDiffer ? '(結合範囲も異なる)' : ''}`;
    case 'left-only':
      return `${name}: 左ファイルにのみ存在`;
    case 'right-only':
      return `${name}: 右ファイルにのみ存在`;
    case 'too-large':
      return `${name}: ${grouped(sheet.numRows)}×${grouped(sheet.numCols)} は大きすぎるため未比較`;
  }
}

/** The user's pick when it still names a sheet; else the first sheet that differs, else the first. */
export function activeSheetIndex(diff: WorkbookDiff, picked: string | null): number {
  if (picked !== null) {
    const index = diff.sheets.findIndex((s) => s.name === picked);
    if (index >= 0) return index;
  }
  const differing = diff.sheets.findIndex((s) => s.status !== 'same');
  return differing >= 0 ? differing : 0;
}

/** Sheets that are steps of the change navigation: every sheet that is not "same". */
export function changedSheetIndexes(diff: WorkbookDiff): number[] {
  return diff.sheets.flatMap((s, i) => (s.status === 'same' ? [] : [i]));
}

/** Next: the first changed sheet after the active one, else the last; previous: the last before it, else the first. */
export function stepSheet(diff: WorkbookDiff, active: number, direction: 'next' | 'previous'): number | null {
  const steps = changedSheetIndexes(diff);
  if (steps.length === 0) return null;
  if (direction === 'next') return steps.find((i) => i > active) ?? steps[steps.length - 1];
  return [...steps].reverse().find((i) => i < active) ?? steps[0];
}

export function isCovered(sheet: SheetDiff, row: number, col: number): boolean {
  return sheet.merges.covered.has(mergeKey(row, col));
}

/**
 * The next (or previous) changed cell after `from` (row-major index; -1 before the first),
 * skipping cells hidden inside a merge. Null at the end: the step stays where it is.
 */
export function stepChangedCell(sheet: SheetDiff, from: number, direction: 'next' | 'previous'): number | null {
  const cells = sheet.cells;
  if (cells === null) return null;
  const { statuses } = cells;
  const { numCols } = sheet;
  const hasCovered = sheet.merges.covered.size > 0;
  const usable = (i: number) => statuses[i] !== 0 && !(hasCovered && isCovered(sheet, Math.floor(i / numCols), i % numCols));
  if (direction === 'next') {
    for (let i = Math.max(from + 1, 0); i < statuses.length; i++) if (usable(i)) return i;
  } else {
    for (let i = Math.min(from, statuses.length) - 1; i >= 0; i--) if (usable(i)) return i;
  }
  return null;
}

/** How many changed cells stand before `index` (its position among them, from 0) and in all. */
export function changedCellPosition(sheet: SheetDiff, index: number): { before: number; total: number } {
  const statuses = sheet.cells?.statuses;
  if (!statuses) return { before: 0, total: 0 };
  let before = 0;
  let total = 0;
  for (let i = 0; i < statuses.length; i++) {
    if (statuses[i] !== 0) {
      if (i < index) before++;
      total++;
    }
  }
  return { before, total };
}

export function cellDisplayText(cell: CellDiff): string {
  if (cell.status === 'modified') return `${cell.left} → ${cell.right}`;
  return cell.status === 'removed' ? cell.left : cell.right;
}

export function cellTooltip(cell: CellDiff): string {
  switch (cell.status) {
    case 'same':
      return cell.right;
    case 'modified':
      return `左: ${cell.left}\n右: ${cell.right}`;
    case 'added':
      return `追加: ${cell.right}`;
    case 'removed':
      return `削除: ${cell.left}`;
  }
}

export function workbookSummary(diff: WorkbookDiff, text: string) {
  return { added: 0, removed: 0, modified: diff.totalMismatched, unit: 'セル', text };
}

export type NavigatorStatus = 'same' | 'modified' | 'removed' | 'added';

/** One entry of the navigator, in the shape the workspace's navigator takes. */
export interface NavigatorNode {
  id: string;
  label: string;
  kind: 'sheet' | 'change';
  status: NavigatorStatus;
  detail: string;
  availability?: 'compared' | 'unchecked';
  navigable: boolean;
  location?: { type: 'cell'; value: string };
  children?: readonly NavigatorNode[];
  leaves?: CellLeaves;
}

export function sheetNodeId(name: string): string {
  return `sheet:${encodeURIComponent(name)}`;
}

export function cellNodeId(sheetName: string, row: number, col: number): string {
  return `${sheetNodeId(sheetName)}:cell:${row}:${col}`;
}

const SHEET_NODE_STATUS: Record<SheetDiff['status'], NavigatorStatus> = {
  same: 'same',
  different: 'modified',
  'too-large': 'modified',
  'left-only': 'removed',
  'right-only': 'added',
};

function sheetDetail(sheet: SheetDiff): string {
  switch (sheet.status) {
    case 'different':
      return sheet.mismatched > 0 ? `${grouped(sheet.mismatched)} セル` : '結合のみ';
    case 'left-only':
      return '変更前のみ';
    case 'right-only':
      return '変更後のみ';
    case 'too-large':
      return '未比較';
    case 'same':
      return '差分なし';
  }
}

/**
 * How each changed cell of a sheet becomes a navigator entry, by its row-major index. A sheet
 * can hold hundreds of thousands of them, so the per-cell work is kept to the texts each entry
 * must have: the sheet's id and the column letters are made once, and merges are looked up
 * only when the sheet has any.
 */
function cellNodeMaker(sheet: SheetDiff, cells: PackedCells): (i: number) => NavigatorNode {
  const { numCols } = sheet;
  const { statuses, leftChars, leftEnds, rightChars, rightEnds } = cells;
  const idPrefix = `${sheetNodeId(sheet.name)}:cell:`;
  const locationPrefix = `${sheet.name}!`;
  const letters = Array.from({ length: numCols }, (_, c) => columnLetters(c));
  const covered = sheet.merges.covered;
  return (i) => {
    const row = Math.floor(i / numCols);
    const col = i - row * numCols;
    const left = packedText(leftChars, leftEnds, i);
    const right = packedText(rightChars, rightEnds, i);
    const inMerge = covered.size > 0 && covered.has(mergeKey(row, col));
    const name = `${letters[col]}${row + 1}`;
    return {
      id: `${idPrefix}${row}:${col}`,
      label: name,
      kind: 'change',
      status: CELL_STATUSES[statuses[i]] as NavigatorStatus,
      detail: `変更前: ${left} → 変更後: ${right}${inMerge ? '（結合セル内のため、このセル単独には移動できません）' : ''}`,
      navigable: !inMerge,
      location: { type: 'cell', value: `${locationPrefix}${name}` },
    };
  };
}

/** The sheet's changed cells as navigator entries, all of them. */
export function cellNodes(sheet: SheetDiff): NavigatorNode[] {
  const cells = sheet.cells;
  if (cells === null) return [];
  const node = cellNodeMaker(sheet, cells);
  const nodes: NavigatorNode[] = [];
  const { statuses } = cells;
  for (let i = 0; i < statuses.length; i++) if (statuses[i] !== 0) nodes.push(node(i));
  return nodes;
}

/** One sheet's changed cells as navigator leaves: counted once, each entry made when it is drawn. */
export interface CellLeaves {
  readonly count: number;
  at(index: number): NavigatorNode;
  indexOf(id: string): number;
}

/**
 * The sheet's changed cells as leaves for the navigator: the positions of the changed cells
 * are gathered on first use (one pass over the statuses), an entry is made only for a row the
 * panel draws, and a cell's id is found by binary search, so opening a sheet or showing its
 * selected cell never makes all of its entries.
 */
export function cellLeaves(sheet: SheetDiff): CellLeaves {
  const cells = sheet.cells;
  const prefix = `${sheetNodeId(sheet.name)}:cell:`;
  let positions: Int32Array | null = null;
  let node: ((i: number) => NavigatorNode) | null = null;
  const changed = (): Int32Array => {
    if (positions) return positions;
    if (cells === null) return (positions = new Int32Array(0));
    const { statuses } = cells;
    let count = 0;
    for (let i = 0; i < statuses.length; i++) if (statuses[i] !== 0) count++;
    positions = new Int32Array(count);
    for (let i = 0, k = 0; i < statuses.length; i++) if (statuses[i] !== 0) positions[k++] = i;
    return positions;
  };
  return {
    get count() {
      return changed().length;
    },
    at(index) {
      node ??= cellNodeMaker(sheet, cells!);
      return node(changed()[index]);
    },
    indexOf(id) {
      if (!id.startsWith(prefix)) return -1;
      const match = /^(\d+):(\d+)$/.exec(id.slice(prefix.length));
      if (!match) return -1;
      const row = Number(match[1]);
      const col = Number(match[2]);
      if (col >= sheet.numCols) return -1;
      const wanted = row * sheet.numCols + col;
      const all = changed();
      let lo = 0;
      let hi = all.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (all[mid] < wanted) lo = mid + 1;
        else hi = mid;
      }
      return lo < all.length && all[lo] === wanted ? lo : -1;
    },
  };
}

/**
 * One node per sheet. A sheet's cell entries are made only as the navigator draws them
 * (`leaves`), or all at once on first read of `children`: a sheet can hold hundreds of
 * thousands of changed cells, and building them all with every result would hold the page
 * for longer than a frame.
 */
export function navigatorNodes(diff: WorkbookDiff): NavigatorNode[] {
  return diff.sheets.map((sheet) => {
    let children: NavigatorNode[] | null = null;
    return {
      id: sheetNodeId(sheet.name),
      label: sheet.name,
      kind: 'sheet',
      status: SHEET_NODE_STATUS[sheet.status],
      detail: sheetDetail(sheet),
      availability: sheet.status === 'too-large' ? 'unchecked' : 'compared',
      navigable: true,
      leaves: cellLeaves(sheet),
      get children(): readonly NavigatorNode[] {
        children ??= cellNodes(sheet);
        return children;
      },
    };
  });
}

export interface CellSelection {
  sheet: string;
  row: number;
  col: number;
}

/** The selected cell when it lies in the active sheet, else the active sheet. */
export function navigatorActiveId(diff: WorkbookDiff, activeSheet: number, selection: CellSelection | null): string | null {
  const active = diff.sheets[activeSheet];
  if (active === undefined) return null;
  return selection !== null && selection.sheet === active.name ? cellNodeId(active.name, selection.row, selection.col) : sheetNodeId(active.name);
}

export function navigatorNote(diff: WorkbookDiff): string | undefined {
  return diff.sheetsTooLarge > 0 ? `${diff.sheetsTooLarge} シートは大きすぎるため比較していません。` : undefined;
}

/** A navigator id back to the sheet and, for a cell, its position. */
export function parseNavigatorId(id: string): { sheet: string; cell: { row: number; col: number } | null } | null {
  const match = /^sheet:([^:]*)(?::cell:(\d+):(\d+))?$/.exec(id);
  if (!match) return null;
  let sheet: string;
  try {
    sheet = decodeURIComponent(match[1]);
  } catch {
    return null;
  }
  return { sheet, cell: match[2] === undefined ? null : { row: Number(match[2]), col: Number(match[3]) } };
}
