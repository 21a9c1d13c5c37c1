// Entry points of the precision engine used by the text diff worker.
import type { DiffResult } from '../types';
import { runTextPrecision, profileEvidence } from './precisionRun';
import { checkTextRunProfile, PROFILE_INVALID_MESSAGE } from './profileCheck';
import type { Profile } from './profiles';

export { PROFILE_INVALID_MESSAGE };

export type ProfileCheck = { ok: true; profile: Profile } | { ok: false; message: string };

/** Checks a profile given with a text run; the message is shown as it stands. */
export function checkProfileForTextRun(profile: unknown): ProfileCheck {
  return checkTextRunProfile(profile);
}

export interface TextProfileRunInput {
  leftText: string;
  rightText: string;
  profile: unknown;
  /** Ignored: a profile brings its own whitespace setting. */
  ignoreWhitespace: boolean;
}

/** Runs a profile comparison; throws the checker's message for an unusable profile and the engine's errors otherwise. */
export function runTextPrecisionProfile(input: TextProfileRunInput): DiffResult {
  const check = checkTextRunProfile(input.profile);
  if (!check.ok) throw new Error(check.message);
  const output = runTextPrecision(input.leftText, input.rightText, check.profile.settings);
  return {
    ...output.rows,
    profileEvidence: profileEvidence(check.profile, output),
    profileProjection: { left: { ...output.projection.left.counts }, right: { ...output.projection.right.counts } },
  };
}
