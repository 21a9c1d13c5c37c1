// Backend rows as the diff view draws them.
import { truncateCell, type DisplayRow, type SplitDisplayRow, type UnifiedDisplayRow } from '../diff-view/displayRows';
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
