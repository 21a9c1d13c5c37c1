// A row source over built display rows that adds intra-line highlights lazily, as rows are asked for.
import type { DiffLine } from '../../diff_engine';
import type { DisplayModel } from './displayModel';
import { clipRanges, type DisplayRow, type HighlightRange } from './displayRows';

export interface RowSource {
  rowCount: number;
  /** null = the row is not loaded yet and is drawn as a placeholder. */
  getRow(index: number): DisplayRow | null;
  /**
   * Every row's text without highlights, cheap enough to ask of all rows: what wrapping long lines
   * measures. A source without it (rows loaded page by page) is not wrapped.
   */
  plainRowAt?(index: number): DisplayRow;
}

export interface InlineHighlights {
  left: HighlightRange[];
  right: HighlightRange[];
}
export type InlineHighlighter = (left: string, right: string) => InlineHighlights;

/** Highlights kept per comparison; far more than fit on a screen, few enough to bound memory. */
export const INLINE_CACHE_LIMIT = 4_000;

/** A bounded map that forgets the oldest entries first. */
export class BoundedCache<K, V> {
  private readonly map = new Map<K, V>();
  constructor(private readonly limit: number) {}
  get(key: K): V | undefined {
    return this.map.get(key);
  }
  set(key: K, value: V): void {
    if (this.map.size >= this.limit) {
      const oldest = this.map.keys().next();
      if (!oldest.done) this.map.delete(oldest.value);
    }
    this.map.set(key, value);
  }
  get size(): number {
    return this.map.size;
  }
}

/** Highlights by source row, shared by both layouts of one comparison. */
export type HighlightCache = BoundedCache<number, InlineHighlights>;
export function createHighlightCache(): HighlightCache {
  return new BoundedCache(INLINE_CACHE_LIMIT);
}

function needsHighlights(row: DisplayRow): boolean {
  if (row.kind === 'fold' || row.inlineRanges !== undefined) return false;
  return row.layout === 'split' ? row.kind === 'modified' : row.sourceKind === 'modified';
}

/**
 * Rows of a display model, made on first request, with highlights of modified rows computed then.
 * Returned rows keep their identity between calls so memoised row views do not redraw.
 */
export function createModelRowSource(
  model: Pick<DisplayModel, 'rowCount' | 'rowAt'>,
  lines: readonly DiffLine[],
  highlighter: InlineHighlighter | null,
  cache: HighlightCache = createHighlightCache(),
): RowSource {
  const made = new BoundedCache<number, DisplayRow>(INLINE_CACHE_LIMIT);
  const highlightsOf = (sourceIndex: number): InlineHighlights => {
    let found = cache.get(sourceIndex);
    if (!found) {
      const line = lines[sourceIndex];
      try {
        found = highlighter!(line.leftContent ?? '', line.rightContent ?? '');
      } catch {
        // A failed refinement leaves the row with its row colour only.
        found = { left: [], right: [] };
      }
      cache.set(sourceIndex, found);
    }
    return found;
  };
  const make = (index: number): DisplayRow => {
    // Ranges that came with the result win; the others are computed from the full line text.
    const row = model.rowAt(index);
    if (highlighter === null || !needsHighlights(row) || row.kind === 'fold') return row;
    const h = highlightsOf(row.sourceIndex);
    if (row.layout === 'split') {
      return { ...row, inlineRanges: { left: clipRanges(h.left, row.leftContent?.length ?? 0), right: clipRanges(h.right, row.rightContent?.length ?? 0) } };
    }
    return { ...row, inlineRanges: clipRanges(row.side === 'left' ? h.left : h.right, row.content.length) };
  };
  return {
    rowCount: model.rowCount,
    plainRowAt: (index) => model.rowAt(index),
    getRow(index: number): DisplayRow | null {
      if (index < 0 || index >= model.rowCount) return null;
      let row = made.get(index);
      if (!row) {
        row = make(index);
        made.set(index, row);
      }
      return row;
    },
  };
}

/** A row source over a plain list, for callers that build their rows themselves. */
export function rowSourceFromRows(rows: readonly DisplayRow[]): RowSource {
  return { rowCount: rows.length, getRow: (index) => rows[index] ?? null, plainRowAt: (index) => rows[index] };
}
