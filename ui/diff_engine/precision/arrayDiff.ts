// The one call into jsdiff 9.0.0's array diff for the alignments: its Myers search, tie-breaks,
// edit bound (`maxEditLength`, answering undefined beyond it) and time limit are what they rely on.
import { diffArrays, type ChangeObject } from 'diff';

export interface ArrayDiffOptions<T> {
  maxEditLength?: number;
  timeout?: number;
  comparator?: (left: T, right: T) => boolean;
}

export function diffTokenArrays<T>(oldTokens: T[], newTokens: T[], options: ArrayDiffOptions<T> = {}): ChangeObject<T[]>[] | undefined {
  return diffArrays(oldTokens, newTokens, options as Parameters<typeof diffArrays<T>>[2]) as ChangeObject<T[]>[] | undefined;
}
