// The port against jsdiff 9.0.0's diffArrays, its oracle: same components, same answer under an
// edit bound, same number of comparator calls, on seeded random and adversarial pairs.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { diffArrays } from 'diff';
import { describe, expect, it } from 'vitest';
import { ArrayDiffSearch, changeObjectsOf, diffInterned, editCostUpperBound, internKeys, internStrings, prepareArrayDiff } from './arrayDiff';
import { adversarialPairs, distinctPairs, randomPairs, seededRandom, type TokenPair } from './testing/arrayDiffPairs';

interface OracleAnswer {
  components: ReturnType<typeof diffArrays<string>> | undefined;
  calls: number;
}

function oracle(pair: TokenPair, maxEditLength?: number): OracleAnswer {
  let calls = 0;
  const components = diffArrays(pair.left, pair.right, {
    ...(maxEditLength === undefined ? {} : { maxEditLength }),
    comparator: (a: string, b: string) => {
      calls++;
      return a === b;
    },
  });
  return { components, calls };
}

function portComponents(pair: TokenPair, options: { maxEditLength?: number; maxComparisons?: number } = {}) {
  const outcome = diffInterned(internKeys(pair.left, pair.right), options);
  return { outcome, components: outcome.status === 'found' ? changeObjectsOf(outcome.script, pair.left, pair.right) : undefined };
}

/** The first pair on which the port and the oracle disagree, with what differed; null when none does. */
function firstDifference(pairs: Iterable<TokenPair>, bound: (pair: TokenPair, unbounded: OracleAnswer) => number | undefined): string | null {
  for (const pair of pairs) {
    if (JSON.stringify(internStrings(pair.left, pair.right)) !== JSON.stringify(internKeys(pair.left, pair.right))) return `${pair.name}: string ids differ`;
    const unbounded = oracle(pair);
    const mine = portComponents(pair);
    if (JSON.stringify(mine.components) !== JSON.stringify(unbounded.components)) return `${pair.name}: components differ`;
    // With a comparison budget nothing may be answered without the checks jsdiff makes.
    const counted = diffInterned(internKeys(pair.left, pair.right), { maxComparisons: Number.MAX_SAFE_INTEGER });
    if (counted.comparisons !== unbounded.calls) return `${pair.name}: ${counted.comparisons} comparisons, jsdiff made ${unbounded.calls}`;
    const maxEditLength = bound(pair, unbounded);
    if (maxEditLength !== undefined) {
      const expected = oracle(pair, maxEditLength);
      const got = portComponents(pair, { maxEditLength });
      if (JSON.stringify(got.components) !== JSON.stringify(expected.components)) return `${pair.name}: differs at maxEditLength ${maxEditLength}`;
    }
  }
  return null;
}

const editCost = (answer: OracleAnswer): number =>
  (answer.components ?? []).reduce((sum, c) => sum + (c.added || c.removed ? c.count : 0), 0);

// Seconds alone; generous room for a loaded machine running every suite at once.
const DIFFERENTIAL_TIMEOUT_MS = 60_000;

