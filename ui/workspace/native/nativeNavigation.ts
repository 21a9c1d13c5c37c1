// Next/previous change over a backend session. The backend knows the runs of
// adjacent changed rows, so one press moves past a whole run and the run's
// position among all runs is known ("変更 n / N").
import type { ChangeBlock } from '../diff-view/displayRows';
import type { NativeChangeRun, NativeDirection } from './nativeEngine';

export type FindChangeRun = (fromIndex: number | null, direction: NativeDirection) => Promise<NativeChangeRun | null>;

export interface CurrentRun {
  block: ChangeBlock;
  ordinal: number;
}

/**
 * The run to move to. From a current run still in view the move is relative to it; otherwise
 * relative to the top of the viewport.
 */
export async function locateChangeRun(
  findRun: FindChangeRun,
  current: CurrentRun | null,
  visible: { start: number; end: number },
  direction: NativeDirection,
): Promise<CurrentRun | null> {
  const block = current?.block ?? null;
  const inView = block !== null && block.startRow < visible.end && block.endRow > visible.start;
  let from: number | null;
  if (direction === 'next') from = inView ? block.endRow - 1 : visible.start > 0 ? visible.start - 1 : null;
  else {
    from = inView ? block.startRow : visible.start;
    if (from === 0) return null;
  }
  const run = await findRun(from, direction);
  return run === null ? null : { block: { startRow: run.startIndex, endRow: run.endIndex }, ordinal: run.ordinal };
}
