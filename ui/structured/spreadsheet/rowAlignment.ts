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

/** Length of the row without its trailing empty cells, which do not make rows differ. */
function trimmedLength(row: readonly string[]): number {
  let end = row.length;
  while (end > 0 && row[end - 1] === '') end--;
  return end;
}

function hashCells(row: readonly string[], length: number): number {
  let h = 0x811c9dc5;
  for (let c = 0; c < length; c++) {
    const text = row[c];
    for (let k = 0; k < text.length; k++) h = Math.imul(h ^ text.charCodeAt(k), 0x01000193);
    // The cell boundary counts, so that ["ab", ""] and ["a", "b"] hash apart.
    h = Math.imul(h ^ 0x1f, 0x01000193);
  }
  return h >>> 0;
}

function sameCells(a: readonly string[], b: readonly string[], length: number): boolean {
  for (let c = 0; c < length; c++) if (a[c] !== b[c]) return false;
  return true;
}

/**
 * Gives equal rows (or equal key texts) one id. Rows are hashed and equal hashes checked
 * cell by cell: cheaper than building a text key for every row.
 */
function internRows(left: readonly string[][], right: readonly string[][], keyColumn: number | null): [Int32Array, Int32Array] {
  const buckets = new Map<number, number[]>();
  const representatives: (readonly string[])[] = [];
  const lengths: number[] = [];
  const intern = (rows: readonly string[][]): Int32Array => {
    const out = new Int32Array(rows.length);
    for (let i = 0; i < rows.length; i++) {
      const cells = keyColumn === null ? rows[i] : [rows[i][keyColumn] ?? ''];
      const length = trimmedLength(cells);
      const hash = hashCells(cells, length);
      let bucket = buckets.get(hash);
      if (bucket === undefined) {
        bucket = [];
        buckets.set(hash, bucket);
      }
      let id = -1;
      for (const candidate of bucket) {
        if (lengths[candidate] === length && sameCells(representatives[candidate], cells, length)) {
          id = candidate;
          break;
        }
      }
      if (id < 0) {
        id = representatives.length;
        representatives.push(cells);
        lengths.push(length);
        bucket.push(id);
      }
      out[i] = id;
    }
    return out;
  };
  return [intern(left), intern(right)];
}

/** Matched index pairs, flattened: a0, b0, a1, b1, … in increasing order. */
type Matches = number[];

function pushRun(matches: Matches, aFrom: number, bFrom: number, count: number) {
  for (let k = 0; k < count; k++) matches.push(aFrom + k, bFrom + k);
}

/** LCS of a and b within the edit bound, or null when it would take more edits. */
function boundedLcs(a: Int32Array, b: Int32Array): Matches | null {
  const changes = diffArrays(Array.from(a), Array.from(b), { maxEditLength: ROW_ALIGNMENT_MAX_EDITS });
  if (changes === undefined) return null;
  const matches: Matches = [];
  let i = 0;
  let j = 0;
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
  return matches;
}

/** Ids that occur exactly once on each side, as position pairs in order on both sides. */
function uniqueAnchors(a: Int32Array, b: Int32Array): [number, number][] {
  const countA = new Map<number, number>();
  const countB = new Map<number, number>();
  const posB = new Map<number, number>();
  for (let i = 0; i < a.length; i++) countA.set(a[i], (countA.get(a[i]) ?? 0) + 1);
  for (let j = 0; j < b.length; j++) {
    countB.set(b[j], (countB.get(b[j]) ?? 0) + 1);
    posB.set(b[j], j);
  }
  const pairs: [number, number][] = [];
  for (let i = 0; i < a.length; i++) {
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

/** Keeps the positions whose id occurs on the other side too: no other row can ever match. */
function sharedPositions(a: Int32Array, b: Int32Array): [Int32Array, Int32Array] {
  const inB = new Set<number>(b);
  const inA = new Set<number>(a);
  const keepA: number[] = [];
  const keepB: number[] = [];
  for (let i = 0; i < a.length; i++) if (inB.has(a[i])) keepA.push(i);
  for (let j = 0; j < b.length; j++) if (inA.has(b[j])) keepB.push(j);
  return [Int32Array.from(keepA), Int32Array.from(keepB)];
}

/** Matches between a and b: common head and tail, then an LCS of the rows both sides share. */
function alignIds(a: Int32Array, b: Int32Array, depth: number): Matches {
  const matches: Matches = [];
  let head = 0;
  while (head < a.length && head < b.length && a[head] === b[head]) head++;
  let tail = 0;
  while (tail < a.length - head && tail < b.length - head && a[a.length - 1 - tail] === b[b.length - 1 - tail]) tail++;
  pushRun(matches, 0, 0, head);
  const midA = a.subarray(head, a.length - tail);
  const midB = b.subarray(head, b.length - tail);
  if (midA.length > 0 && midB.length > 0) {
    const [keepA, keepB] = sharedPositions(midA, midB);
    if (keepA.length > 0 && keepB.length > 0) {
      const idsA = keepA.map((i) => midA[i]);
      const idsB = keepB.map((j) => midB[j]);
      const inner = boundedLcs(idsA, idsB) ?? anchoredMatches(idsA, idsB, depth);
      for (let k = 0; k < inner.length; k += 2) matches.push(head + keepA[inner[k]], head + keepB[inner[k + 1]]);
    }
  }
  pushRun(matches, a.length - tail, b.length - tail, tail);
  return matches;
}

/** Past the edit bound: anchor on rows unique to both sides and align each gap alone. */
function anchoredMatches(a: Int32Array, b: Int32Array, depth: number): Matches {
  if (depth >= MAX_ANCHOR_DEPTH) return [];
  const matches: Matches = [];
  let i = 0;
  let j = 0;
  const gap = (ai: number, bj: number) => {
    const inner = alignIds(a.subarray(i, ai), b.subarray(j, bj), depth + 1);
    for (let k = 0; k < inner.length; k += 2) matches.push(i + inner[k], j + inner[k + 1]);
  };
  for (const [ai, bj] of uniqueAnchors(a, b)) {
    gap(ai, bj);
    matches.push(ai, bj);
    i = ai + 1;
    j = bj + 1;
  }
  gap(a.length, b.length);
  return matches;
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
  const matches = alignIds(a, b, 0);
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
