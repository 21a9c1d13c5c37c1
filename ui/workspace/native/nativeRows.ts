// Backend rows as the diff view draws them.
import { computeInlineHighlights } from '../../diff_engine';
import { clipRanges, truncateCell, type DisplayRow, type SplitDisplayRow, type UnifiedDisplayRow } from '../diff-view/displayRows';
import { BoundedCache, INLINE_CACHE_LIMIT, type InlineHighlighter, type InlineHighlights } from '../diff-view/rowSource';
import type { NativeLayout, NativeRow } from './nativeEngine';

function cell(content: string | null, cutByBackend: boolean): { text: string | null; truncated: boolean } {
  if (content === null) return { text: null, truncated: false };
  const { text, truncated } = truncateCell(content);
  return { text, truncated: truncated || cutByBackend };
}

export function toDisplayRow(row: NativeRow, layout: NativeLayout): DisplayRow {
  if (layout === 'split') {
    const left = cell(row.leftContent, row.leftTruncated);
    const right = cell(row.rightContent, row.rightTruncated);
    const split: SplitDisplayRow = {
      layout: 'split',
      kind: row.type,
      sourceIndex: row.index,
      leftLineNo: row.leftLineNo,
      rightLineNo: row.rightLineNo,
      leftContent: left.text,
      rightContent: right.text,
      leftNoNewlineAtEof: row.leftNoNewlineAtEof,
      rightNoNewlineAtEof: row.rightNoNewlineAtEof,
    };
    if (left.truncated) split.leftTruncated = true;
    if (right.truncated) split.rightTruncated = true;
    return split;
  }
  const side = row.side ?? 'left';
  // The backend fills both sides of the underlying row; displayType and side pick the line.
  const kind: UnifiedDisplayRow['kind'] = row.displayType === 'modified' ? (side === 'left' ? 'removed' : 'added') : row.displayType;
  const content = cell(side === 'left' ? row.leftContent : row.rightContent, side === 'left' ? row.leftTruncated : row.rightTruncated);
  const unified: UnifiedDisplayRow = {
    layout: 'unified',
    kind,
    side,
    sourceKind: row.type,
    sourceIndex: row.index,
    leftLineNo: kind === 'added' ? null : row.leftLineNo,
    rightLineNo: kind === 'removed' ? null : row.rightLineNo,
    content: content.text ?? '',
    noNewlineAtEof: side === 'left' ? row.leftNoNewlineAtEof : row.rightNoNewlineAtEof,
  };
  if (content.truncated) unified.truncated = true;
  return unified;
}

/** A row as the page keeps it: what is drawn, and for a modified row both of its texts as drawn. */
export interface NativePageRow {
  display: DisplayRow;
  pair: { key: string; left: string; right: string } | null;
}

export function toPageRow(row: NativeRow, layout: NativeLayout): NativePageRow {
  const display = toDisplayRow(row, layout);
  if (row.type !== 'modified') return { display, pair: null };
  // Both halves of a pair in one column share the key, so their highlights are computed once.
  const key = `${row.leftLineNo ?? ''}:${row.rightLineNo ?? ''}`;
  return { display, pair: { key, left: truncateCell(row.leftContent ?? '').text, right: truncateCell(row.rightContent ?? '').text } };
}

export const nativeWordHighlighter: InlineHighlighter = (left, right) => computeInlineHighlights(left, right, { precision: 'word' });

/**
 * Word highlights for the modified rows the view draws, computed when a row is first asked for,
 * never for rows off screen. A drawn row keeps its identity so that it is not redrawn.
 */
export class NativeRowHighlights {
  private readonly byPair = new BoundedCache<string, InlineHighlights>(INLINE_CACHE_LIMIT);
  private readonly drawn = new WeakMap<DisplayRow, DisplayRow>();

  constructor(private readonly highlight: InlineHighlighter = nativeWordHighlighter) {}

  rowOf(entry: NativePageRow | null): DisplayRow | null {
    if (entry === null) return null;
    const { display, pair } = entry;
    if (pair === null || display.kind === 'fold') return display;
    const known = this.drawn.get(display);
    if (known) return known;
    let h = this.byPair.get(pair.key);
    if (!h) {
      try {
        h = this.highlight(pair.left, pair.right);
      } catch {
        h = { left: [], right: [] }; // the row keeps its row colour
      }
      this.byPair.set(pair.key, h);
    }
    const row: DisplayRow =
      display.layout === 'split'
        ? { ...display, inlineRanges: { left: clipRanges(h.left, display.leftContent?.length ?? 0), right: clipRanges(h.right, display.rightContent?.length ?? 0) } }
        : { ...display, inlineRanges: clipRanges(display.side === 'left' ? h.left : h.right, display.content.length) };
    this.drawn.set(display, row);
    return row;
  }
}
