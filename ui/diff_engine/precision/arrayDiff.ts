// The array diff of jsdiff 9.0.0 (its Myers search, tie-breaks, edit bound and time limit), with the
// search state in typed arrays instead of one object per visited diagonal. Results and the order and
// number of equality calls are the library's; the differential test holds it to that.
import type { ChangeObject } from 'diff';

export interface ArrayDiffOptions<T> {
  maxEditLength?: number;
  timeout?: number;
  comparator?: (left: T, right: T) => boolean;
}

class GrowableInt32 {
  // Small to start: most calls are short token runs, made thousands of times per comparison.
  data = new Int32Array(16);
  length = 0;
  push(value: number): number {
    if (this.length === this.data.length) {
      const next = new Int32Array(this.data.length * 2);
      next.set(this.data);
      this.data = next;
    }
    this.data[this.length] = value;
    return this.length++;
  }
}

const enum Move {
  None = 0,
  Add = 1,
  Remove = 2,
}

export function diffArraysLikeJsdiff<T>(oldTokens: T[], newTokens: T[], options: ArrayDiffOptions<T> = {}): ChangeObject<T[]>[] | undefined {
  const equals = options.comparator ?? ((a: T, b: T) => a === b);
  const newLen = newTokens.length;
  const oldLen = oldTokens.length;
  let maxEditLength = newLen + oldLen;
  if (options.maxEditLength != null) maxEditLength = Math.min(maxEditLength, options.maxEditLength);
  const abortAfterTimestamp = Date.now() + (options.timeout ?? Infinity);

  // Every path the library would hold is one visit: where it came from, how it moved, where it ended.
  const visitPrev = new GrowableInt32();
  const visitMove = new GrowableInt32();
  const visitOldPos = new GrowableInt32();
  // The library's bestPath, indexed by diagonal + offset: the visit there, or -1 for undefined.
  const offset = Math.max(0, maxEditLength) + 2;
  const best = new Int32Array(2 * offset + 1).fill(-1);

  const snake = (oldPos: number, diagonal: number): number => {
    let newPos = oldPos - diagonal;
    while (newPos + 1 < newLen && oldPos + 1 < oldLen && equals(oldTokens[oldPos + 1], newTokens[newPos + 1])) {
      newPos++;
      oldPos++;
    }
    return oldPos;
  };

  const build = (last: number): ChangeObject<T[]>[] => {
    // Walk back to the first visit, then replay moves and snakes in text order.
    const chain: number[] = [];
    for (let v = last; v >= 0; v = visitPrev.data[v]) chain.push(v);
    chain.reverse();
    const components: Array<{ count: number; added: boolean; removed: boolean }> = [];
    let oldPos = -1;
    for (const v of chain) {
      const move = visitMove.data[v];
      if (move !== Move.None) {
        const added = move === Move.Add;
        const lastComponent = components[components.length - 1];
        if (lastComponent && lastComponent.added === added && lastComponent.removed === !added) lastComponent.count++;
        else components.push({ count: 1, added, removed: !added });
        if (!added) oldPos++;
      }
      const common = visitOldPos.data[v] - oldPos;
      if (common > 0) components.push({ count: common, added: false, removed: false });
      oldPos = visitOldPos.data[v];
    }
    let newPos = 0;
    oldPos = 0;
    return components.map((c) => {
      let value: T[];
      if (!c.removed) {
        value = newTokens.slice(newPos, newPos + c.count);
        newPos += c.count;
        if (!c.added) oldPos += c.count;
      } else {
        value = oldTokens.slice(oldPos, oldPos + c.count);
        oldPos += c.count;
      }
      return { count: c.count, added: c.added, removed: c.removed, value };
    });
  };

  visitPrev.push(-1);
  visitMove.push(Move.None);
  const firstOldPos = snake(-1, 0);
  visitOldPos.push(firstOldPos);
  best[offset] = 0;
  if (firstOldPos + 1 >= oldLen && firstOldPos + 1 >= newLen) return build(0);

  let minDiagonal = -Infinity;
  let maxDiagonal = Infinity;
  let editLength = 1;
  while (editLength <= maxEditLength && Date.now() <= abortAfterTimestamp) {
    // The upper end is read on every step: reaching the old end on a diagonal lowers it mid-pass.
    for (let diagonal = Math.max(minDiagonal, -editLength); diagonal <= Math.min(maxDiagonal, editLength); diagonal += 2) {
      const removeVisit = best[diagonal - 1 + offset];
      const addVisit = best[diagonal + 1 + offset];
      if (removeVisit >= 0) best[diagonal - 1 + offset] = -1;
      let canAdd = false;
      if (addVisit >= 0) {
        const addPathNewPos = visitOldPos.data[addVisit] - diagonal;
        canAdd = addPathNewPos >= 0 && addPathNewPos < newLen;
      }
      const canRemove = removeVisit >= 0 && visitOldPos.data[removeVisit] + 1 < oldLen;
      if (!canAdd && !canRemove) {
        best[diagonal + offset] = -1;
        continue;
      }
      let prev: number;
      let move: Move;
      let oldPos: number;
      if (!canRemove || (canAdd && visitOldPos.data[removeVisit] < visitOldPos.data[addVisit])) {
        prev = addVisit;
        move = Move.Add;
        oldPos = visitOldPos.data[addVisit];
      } else {
        prev = removeVisit;
        move = Move.Remove;
        oldPos = visitOldPos.data[removeVisit] + 1;
      }
      oldPos = snake(oldPos, diagonal);
      const newPos = oldPos - diagonal;
      const visit = visitPrev.push(prev);
      visitMove.push(move);
      visitOldPos.push(oldPos);
      if (oldPos + 1 >= oldLen && newPos + 1 >= newLen) return build(visit);
      best[diagonal + offset] = visit;
      if (oldPos + 1 >= oldLen) maxDiagonal = Math.min(maxDiagonal, diagonal - 1);
      if (newPos + 1 >= newLen) minDiagonal = Math.max(minDiagonal, diagonal + 1);
    }
    editLength++;
  }
  return undefined;
}
