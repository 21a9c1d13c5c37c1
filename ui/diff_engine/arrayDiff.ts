// jsdiff 9.0.0's array diff (its Myers search in `Diff.diffWithOptionsObj`) over typed arrays of
// interned ids. The search visits the same diagonals in the same order, breaks ties the same way and
// makes the same equality checks, so the edit script, the `maxEditLength` answer and the count of
// comparisons are the library's; without a comparison budget it may leave out diagonals that
// cannot reach the end (see `bound`), which changes the count but not the script. What differs is
// the bookkeeping: instead of a linked list of component objects per path, each round records one
// bit per diagonal (came by insertion or by deletion); the winning path is read back from those
// bits and replayed once to rebuild its runs.
//
// Results carry identity strings naming jsdiff 9.0.0, so any change here must keep the
// differential test against the library (arrayDiff.test.ts) green.

export const EDIT_EQUAL = 0;
export const EDIT_REMOVED = 1;
export const EDIT_ADDED = 2;
export type EditKind = typeof EDIT_EQUAL | typeof EDIT_REMOVED | typeof EDIT_ADDED;

/**
 * The path bits of one search are bounded so that a pathological pair fails with a message
 * instead of exhausting the worker's memory, and so that bit positions stay small integers:
 * 2^31 bits are 256 MiB, reached near an edit cost of 65,000 lines between texts of equal
 * length, far beyond what the search finishes within the worker's time-out.
 */
export const ARRAY_DIFF_MAX_TRACE_BITS = 2 ** 31 - 1;

/** Components in order, as jsdiff lists them: runs of one kind, never two runs of one kind in a row. */
export interface EditScript {
  readonly length: number;
  readonly kinds: Uint8Array;
  readonly counts: Int32Array;
  /** Inserted plus removed tokens. */
  readonly editCost: number;
}

export type ArrayDiffOutcome =
  | { status: 'found'; script: EditScript; comparisons: number }
  /** The shortest script needs more than `maxEditLength` edits (jsdiff answers undefined). */
  | { status: 'editLimit'; comparisons: number }
  /** The `maxComparisons + 1`-th equality check was reached. */
  | { status: 'comparisonLimit'; comparisons: number }
  /** `hasTimedOut` said so before a round (jsdiff's `timeout`, answering undefined). */
  | { status: 'timedOut'; comparisons: number }
  | { status: 'traceLimit'; comparisons: number };

export interface ArrayDiffOptions {
  /** jsdiff's `maxEditLength`: no script with more inserted plus removed tokens is looked for. */
  maxEditLength?: number;
  /**
   * Stops the search at the equality check that would exceed this many; for callers that budget
   * their comparator calls. Checks are counted exactly as jsdiff calls its comparator.
   */
  maxComparisons?: number;
  /** Asked before every round, as jsdiff reads its clock for `timeout`. */
  hasTimedOut?: () => boolean;
  /** Path bits allowed (ARRAY_DIFF_MAX_TRACE_BITS unless given). */
  maxTraceBits?: number;
}

const NO_PATH = -2;

const STALE_PATH_MESSAGE = 'array diff read a path older than the previous edit cost';
const UNBOUNDED = 0x3fffffff;

/**
 * One search, run in slices so that a worker can post progress and read a cancellation between them.
 * `advance` runs whole rounds (one edit cost each) until the work given is spent or the search settles.
 */
