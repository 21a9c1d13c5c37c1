// A row source over built display rows that adds intra-line highlights lazily, as rows are asked for.
import type { DiffLine } from '../../diff_engine/types';
import { clipRanges, type DisplayRow, type HighlightRange } from './displayRows';

export interface RowSource {
  rowCount: number;
  /** null = the row is not loaded yet and is drawn as a placeholder. */
  getRow(index: number): DisplayRow | null;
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
 * Rows as built, with highlights of modified rows computed on first request. Returned rows keep
 * their identity between calls so memoised row views do not redraw.
 */
export function createModelRowSource(
  rows: readonly DisplayRow[],
  lines: readonly DiffLine[],
  highlighter: InlineHighlighter | null,
  cache: HighlightCache = createHighlightCache(),
): RowSource {
  const derived = new BoundedCache<number, DisplayRow>(INLINE_CACHE_LIMIT);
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
  return {
    rowCount: rows.length,
    getRow(index: number): DisplayRow | null {
      const row = rows[index];
      if (row === undefined) return null;
      if (highlighter === null || !needsHighlights(row) || row.kind === 'fold') return row;
      const known = derived.get(index);
      if (known) return known;
      const h = highlightsOf(row.sourceIndex);
      let out: DisplayRow;
      if (row.layout === 'split') {
        out = {
          ...row,
          inlineRanges: { left: clipRanges(h.left, row.leftContent?.length ?? 0), right: clipRanges(h.right, row.rightContent?.length ?? 0) },
        };
      } else {
        out = { ...row, inlineRanges: clipRanges(row.side === 'left' ? h.left : h.right, row.content.length) };
      }
      derived.set(index, out);
      return out;
    },
  };
}

/** A row source over a plain list, for callers that build their rows themselves. */
export function rowSourceFromRows(rows: readonly DisplayRow[]): RowSource {
  return { rowCount: rows.length, getRow: (index) => rows[index] ?? null };
}