describe('typed-array port of jsdiff 9.0.0 diffArrays', { timeout: DIFFERENTIAL_TIMEOUT_MS }, () => {
  it('agrees with the library on seeded random pairs, unbounded and around the edit bound', () => {
    const random = seededRandom(20261230);
    // The bound sits just below, at or just above the true cost, where the answer flips.
    const bound = (_pair: TokenPair, unbounded: OracleAnswer) => Math.max(0, editCost(unbounded) - 1 + random(3));
    expect(firstDifference(randomPairs(4000, 20261230), bound)).toBeNull();
  });

  it('agrees with the library on adversarial pairs', () => {
    const random = seededRandom(7);
    const bound = (_pair: TokenPair, unbounded: OracleAnswer) => random(editCost(unbounded) + 2);
    expect(firstDifference(adversarialPairs(), bound)).toBeNull();
  });

  // What the search leaves out on these pairs must never have mattered.
  it('agrees with the library where a known script bounds the search', () => {
    // Long enough for the search to look for a known script first.
    const pairs = [...distinctPairs(300, 1212, 400, 150)];
    const random = seededRandom(5);
    expect(firstDifference(pairs, (_pair, unbounded) => Math.max(0, editCost(unbounded) - 1 + random(3)))).toBeNull();
    let narrowed = 0;
    for (const pair of pairs) {
      const { oldIds, newIds } = internKeys(pair.left, pair.right);
      expect(editCostUpperBound(oldIds, newIds)).toBeGreaterThanOrEqual(editCost(oracle(pair)));
      const counted = diffInterned(internKeys(pair.left, pair.right), { maxComparisons: Number.MAX_SAFE_INTEGER });
      if (diffInterned(internKeys(pair.left, pair.right)).comparisons < counted.comparisons) narrowed++;
    }
    // Enough of these pairs are searched within a narrowed reach for the agreement above to mean something.
    expect(narrowed).toBeGreaterThan(pairs.length / 3);
  });

  it('agrees with the library on the precision fixtures split into lines, words and characters', () => {
    const dir = join(import.meta.dirname, 'precision', 'fixtures');
    const pairs: TokenPair[] = [];
    for (const name of readdirSync(dir)) {
      const { left, right } = JSON.parse(readFileSync(join(dir, name, 'input.json'), 'utf8')) as { left: string; right: string };
      pairs.push({ name: `${name} lines`, left: left.split(/(?<=\n)/), right: right.split(/(?<=\n)/) });
      pairs.push({ name: `${name} words`, left: left.split(/(\s+)/), right: right.split(/(\s+)/) });
      pairs.push({ name: `${name} characters`, left: Array.from(left), right: Array.from(right) });
      pairs.push({ name: `${name} reversed characters`, left: Array.from(left).reverse(), right: Array.from(right).reverse() });
    }
    expect(firstDifference(pairs, (_pair, unbounded) => editCost(unbounded))).toBeNull();
  });

  it('stops at the comparison that exceeds the budget, as a counting comparator that throws would', () => {
    const random = seededRandom(99);
    for (const pair of randomPairs(300, 99)) {
      const calls = oracle(pair).calls;
      const interned = internKeys(pair.left, pair.right);
      expect(diffInterned(interned, { maxComparisons: calls }).status).toBe('found');
      if (calls === 0) continue;
      const budget = random(calls);
      expect(diffInterned(interned, { maxComparisons: budget })).toEqual({ status: 'comparisonLimit', comparisons: budget + 1 });
    }
  });

  it('answers a timeout before any round, and identical sides even then, as jsdiff does', () => {
    const same = internKeys(['a', 'b'], ['a', 'b']);
    expect(diffInterned(same, { hasTimedOut: () => true }).status).toBe('found');
    const differ = internKeys(['a', 'b'], ['a', 'c']);
    expect(diffInterned(differ, { hasTimedOut: () => true }).status).toBe('timedOut');
  });

  it('run in slices, reaches the same script with its edit cost reported monotonically', () => {
    const left = Array.from({ length: 400 }, (_, i) => `line ${i}`);
    const right = left.map((line, i) => (i % 7 === 3 ? `${line} edited` : line));
    right.splice(200, 0, 'inserted');
    const interned = internKeys(left, right);
    const search = new ArrayDiffSearch(interned.oldIds, interned.newIds);
    const costs: number[] = [];
    while (!search.advance(50)) costs.push(search.editCost);
    costs.push(search.editCost);
    expect(costs.length).toBeGreaterThan(10);
    expect(costs.every((c, i) => i === 0 || c >= costs[i - 1])).toBe(true);
    const whole = diffInterned(interned);
    expect(search.outcome).toEqual(whole);
    expect(costs.at(-1)).toBe(whole.status === 'found' ? whole.script.editCost : -1);
    const outcome = search.outcome;
    expect(outcome?.status === 'found' && changeObjectsOf(outcome.script, left, right)).toEqual(diffArrays(left, right));
  });

  it('gives up with its own outcome when the path bits would pass their bound', () => {
    const interned = internKeys(['a', 'x', 'b', 'c', 'd'], ['e', 'x', 'f', 'g']);
    expect(diffInterned(interned, { maxTraceBits: 4 }).status).toBe('traceLimit');
    expect(diffInterned(interned, { maxTraceBits: 1000 }).status).toBe('found');
  });

  it('answers sides that share nothing without searching, and still honours the edit bound', () => {
    const interned = internKeys(['a', 'b', 'c'], ['x', 'y']);
    expect(prepareArrayDiff(interned).search).toBeNull();
    expect(diffInterned(interned, { maxEditLength: 4 }).status).toBe('editLimit');
    expect(diffInterned(interned, { maxEditLength: 5 }).status).toBe('found');
  });
});