export class ArrayDiffSearch {
  private readonly oldIds: Int32Array;
  private readonly newIds: Int32Array;
  /**
   * One byte of each id's hash. Away from the winning path nearly every comparison fails, and the
   * diagonals' positions spread over the whole texts, so the search waits on memory: a byte per line
   * keeps four times as many lines in cache, and equal bytes are checked on the ids themselves.
   * Measured on 20 MB a side with 1 % of lines edited: the search takes about a third less time.
   */
  private readonly oldPrints: Uint8Array;
  private readonly newPrints: Uint8Array;
  private readonly maxEdit: number;
  /**
   * No path of the search costs more than this: `maxEdit`, or less when a script of some cost is
   * known (editCostUpperBound). The search then visits only diagonals that can still reach the end
   * within it: a diagonal's value depends on its two neighbours one round earlier, so those at
   * distance above `bound − e` from the end's diagonal at round e cannot shape any path the search
   * ends on, nor move the diagonal range that the others see. On texts that mostly agree this
   * halves the diagonals visited, with the same script (checked against the library).
   */
  private bound: number;
  /** Whether `bound` came from a known script, so diagonals outside the reach are left out. */
  private pruned = false;
  /**
   * A script's cost is looked for once the diagonals visited pass the tokens of both sides, so that
   * finding it never costs more than the search has already spent; most searches (the word
   * matcher's short token lists) end before. Little is lost by waiting: the reach narrows the
   * diagonals only once the edit cost passes half the bound. Never with a comparison budget, which
   * counts the comparisons made on every diagonal.
   */
  private costLookedFor: boolean;
  private visited = 0;
  private readonly endDiagonal: number;
  private readonly maxComparisons: number;
  private readonly hasTimedOut: (() => boolean) | undefined;
  private readonly maxTraceBits: number;
  private readonly offset: number;
  /** Furthest old position per diagonal (new position = old − diagonal), or NO_PATH. */
  private readonly bestOld: Int32Array;
  /** Round in which each diagonal's path was written; a path is only ever read one round later. */
  private readonly writtenIn: Int32Array;
  private trace = new Int32Array(1024);
  /** First bit of the current round, and how many diagonals it visits. */
  private traceBits = 0;
  private roundVisits = 0;
  private roundStart = new Int32Array(64);
  private roundLow = new Int32Array(64);
  private editLength = 1;
  private minDiagonal = -UNBOUNDED;
  private maxDiagonal = UNBOUNDED;
  private comparisonCount = 0;
  private settled: ArrayDiffOutcome | null = null;

  constructor(oldIds: Int32Array, newIds: Int32Array, options: ArrayDiffOptions = {}) {
    this.oldIds = oldIds;
    this.newIds = newIds;
    this.oldPrints = fingerprints(oldIds);
    this.newPrints = fingerprints(newIds);
    const n = oldIds.length;
    const m = newIds.length;
    this.maxEdit = options.maxEditLength == null ? n + m : Math.max(0, Math.min(n + m, Math.floor(options.maxEditLength)));
    this.maxComparisons = options.maxComparisons ?? Infinity;
    this.hasTimedOut = options.hasTimedOut;
    this.maxTraceBits = Math.min(options.maxTraceBits ?? ARRAY_DIFF_MAX_TRACE_BITS, ARRAY_DIFF_MAX_TRACE_BITS);
    this.bound = this.maxEdit;
    this.costLookedFor = options.maxComparisons !== undefined;
    this.endDiagonal = n - m;
    this.offset = this.maxEdit + 1;
    this.bestOld = new Int32Array(2 * this.maxEdit + 3).fill(NO_PATH);
    this.writtenIn = new Int32Array(2 * this.maxEdit + 3);

    // Round 0: the common prefix.
    const prefixOld = this.extend(-1, 0);
    if (prefixOld === NO_PATH) return;
    if (prefixOld + 1 >= n && prefixOld + 1 >= m) {
      this.settle(0, 0);
      return;
    }
    this.bestOld[this.offset] = prefixOld;
    this.writtenIn[this.offset] = 0;
  }

  /** Edit cost every script was searched to: the shortest needs more, or equals it once found. */
  get editCost(): number {
    return this.settled?.status === 'found' ? this.settled.script.editCost : this.editLength - 1;
  }

  /** The largest edit cost this search may reach. */
  get maxEditCost(): number {
    return this.bound;
  }

  get comparisons(): number {
    return this.comparisonCount;
  }

  get outcome(): ArrayDiffOutcome | null {
    return this.settled;
  }

  /** Runs rounds until about `work` diagonal visits and comparisons are spent; true once settled. */
  advance(work = Infinity): boolean {
    const startComparisons = this.comparisonCount;
    let visits = 0;
    while (this.settled === null) {
      if (this.editLength > this.maxEdit) {
        this.settled = { status: 'editLimit', comparisons: this.comparisonCount };
        break;
      }
      if (this.editLength > this.bound) throw new Error('array diff found no script within the cost of one it knew');
      if (!this.costLookedFor && this.visited >= this.oldIds.length + this.newIds.length) {
        this.costLookedFor = true;
        const known = editCostUpperBound(this.oldIds, this.newIds);
        if (known < this.bound) {
          this.bound = known;
          this.pruned = true;
        }
      }
      if (this.hasTimedOut?.()) {
        this.settled = { status: 'timedOut', comparisons: this.comparisonCount };
        break;
      }
      const visitedInRound = this.round();
      visits += visitedInRound;
      this.visited += visitedInRound;
      if (visits + this.comparisonCount - startComparisons >= work) break;
    }
    return this.settled !== null;
  }

