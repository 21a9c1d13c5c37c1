// Rows of two sheets aligned by content, so that an inserted row shows as one added row
// instead of shifting every row below it. Rows are interned to integer ids (the whole row,
// or one key column) and aligned as an LCS of those ids.
import { diffArrays } from 'diff';

/**
 * Edits the LCS search may spend on the part between the common head and tail. The search
 * costs about (rows × edits); 2,000 edits over 25,000 rows stays near 150 ms. Past it the
 * rows that occur once on each side anchor the alignment and each gap is searched alone.
 */
export const ROW_ALIGNMENT_MAX_EDITS = 2_000;
/** Anchored gaps are searched again at most this deep; deeper gaps pair rows in order. */
const MAX_ANCHOR_DEPTH = 4;
/**
 * A gap of unmatched rows up to this many left × right rows is paired by likeness (equal
 * cells), so that the changed row pairs with its old self and not with a deleted neighbour.
 * Larger gaps, where the sheets have little in common anyway, pair in order.
 */
export const ROW_PAIRING_MAX_PAIRS = 4_096;

/** One row of the aligned grid: the source row on each side, or -1 where that side has none. */
export interface AlignedRows {
  left: Int32Array;
  right: Int32Array;
}

export interface RowAlignmentOptions {
  /** Column whose text identifies a row; null aligns by the whole row. */
  keyColumn: number | null;
}

function rowKey(row: readonly string[]): string {
  // Trailing empty cells do not make a row different: sheets of other widths still align.
  let end = row.length;
  while (end > 0 && row[end - 1] === '') end--;
  let key = '';
  for (let c = 0; c < end; c++) key += row[c].length + ':' + row[c];
  return key;
}

function internRows(left: readonly string[][], right: readonly string[][], keyColumn: number | null): [Int32Array, Int32Array] {
  const ids = new Map<string, number>();
  const intern = (rows: readonly string[][]): Int32Array => {
    const out = new Int32Array(rows.length);
    for (let i = 0; i < rows.length; i++) {
      const key = keyColumn === null ? rowKey(rows[i]) : (rows[i][keyColumn] ?? '');
      let id = ids.get(key);
      if (id === undefined) {
        id = ids.size;
        ids.set(key, id);
      }
      out[i] = id;
    }
    return out;
  };
  return [intern(left), intern(right)];
}

/** Matched index pairs, in order, between a[aStart, aEnd) and b[bStart, bEnd). */
type Matches = number[];

function pushRun(matches: Matches, aFrom: number, bFrom: number, count: number) {
  for (let k = 0; k < count; k++) matches.push(aFrom + k, bFrom + k);
}

/** LCS of the two ranges within the edit bound, or false when it would take more edits. */
function boundedLcs(a: Int32Array, b: Int32Array, aStart: number, aEnd: number, bStart: number, bEnd: number, matches: Matches): boolean {
  const changes = diffArrays(Array.from(a.subarray(aStart, aEnd)), Array.from(b.subarray(bStart, bEnd)), {
    maxEditLength: ROW_ALIGNMENT_MAX_EDITS,
  });
  if (changes === undefined) return false;
  let i = aStart;
  let j = bStart;
  for (const change of changes) {
    const n = change.count ?? change.value.length;
    if (change.added) j += n;
    else if (change.removed) i += n;
    else {
      pushRun(matches, i, j, n);
      i += n;
      j += n;
    }
  }
  return true;
}

/** Ids that occur exactly once in each range, as pairs of positions in increasing order of a. */
function uniqueAnchors(a: Int32Array, b: Int32Array, aStart: number, aEnd: number, bStart: number, bEnd: number): [number, number][] {
  const countA = new Map<number, number>();
  const countB = new Map<number, number>();
  const posB = new Map<number, number>();
  for (let i = aStart; i < aEnd; i++) countA.set(a[i], (countA.get(a[i]) ?? 0) + 1);
  for (let j = bStart; j < bEnd; j++) {
    countB.set(b[j], (countB.get(b[j]) ?? 0) + 1);
    posB.set(b[j], j);
  }
  const pairs: [number, number][] = [];
  for (let i = aStart; i < aEnd; i++) {
    if (countA.get(a[i]) === 1 && countB.get(a[i]) === 1) pairs.push([i, posB.get(a[i]) as number]);
  }
  // Longest increasing run of b positions (patience sorting) keeps the anchors in order on both sides.
  const tails: number[] = [];
  const previous = new Int32Array(pairs.length).fill(-1);
  for (let k = 0; k < pairs.length; k++) {
    let lo = 0;
    let hi = tails.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (pairs[tails[mid]][1] < pairs[k][1]) lo = mid + 1;
      else hi = mid;
    }
    if (lo > 0) previous[k] = tails[lo - 1];
    tails[lo] = k;
  }
  const chain: [number, number][] = [];
  for (let k = tails.length > 0 ? tails[tails.length - 1] : -1; k >= 0; k = previous[k]) chain.push(pairs[k]);
  return chain.reverse();
}

