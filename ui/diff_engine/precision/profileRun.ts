// Entry points of the precision engine used by the text diff worker.
import type { DiffResult } from '../types';

export const PROFILE_RUN_UNAVAILABLE_MESSAGE = '比較プロファイルによる比較はまだ利用できません';

export type ProfileCheck = { ok: true; profile: unknown } | { ok: false; message: string };

/** Checks a profile given with a text run; the message is shown as it stands. */
export function checkProfileForTextRun(_profile: unknown): ProfileCheck {
  return { ok: false, message: PROFILE_RUN_UNAVAILABLE_MESSAGE };
}

export interface TextProfileRunInput {
  leftText: string;
  rightText: string;
  profile: unknown;
  ignoreWhitespace: boolean;
}

export function runTextPrecisionProfile(_input: TextProfileRunInput): DiffResult {
  throw new Error(PROFILE_RUN_UNAVAILABLE_MESSAGE);
}