  /** Extends the path on `diagonal` from `oldPos` over equal tokens; NO_PATH when the comparison budget ran out. */
  private extend(oldPos: number, diagonal: number): number {
    const a = this.oldIds;
    const b = this.newIds;
    const pa = this.oldPrints;
    const pb = this.newPrints;
    const n = a.length;
    const m = b.length;
    let newPos = oldPos - diagonal;
    const limit = this.maxComparisons;
    let count = this.comparisonCount;
    while (newPos + 1 < m && oldPos + 1 < n) {
      if (++count > limit) {
        this.comparisonCount = count;
        this.settled = { status: 'comparisonLimit', comparisons: count };
        return NO_PATH;
      }
      if (pa[oldPos + 1] !== pb[newPos + 1] || a[oldPos + 1] !== b[newPos + 1]) break;
      oldPos++;
      newPos++;
    }
    this.comparisonCount = count;
    return oldPos;
  }

  /** One edit cost: every diagonal jsdiff considers at it, in its order. Returns the diagonals visited. */
  private round(): number {
    const e = this.editLength;
    const n = this.oldIds.length;
    const m = this.newIds.length;
    const best = this.bestOld;
    const written = this.writtenIn;
    const off = this.offset;
    let low = Math.max(this.minDiagonal, -e);
    // jsdiff's own upper end, and below it the reach of the bound.
    let top = e;
    if (this.pruned) {
      const reach = this.bound - e;
      const reachLow = this.endDiagonal - reach;
      // Both ends of the reach have the parity of e, as jsdiff's start always has: once a path has
      // used up the new side, the lowest diagonal rises by one every round. A start raised by such a
      // path out of reach (and so not followed here) lies below the reach, which then decides.
      if (low < reachLow) low = reachLow;
      if (this.endDiagonal + reach < top) top = this.endDiagonal + reach;
    }
    const high = Math.min(this.maxDiagonal, top);
    const visits = high >= low ? ((high - low) >> 1) + 1 : 0;
    this.openRound(e, low, visits);
    if (this.settled !== null) return 0;
    const trace = this.trace;
    const a = this.oldIds;
    const b = this.newIds;
    const pa = this.oldPrints;
    const pb = this.newPrints;
    const limit = this.maxComparisons;
    let count = this.comparisonCount;
    let maxDiagonal = this.maxDiagonal;
    let minDiagonal = this.minDiagonal;
    let bit = this.traceBits | 0;
    const previous = e - 1;
    // As in jsdiff the upper end is read again at every step: reaching the old side's end lowers it mid-round.
    for (let d = low; d <= (maxDiagonal < top ? maxDiagonal : top); d += 2, bit++) {
      const at = d + off;
      const removeOld = best[at - 1];
      const addOld = best[at + 1];
      if (removeOld !== NO_PATH) best[at - 1] = NO_PATH;
      let canAdd = false;
      if (addOld !== NO_PATH) {
        const addNew = addOld - d;
        canAdd = addNew >= 0 && addNew < m;
      }
      const canRemove = removeOld !== NO_PATH && removeOld + 1 < n;
      if (!canAdd && !canRemove) {
        best[at] = NO_PATH;
        continue;
      }
      let oldPos: number;
      if (!canRemove || (canAdd && removeOld < addOld)) {
        if (written[at + 1] !== previous) throw new Error(STALE_PATH_MESSAGE);
        oldPos = addOld;
        trace[bit >>> 5] |= 1 << (bit & 31);
      } else {
        if (written[at - 1] !== previous) throw new Error(STALE_PATH_MESSAGE);
        oldPos = removeOld + 1;
      }
      // jsdiff's extractCommon. It calls its comparator once per step and once more where the run
      // stops short of an end; counting after the run keeps the check out of the step.
      const x = oldPos + 1;
      const y = x - d;
      const room = n - x < m - y ? n - x : m - y;
      let k = 0;
      while (k < room && pa[x + k] === pb[y + k] && a[x + k] === b[y + k]) k++;
      count += k < room ? k + 1 : k;
      if (count > limit) {
        this.comparisonCount = limit + 1;
        this.settled = { status: 'comparisonLimit', comparisons: limit + 1 };
        return visits;
      }
      oldPos += k;
      const newPos = oldPos - d;
      if (oldPos + 1 >= n && newPos + 1 >= m) {
        this.comparisonCount = count;
        this.settle(e, d);
        return visits;
      }
      best[at] = oldPos;
      written[at] = e;
      if (oldPos + 1 >= n && d - 1 < maxDiagonal) maxDiagonal = d - 1;
      if (newPos + 1 >= m && d + 1 > minDiagonal) minDiagonal = d + 1;
    }
    this.comparisonCount = count;
    this.maxDiagonal = maxDiagonal;
    this.minDiagonal = minDiagonal;
    this.editLength = e + 1;
    return visits;
  }

