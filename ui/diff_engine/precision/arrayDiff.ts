// The alignments' one way into jsdiff 9.0.0's array diff, through its typed-array port: its Myers
// search, tie-breaks, edit bound (`maxEditLength`, answering undefined beyond it), time limit and
// comparator call count are what they rely on. Tokens are compared by strict equality.
import type { ChangeObject } from 'diff';
import { changeObjectsOf, diffInterned, internKeys } from '../arrayDiff';

export interface ArrayDiffOptions {
  maxEditLength?: number;
  /** Milliseconds of wall-clock time, read before each edit cost as jsdiff reads it. */
  timeout?: number;
}

export function diffTokenArrays<T>(oldTokens: T[], newTokens: T[], options: ArrayDiffOptions = {}): ChangeObject<T[]>[] | undefined {
  const abortAt = options.timeout === undefined ? undefined : Date.now() + options.timeout;
  const outcome = diffInterned(internKeys(oldTokens, newTokens), {
    ...(options.maxEditLength === undefined ? {} : { maxEditLength: options.maxEditLength }),
    ...(abortAt === undefined ? {} : { hasTimedOut: () => Date.now() > abortAt }),
  });
  return outcome.status === 'found' ? changeObjectsOf(outcome.script, oldTokens, newTokens) : undefined;
}

export interface CountedArrayDiff<T> {
  /** Undefined when the edit bound was exceeded or the comparisons ran out. */
  components: ChangeObject<T[]>[] | undefined;
  /** Comparator calls jsdiff would have made, up to and including the one beyond `maxComparisons`. */
  comparisons: number;
  comparisonLimitReached: boolean;
}

/** The diff of a caller that budgets its comparator calls: every call jsdiff makes is counted, no shortcut is taken. */
export function diffTokenArraysCounted<T>(
  oldTokens: T[],
  newTokens: T[],
  options: { maxEditLength?: number; maxComparisons: number },
): CountedArrayDiff<T> {
  const outcome = diffInterned(internKeys(oldTokens, newTokens), {
    ...(options.maxEditLength === undefined ? {} : { maxEditLength: options.maxEditLength }),
    maxComparisons: Math.max(0, options.maxComparisons),
  });
  return {
    components: outcome.status === 'found' ? changeObjectsOf(outcome.script, oldTokens, newTokens) : undefined,
    comparisons: outcome.comparisons,
    comparisonLimitReached: outcome.status === 'comparisonLimit',
  };
}
