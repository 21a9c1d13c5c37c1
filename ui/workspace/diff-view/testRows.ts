// Compact row lists for tests: one character per row, '=' equal, '-' removed, '+' added, '~' modified.
import type { DiffLine, DiffResult } from '../../diff_engine';

export function linesOf(pattern: string): DiffLine[] {
  const lines: DiffLine[] = [];
  let left = 0;
  let right = 0;
  for (const ch of pattern) {
    const type = ({ '=': 'equal', '-': 'removed', '+': 'added', '~': 'modified' } as const)[ch as '=' | '-' | '+' | '~'];
    if (!type) throw new Error(`unknown row character ${ch}`);
    const hasLeft = type !== 'added';
    const hasRight = type !== 'removed';
    const l = hasLeft ? ++left : null;
    const r = hasRight ? ++right : null;
    lines.push({
      type,
      leftLineNo: l,
      rightLineNo: r,
      leftContent: hasLeft ? `L${l}` : null,
      rightContent: hasRight ? (type === 'equal' ? `L${l}` : `R${r}`) : null,
      leftNoNewlineAtEof: false,
      rightNoNewlineAtEof: false,
    });
  }
  return lines;
}

export function resultOf(pattern: string): DiffResult {
  const lines = linesOf(pattern);
  const count = (t: DiffLine['type']) => lines.filter((l) => l.type === t).length;
  return {
    lines,
    stats: { added: count('added'), removed: count('removed'), modified: count('modified'), unchanged: count('equal'), total: lines.length },
    leftEol: 'lf',
    rightEol: 'lf',
    leftNoNewlineAtEof: false,
    rightNoNewlineAtEof: false,
  };
}