  /** Reserves this round's bits, zeroed, and notes where they start. */
  private openRound(e: number, low: number, visits: number): void {
    if (e >= this.roundStart.length) {
      const start = new Int32Array(this.roundStart.length * 2);
      start.set(this.roundStart);
      this.roundStart = start;
      const lows = new Int32Array(this.roundLow.length * 2);
      lows.set(this.roundLow);
      this.roundLow = lows;
    }
    this.traceBits = e === 1 ? 0 : this.roundStart[e - 1] + this.roundVisits;
    this.roundStart[e] = this.traceBits;
    this.roundLow[e] = low;
    this.roundVisits = visits;
    const end = this.traceBits + visits;
    if (end > this.maxTraceBits) {
      this.settled = { status: 'traceLimit', comparisons: this.comparisonCount };
      this.roundVisits = 0;
      return;
    }
    const words = Math.ceil(end / 32) + 1;
    if (words > this.trace.length) {
      let size = this.trace.length;
      while (size < words) size *= 2;
      const grown = new Int32Array(size);
      grown.set(this.trace);
      this.trace = grown;
    }
  }

  /** Reads the winning path back from the round bits and replays it into runs. */
  private settle(finalEdit: number, finalDiagonal: number): void {
    const moves = new Uint8Array(finalEdit);
    let d = finalDiagonal;
    for (let e = finalEdit; e >= 1; e--) {
      const bit = this.roundStart[e] + ((d - this.roundLow[e]) >> 1);
      const added = (this.trace[bit >>> 5] >>> (bit & 31)) & 1;
      moves[e - 1] = added ? EDIT_ADDED : EDIT_REMOVED;
      d += added ? 1 : -1;
    }
    this.trace = new Int32Array(0);
    this.settled = { status: 'found', script: replay(this.oldIds, this.newIds, moves), comparisons: this.comparisonCount };
  }
}

function fingerprints(ids: Int32Array): Uint8Array {
  const prints = new Uint8Array(ids.length);
  // Fibonacci hashing: the top byte of the product varies with every bit of the id.
  for (let i = 0; i < ids.length; i++) prints[i] = Math.imul(ids[i], 0x9e3779b1) >>> 24;
  return prints;
}

/** Walks the moves from the start, taking every equal run greedily as the search did. */
function replay(a: Int32Array, b: Int32Array, moves: Uint8Array): EditScript {
  const n = a.length;
  const m = b.length;
  const kinds = new Uint8Array(2 * moves.length + 1);
  const counts = new Int32Array(2 * moves.length + 1);
  let length = 0;
  let i = 0;
  let j = 0;
  const snake = (): void => {
    const start = i;
    while (i < n && j < m && a[i] === b[j]) {
      i++;
      j++;
    }
    if (i > start) {
      kinds[length] = EDIT_EQUAL;
      counts[length++] = i - start;
    }
  };
  snake();
  for (let k = 0; k < moves.length; k++) {
    const kind = moves[k];
    if (length > 0 && kinds[length - 1] === kind) counts[length - 1]++;
    else {
      kinds[length] = kind;
      counts[length++] = 1;
    }
    if (kind === EDIT_ADDED) j++;
    else i++;
    snake();
  }
  if (i !== n || j !== m) throw new Error('array diff replay did not reach the end of both sides');
  return { length, kinds, counts, editCost: moves.length };
}

/**
 * The cost of some edit script between the sides, found in about linear time: n + m less twice the
 * length of a common subsequence made of the tokens that occur once on each side (their longest
 * increasing run by old position) and the equal tokens that extend from each of them. Infinity for
 * ids that are not small non-negative integers.
 */
