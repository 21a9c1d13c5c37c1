import { describe, expect, it } from 'vitest';
import { runSearch, searchPercent, type SlicedSearch } from './textDiffJob';
import { progressTransitionViolation, type WorkerProgress } from './workerProtocol';

/** A search that reaches `costs[i]` after its i-th slice and settles after the last. */
function steppedSearch(costs: number[], maxEditCost: number): SlicedSearch & { slices: number } {
  let i = -1;
  return {
    slices: 0,
    advance() {
      this.slices++;
      i++;
      return i >= costs.length - 1;
    },
    get editCost() {
      return costs[Math.max(0, i)];
    },
    maxEditCost,
  };
}

const first: WorkerProgress = { percent: 0, pipelineStage: 'compare', stage: 'diffing', completedUnits: 0, totalUnits: 100, message: null };
const last: WorkerProgress = { percent: 99, pipelineStage: 'compare', stage: 'diffComplete', completedUnits: 100, totalUnits: 100, message: null };

describe('text diff job progress', () => {
  it.each([
    ['nothing searched yet', 0, 1000, 1],
    ['half the largest cost: a quarter of the work', 500, 1000, 25],
    ['the largest cost', 1000, 1000, 98],
    ['beyond it, held at the bar’s end', 5000, 1000, 98],
    ['a search with no cost to reach', 0, 0, 1],
  ])('puts %s at %i%%', (_reason, cost, max, percent) => {
    expect(searchPercent(cost, max)).toBe(percent);
  });

  it('reports only growth, in reports that keep the protocol between the first and the last', async () => {
    const search = steppedSearch([0, 1, 1, 300, 300, 700, 999, 1000], 1000);
    const posted: WorkerProgress[] = [first];
    const settled = await runSearch(search, { reportProgress: (p) => void posted.push(p), isCancellationRequested: () => false }, 100, async () => {});
    posted.push(last);
    expect(settled).toBe(true);
    for (let i = 1; i < posted.length; i++) expect(progressTransitionViolation(posted[i - 1], posted[i])).toBeNull();
    const percents = posted.slice(1, -1).map((p) => p.percent);
    expect(percents).toEqual([...new Set(percents)].sort((a, b) => a - b));
    expect(posted.slice(1, -1).map((p) => p.message)).toContain('テキスト差分を計算しています（300 行の違いまで探索済み）');
  });

  it('stops between slices once the job is cancelled', async () => {
    const search = steppedSearch([0, 10, 20, 30, 40, 50], 50);
    let cancelled = false;
    const settled = await runSearch(
      search,
      { reportProgress: () => {}, isCancellationRequested: () => cancelled },
      100,
      async () => {
        if (search.slices === 2) cancelled = true;
      },
    );
    expect(settled).toBe(false);
    expect(search.slices).toBe(2);
  });
});
