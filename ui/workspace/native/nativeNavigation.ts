// Next/previous change over a backend session. The backend knows every
// changed row; the page rows tell where a run of changes ends, so one press
// moves past the whole run instead of a single row.
import { isChangedRow, type ChangeBlock, type DisplayRow } from '../diff-view/displayRows';
import type { NativeDirection } from './nativeEngine';

/** Rows scanned beyond a found change to find the end of its run; a longer run is walked in steps of this size. */
export const MAX_CHANGE_RUN_SCAN_ROWS = 1_200;

export interface ChangeNavigationSource {
  rowCount: number;
  findChange(fromIndex: number | null, direction: NativeDirection): Promise<number | null>;
  /** A loaded row, or null. */
  rowAt(index: number): DisplayRow | null;
  /** Loads the page holding `index`; settles also when loading failed. */
  loadRowAt(index: number): Promise<void>;
}

async function changedAt(source: ChangeNavigationSource, index: number): Promise<boolean> {
  let row = source.rowAt(index);
  if (row === null) {
    await source.loadRowAt(index);
    row = source.rowAt(index);
  }
  return isChangedRow(row);
}

/** Last index reached from `index` in `step` direction while rows stay changed, not passing `bound`. */
async function runEnd(source: ChangeNavigationSource, index: number, step: 1 | -1, bound: number): Promise<number> {
  let at = index;
  for (let scanned = 0; scanned < MAX_CHANGE_RUN_SCAN_ROWS; scanned++) {
    const next = at + step;
    if (step === 1 ? next > bound : next < bound) break;
    if (!(await changedAt(source, next))) break;
    at = next;
  }
  return at;
}

/**
 * The run of changes to move to. From a current run still in view the move is relative to it;
 * otherwise relative to the top of the viewport.
 */
export async function locateChange(
  source: ChangeNavigationSource,
  current: ChangeBlock | null,
  visible: { start: number; end: number },
  direction: NativeDirection,
): Promise<ChangeBlock | null> {
  if (source.rowCount === 0) return null;
  const inView = current !== null && current.startRow < visible.end && current.endRow > visible.start;
  if (direction === 'next') {
    const from = inView ? current.endRow - 1 : visible.start > 0 ? visible.start - 1 : null;
    const hit = await source.findChange(from, 'next');
    if (hit === null) return null;
    return { startRow: hit, endRow: (await runEnd(source, hit, 1, source.rowCount - 1)) + 1 };
  }
  const from = inView ? current.startRow : visible.start;
  if (from === 0) return null;
  const hit = await source.findChange(from, 'previous');
  if (hit === null) return null;
  // The added half of a modified pair in one column follows the listed removed half.
  const end = await runEnd(source, hit, 1, from - 1);
  return { startRow: await runEnd(source, hit, -1, 0), endRow: end + 1 };
}