export function editCostUpperBound(oldIds: Int32Array, newIds: Int32Array): number {
  const n = oldIds.length;
  const m = newIds.length;
  let lowest = 0;
  let highest = -1;
  for (let i = 0; i < n; i++) {
    const id = oldIds[i];
    if (id > highest) highest = id;
    if (id < lowest) lowest = id;
  }
  for (let j = 0; j < m; j++) {
    const id = newIds[j];
    if (id > highest) highest = id;
    if (id < lowest) lowest = id;
  }
  const ids = highest + 1;
  if (lowest < 0 || ids > 2 * (n + m) + 16) return Infinity;
  const oldCount = new Int32Array(ids);
  const newCount = new Int32Array(ids);
  const oldPosition = new Int32Array(ids);
  for (let i = 0; i < n; i++) {
    oldCount[oldIds[i]]++;
    oldPosition[oldIds[i]] = i;
  }
  for (let j = 0; j < m; j++) newCount[newIds[j]]++;
  // Tokens unique to both sides, in new order, by their old position.
  let anchors = 0;
  const anchorOld = new Int32Array(Math.min(n, m));
  const anchorNew = new Int32Array(Math.min(n, m));
  for (let j = 0; j < m; j++) {
    const id = newIds[j];
    if (newCount[id] === 1 && oldCount[id] === 1) {
      anchorOld[anchors] = oldPosition[id];
      anchorNew[anchors++] = j;
    }
  }
  // Their longest run increasing in old position (patience sorting; texts that mostly agree take
  // the first test every time).
  const tails = new Int32Array(anchors);
  const previous = new Int32Array(anchors);
  let length = 0;
  for (let t = 0; t < anchors; t++) {
    const at = anchorOld[t];
    let slot: number;
    if (length === 0 || anchorOld[tails[length - 1]] < at) slot = length++;
    else {
      let lo = 0;
      let hi = length - 1;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (anchorOld[tails[mid]] < at) lo = mid + 1;
        else hi = mid;
      }
      slot = lo;
    }
    previous[t] = slot > 0 ? tails[slot - 1] : -1;
    tails[slot] = t;
  }
  const chain = new Int32Array(length);
  for (let k = length - 1, t = length > 0 ? tails[length - 1] : -1; k >= 0; k--, t = previous[t]) chain[k] = t;
  // Between two anchors (and before the first and after the last), equal tokens forward from the
  // one and backward from the other.
  let common = 0;
  let doneOld = 0;
  let doneNew = 0;
  for (let k = 0; k <= length; k++) {
    const toOld = k < length ? anchorOld[chain[k]] : n;
    const toNew = k < length ? anchorNew[chain[k]] : m;
    let i = doneOld;
    let j = doneNew;
    while (i < toOld && j < toNew && oldIds[i] === newIds[j]) {
      i++;
      j++;
      common++;
    }
    let x = toOld - 1;
    let y = toNew - 1;
    while (x >= i && y >= j && oldIds[x] === newIds[y]) {
      x--;
      y--;
      common++;
    }
    if (k < length) common++;
    doneOld = toOld + 1;
    doneNew = toNew + 1;
  }
  return n + m - 2 * common;
}

/** Scripts for the cases whose answer is known without a search; null for the others. */
function shortcut(oldIds: Int32Array, newIds: Int32Array, distinctOldIds: number, maxEditLength: number | undefined): ArrayDiffOutcome | null {
  const n = oldIds.length;
  const m = newIds.length;
  // Ids are dense and the old side's come first, so the sides share a token exactly when
  // some new id is below the number of distinct old ids. With nothing shared, jsdiff's search
  // ends on the script "remove all, then insert all" (proved by the differential test).
  for (let j = 0; j < m; j++) if (newIds[j] < distinctOldIds) return null;
  if (n + m > (maxEditLength ?? Infinity)) return { status: 'editLimit', comparisons: 0 };
  const kinds = new Uint8Array(2);
  const counts = new Int32Array(2);
  let length = 0;
  if (n > 0) {
    kinds[length] = EDIT_REMOVED;
    counts[length++] = n;
  }
  if (m > 0) {
    kinds[length] = EDIT_ADDED;
    counts[length++] = m;
  }
  return { status: 'found', script: { length, kinds, counts, editCost: n + m }, comparisons: 0 };
}

export interface InternedIds {
  oldIds: Int32Array;
  newIds: Int32Array;
  /** Ids below this occur on the old side. */
  distinctOldIds: number;
}

