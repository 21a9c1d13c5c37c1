import { diffArrays } from 'diff';
import { describe, expect, it } from 'vitest';
import { diffArraysLikeJsdiff } from './arrayDiff';

describe('array diff', () => {
  it('equals jsdiff 9.0.0 in result and in every equality call, with and without an edit bound', () => {
    let seed = 99;
    const next = (n: number) => {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      return seed % n;
    };
    for (let round = 0; round < 3200; round++) {
      const alphabet = 1 + next(6);
      const longest = round < 3000 ? 25 : 200;
      const make = () => Array.from({ length: next(longest) }, () => String.fromCharCode(97 + next(alphabet)));
      const a = make();
      const b = round % 3 === 0 ? a.map((x) => (next(4) === 0 ? 'z' : x)) : make();
      const maxEditLength = next(3) === 0 ? next(12) : undefined;
      const calls: [string[], string[]] = [[], []];
      const counted = (k: 0 | 1) => (x: string, y: string) => {
        calls[k].push(x + y);
        return x === y;
      };
      const expected = (diffArrays as (x: string[], y: string[], o: object) => unknown)(a, b, { maxEditLength, comparator: counted(0) });
      const actual = diffArraysLikeJsdiff(a, b, { maxEditLength, comparator: counted(1) });
      const label = JSON.stringify({ a, b, maxEditLength });
      expect(actual, label).toEqual(expected);
      expect(calls[1], label).toEqual(calls[0]);
    }
  });

  it('gives up when the time limit has passed', () => {
    const a = Array.from({ length: 3000 }, (_, i) => `a${i}`);
    const b = Array.from({ length: 3000 }, (_, i) => `b${i}`);
    expect(diffArraysLikeJsdiff(a, b, { timeout: -1 })).toBeUndefined();
  });
});
