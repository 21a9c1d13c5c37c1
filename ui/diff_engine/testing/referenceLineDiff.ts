// The default line diff's rows as a plain reading of the pairing rules over jsdiff's own
// components on the line records: the oracle of the typed-array port, in tests and benchmarks.
import { diffArrays } from 'diff';
import { buildLineRecords, type LineRecord } from '../lineDiff';
import type { DiffLine } from '../types';

/** The rows jsdiff's array diff gives; null when `maxEditLength` is exceeded. */
export function referenceRows(leftText: string, rightText: string, ignoreWhitespace = false, maxEditLength?: number): DiffLine[] | null {
  const left = buildLineRecords(leftText, ignoreWhitespace);
  const right = buildLineRecords(rightText, ignoreWhitespace);
  const components = diffArrays<LineRecord>(left.records, right.records, {
    comparator: (a, b) => a.compareKey === b.compareKey,
    ...(maxEditLength === undefined ? {} : { maxEditLength }),
  });
  if (!components) return null;
  const rows: DiffLine[] = [];
  const row = (type: DiffLine['type'], l: LineRecord | undefined, r: LineRecord | undefined): void => {
    rows.push({
      type,
      leftLineNo: l?.lineNo ?? null,
      rightLineNo: r?.lineNo ?? null,
      leftContent: l?.content ?? null,
      rightContent: r?.content ?? null,
      leftNoNewlineAtEof: l !== undefined && left.noNewlineAtEof && l.lineNo === left.totalLines,
      rightNoNewlineAtEof: r !== undefined && right.noNewlineAtEof && r.lineNo === right.totalLines,
    });
  };
  let li = 0;
  let ri = 0;
  for (let c = 0; c < components.length; c++) {
    const { count, added, removed } = components[c];
    if (removed && components[c + 1]?.added) {
      const a = components[++c].count;
      for (let i = 0; i < Math.max(count, a); i++) {
        const l = i < count ? left.records[li++] : undefined;
        const r = i < a ? right.records[ri++] : undefined;
        row(l && r ? 'modified' : l ? 'removed' : 'added', l, r);
      }
    } else if (removed) for (let i = 0; i < count; i++) row('removed', left.records[li++], undefined);
    else if (added) for (let i = 0; i < count; i++) row('added', undefined, right.records[ri++]);
    else for (let i = 0; i < count; i++) row('equal', left.records[li++], right.records[ri++]);
  }
  return rows;
}

export function sameRows(a: DiffLine[], b: DiffLine[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    if (
      x.type !== y.type ||
      x.leftLineNo !== y.leftLineNo ||
      x.rightLineNo !== y.rightLineNo ||
      x.leftContent !== y.leftContent ||
      x.rightContent !== y.rightContent ||
      x.leftNoNewlineAtEof !== y.leftNoNewlineAtEof ||
      x.rightNoNewlineAtEof !== y.rightNoNewlineAtEof
    ) {
      return false;
    }
  }
  return true;
}