/** Dense ids for the keys of both sides: equal keys get equal ids, the old side's first. */
export function internKeys<T>(oldKeys: ArrayLike<T>, newKeys: ArrayLike<T>): InternedIds {
  const ids = new Map<T, number>();
  const oldIds = new Int32Array(oldKeys.length);
  for (let i = 0; i < oldKeys.length; i++) {
    const key = oldKeys[i];
    let id = ids.get(key);
    if (id === undefined) {
      id = ids.size;
      ids.set(key, id);
    }
    oldIds[i] = id;
  }
  const distinctOldIds = ids.size;
  const newIds = new Int32Array(newKeys.length);
  for (let j = 0; j < newKeys.length; j++) {
    const key = newKeys[j];
    let id = ids.get(key);
    if (id === undefined) {
      id = ids.size;
      ids.set(key, id);
    }
    newIds[j] = id;
  }
  return { oldIds, newIds, distinctOldIds };
}

/**
 * `internKeys` for strings, with an open-addressing table sized once for both sides: it never
 * rehashes while it grows as a Map does, and keeps no entry object per key.
 */
export function internStrings(oldKeys: readonly string[], newKeys: readonly string[]): InternedIds {
  let size = 16;
  while (size < 2 * (oldKeys.length + newKeys.length)) size *= 2;
  const mask = size - 1;
  const slots = new Int32Array(size).fill(-1);
  const hashOf = new Int32Array(oldKeys.length + newKeys.length);
  const keyOf: string[] = [];
  const intern = (keys: readonly string[], out: Int32Array): void => {
    for (let i = 0; i < keys.length; i++) {
      const key = keys[i];
      // FNV-1a over the UTF-16 code units.
      let h = 0x811c9dc5 | 0;
      for (let c = 0; c < key.length; c++) h = Math.imul(h ^ key.charCodeAt(c), 0x01000193);
      let slot = h & mask;
      let id: number;
      for (;;) {
        id = slots[slot];
        if (id === -1) {
          id = keyOf.length;
          keyOf.push(key);
          hashOf[id] = h;
          slots[slot] = id;
          break;
        }
        if (hashOf[id] === h && keyOf[id] === key) break;
        slot = (slot + 1) & mask;
      }
      out[i] = id;
    }
  };
  const oldIds = new Int32Array(oldKeys.length);
  intern(oldKeys, oldIds);
  const distinctOldIds = keyOf.length;
  const newIds = new Int32Array(newKeys.length);
  intern(newKeys, newIds);
  return { oldIds, newIds, distinctOldIds };
}

export interface PreparedArrayDiff {
  /** Null when the answer was known without a search. */
  search: ArrayDiffSearch | null;
  /** Settles the search (running what is left) and gives its outcome. */
  finish(): ArrayDiffOutcome;
}

/**
 * Starts the diff of two interned sides. Without a comparison budget, sides that share no id are
 * answered at once; with one, every check must be made as jsdiff makes it, so the search always runs.
 */
export function prepareArrayDiff(interned: InternedIds, options: ArrayDiffOptions = {}): PreparedArrayDiff {
  const known = options.maxComparisons === undefined ? shortcut(interned.oldIds, interned.newIds, interned.distinctOldIds, options.maxEditLength) : null;
  if (known !== null) return { search: null, finish: () => known };
  const search = new ArrayDiffSearch(interned.oldIds, interned.newIds, options);
  return {
    search,
    finish() {
      search.advance();
      return search.outcome!;
    },
  };
}

/** The whole diff in one call. */
export function diffInterned(interned: InternedIds, options: ArrayDiffOptions = {}): ArrayDiffOutcome {
  return prepareArrayDiff(interned, options).finish();
}

/** jsdiff's component objects for a script, `value` holding the tokens (the new side's for equal runs). */
export function changeObjectsOf<T>(script: EditScript, oldTokens: readonly T[], newTokens: readonly T[]): Array<{ count: number; added: boolean; removed: boolean; value: T[] }> {
  const out: Array<{ count: number; added: boolean; removed: boolean; value: T[] }> = new Array(script.length);
  let i = 0;
  let j = 0;
  for (let c = 0; c < script.length; c++) {
    const count = script.counts[c];
    const kind = script.kinds[c];
    if (kind === EDIT_REMOVED) {
      out[c] = { count, added: false, removed: true, value: oldTokens.slice(i, i + count) };
      i += count;
    } else {
      out[c] = { count, added: kind === EDIT_ADDED, removed: false, value: newTokens.slice(j, j + count) };
      j += count;
      if (kind === EDIT_EQUAL) i += count;
    }
  }
  return out;
}
