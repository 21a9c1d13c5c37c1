// The long differential run: the array diff port against jsdiff 9.0.0's diffArrays on many more and
// larger pairs than the default test run takes, printing how many were compared and any difference.
import { diffArrays } from 'diff';
import { changeObjectsOf, diffInterned, internKeys } from '../arrayDiff';
import { adversarialPairs, distinctPairs, randomPairs, type TokenPair } from '../testing/arrayDiffPairs';

function* pairs(): Generator<TokenPair> {
  yield* adversarialPairs();
  yield* randomPairs(60_000, 1, 60);
  yield* randomPairs(3_000, 2, 400);
  yield* randomPairs(200, 3, 2_000);
  yield* distinctPairs(20_000, 4, 400, 130);
  yield* distinctPairs(500, 5, 3_000, 130);
}

export function runOracle(): string {
  const started = performance.now();
  let compared = 0;
  const differences: string[] = [];
  for (const pair of pairs()) {
    compared++;
    let calls = 0;
    const expected = diffArrays(pair.left, pair.right, { comparator: (a: string, b: string) => (calls++, a === b) });
    const counted = diffInterned(internKeys(pair.left, pair.right), { maxComparisons: Number.MAX_SAFE_INTEGER });
    const fast = diffInterned(internKeys(pair.left, pair.right));
    const same =
      fast.status === 'found' &&
      JSON.stringify(changeObjectsOf(fast.script, pair.left, pair.right)) === JSON.stringify(expected) &&
      counted.comparisons === calls;
    if (!same && differences.length < 10) differences.push(pair.name);
  }
  const seconds = ((performance.now() - started) / 1000).toFixed(1);
  return `array diff port against jsdiff diffArrays: ${compared} pairs in ${seconds} s, ${differences.length === 0 ? 'no difference' : `DIFFERENCES: ${differences.join(', ')}`}`;
}

if (process.argv[2] === 'run') console.log(runOracle());