function alignRange(a: Int32Array, b: Int32Array, aStart: number, aEnd: number, bStart: number, bEnd: number, depth: number, matches: Matches) {
  while (aStart < aEnd && bStart < bEnd && a[aStart] === b[bStart]) matches.push(aStart++, bStart++);
  let tail = 0;
  while (aEnd - tail > aStart && bEnd - tail > bStart && a[aEnd - 1 - tail] === b[bEnd - 1 - tail]) tail++;
  const innerAEnd = aEnd - tail;
  const innerBEnd = bEnd - tail;
  if (aStart < innerAEnd && bStart < innerBEnd && !boundedLcs(a, b, aStart, innerAEnd, bStart, innerBEnd, matches)) {
    const anchors = depth < MAX_ANCHOR_DEPTH ? uniqueAnchors(a, b, aStart, innerAEnd, bStart, innerBEnd) : [];
    let i = aStart;
    let j = bStart;
    for (const [ai, bj] of anchors) {
      alignRange(a, b, i, ai, j, bj, depth + 1, matches);
      matches.push(ai, bj);
      i = ai + 1;
      j = bj + 1;
    }
    if (anchors.length > 0) alignRange(a, b, i, innerAEnd, j, innerBEnd, depth + 1, matches);
  }
  pushRun(matches, innerAEnd, innerBEnd, tail);
}

function likeness(a: readonly string[], b: readonly string[]): number {
  let same = 0;
  const n = Math.min(a.length, b.length);
  for (let c = 0; c < n; c++) if (a[c] !== '' && a[c] === b[c]) same++;
  return same;
}

/**
 * Pairs rows of a gap in order so that paired rows share as many cells as possible; rows
 * that share nothing stay unpaired. Returns matched (left, right) pairs, ascending.
 */
function pairByLikeness(left: readonly string[][], right: readonly string[][], i0: number, i1: number, j0: number, j1: number): number[] {
  const n = i1 - i0;
  const m = j1 - j0;
  const score = new Int32Array((n + 1) * (m + 1));
  const at = (i: number, j: number) => i * (m + 1) + j;
  for (let i = n - 1; i >= 0; i--) {
    for (let j = m - 1; j >= 0; j--) {
      const like = likeness(left[i0 + i], right[j0 + j]);
      const pair = like > 0 ? like + score[at(i + 1, j + 1)] : -1;
      score[at(i, j)] = Math.max(pair, score[at(i + 1, j)], score[at(i, j + 1)]);
    }
  }
  const pairs: number[] = [];
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    const like = likeness(left[i0 + i], right[j0 + j]);
    if (like > 0 && score[at(i, j)] === like + score[at(i + 1, j + 1)]) {
      pairs.push(i0 + i, j0 + j);
      i++;
      j++;
    } else if (score[at(i, j)] === score[at(i + 1, j)]) i++;
    else j++;
  }
  return pairs;
}

/**
 * Aligns two sheets' rows. Between two matched rows, unmatched rows pair up in order as
 * changed rows when rows are compared whole (a row with one edited cell stays one row);
 * with a key column they are different records and stand alone, removed then added.
 */
export function alignRows(left: readonly string[][], right: readonly string[][], options: RowAlignmentOptions): AlignedRows {
  const [a, b] = internRows(left, right, options.keyColumn);
  const matches: Matches = [];
  alignRange(a, b, 0, a.length, 0, b.length, 0, matches);
  const outLeft: number[] = [];
  const outRight: number[] = [];
  const pairGaps = options.keyColumn === null;
  const emitUnpaired = (i0: number, i1: number, j0: number, j1: number) => {
    for (let i = i0; i < i1; i++) {
      outLeft.push(i);
      outRight.push(-1);
    }
    for (let j = j0; j < j1; j++) {
      outLeft.push(-1);
      outRight.push(j);
    }
  };
  const emitGap = (i0: number, i1: number, j0: number, j1: number) => {
    if (!pairGaps || i0 === i1 || j0 === j1) {
      emitUnpaired(i0, i1, j0, j1);
      return;
    }
    if ((i1 - i0) === (j1 - j0) || (i1 - i0) * (j1 - j0) > ROW_PAIRING_MAX_PAIRS) {
      const n = Math.min(i1 - i0, j1 - j0);
      for (let k = 0; k < n; k++) {
        outLeft.push(i0 + k);
        outRight.push(j0 + k);
      }
      emitUnpaired(i0 + n, i1, j0 + n, j1);
      return;
    }
    const pairs = pairByLikeness(left, right, i0, i1, j0, j1);
    let i = i0;
    let j = j0;
    for (let k = 0; k < pairs.length; k += 2) {
      emitUnpaired(i, pairs[k], j, pairs[k + 1]);
      outLeft.push(pairs[k]);
      outRight.push(pairs[k + 1]);
      i = pairs[k] + 1;
      j = pairs[k + 1] + 1;
    }
    emitUnpaired(i, i1, j, j1);
  };
  let i = 0;
  let j = 0;
  for (let k = 0; k < matches.length; k += 2) {
    emitGap(i, matches[k], j, matches[k + 1]);
    outLeft.push(matches[k]);
    outRight.push(matches[k + 1]);
    i = matches[k] + 1;
    j = matches[k + 1] + 1;
  }
  emitGap(i, a.length, j, b.length);
  return { left: Int32Array.from(outLeft), right: Int32Array.from(outRight) };
}
