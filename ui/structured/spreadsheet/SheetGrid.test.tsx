// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { compareWorkbooks } from './excelDiff';
import { DEFAULT_COLUMN_WIDTH, DEFAULT_ROW_HEIGHT } from './gridLayout';
import { NEW_CELLS_PER_FRAME, SheetGrid } from './SheetGrid';

const VIEW = { width: 20 * DEFAULT_COLUMN_WIDTH, height: 40 * DEFAULT_ROW_HEIGHT };

function sheetOf(rows: number, cols: number) {
  const grid = Array.from({ length: rows }, (_, r) => Array.from({ length: cols }, (_, c) => `${r}:${c}`));
  const changed = grid.map((row) => row.map((v) => `${v}*`));
  return compareWorkbooks({ v: 2, sheets: [{ name: 'S', rows: grid }] }, { v: 2, sheets: [{ name: 'S', rows: changed }] }).sheets[0];
}

const drawn = () => document.querySelectorAll('.ss-cell').length;

describe('sheet grid drawing', () => {
  let frames: FrameRequestCallback[] = [];
  beforeEach(() => {
    frames = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    vi.stubGlobal('cancelAnimationFrame', () => undefined);
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(VIEW.width);
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(VIEW.height);
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });
  const nextFrame = () =>
    act(() => {
      const due = frames;
      frames = [];
      for (const callback of due) callback(0);
    });

  it('puts a screen of new cells into the page over several frames, the ones in view first, until all are there', () => {
    const sheet = sheetOf(200, 40);
    render(<SheetGrid sheet={sheet} selected={null} onSelect={() => undefined} reveal={null} />);
    expect(drawn()).toBe(NEW_CELLS_PER_FRAME);
    // The top-left of the view comes first; the overscan past its edges comes last.
    expect(document.querySelector('[data-cell="A1"]')).not.toBeNull();
    expect(document.querySelector('[data-cell="W1"]')).toBeNull();
    const counts = [drawn()];
    while (frames.length > 0) {
      nextFrame();
      counts.push(drawn());
    }
    // 21 columns × 41 rows in view, and 3 more of each past the edges.
    expect(counts.at(-1)).toBe(24 * 44);
    for (let i = 1; i < counts.length; i++) expect(counts[i] - counts[i - 1]).toBeLessThanOrEqual(NEW_CELLS_PER_FRAME);
    expect(document.querySelector('[data-cell="X44"]')?.textContent).toContain('43:23 → 43:23*');
  });

  it('draws a sheet that fits the budget at once', () => {
    render(<SheetGrid sheet={sheetOf(10, 5)} selected={null} onSelect={() => undefined} reveal={null} />);
    expect([drawn(), frames.length]).toEqual([50, 0]);
  });
});
