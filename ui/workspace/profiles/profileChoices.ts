// What the results header and the palette offer as comparison profiles, and what choosing one sets.
// The two runtime profiles stand for the plain line diff (with or without ignored whitespace); the
// others run through the precision engine in the text worker.
import { BUILT_IN_PROFILES, RUNTIME_PROFILES, type Profile } from '../../diff_engine';

export const EXACT_CHOICE = 'builtin-runtime-text-exact';
export const IGNORE_WHITESPACE_CHOICE = 'builtin-runtime-text-ignore-whitespace';

export interface ProfileChoice {
  id: string;
  label: string;
  /** Null for the plain line diff. */
  profile: Profile | null;
  ignoreWhitespace: boolean;
  user: boolean;
}

/** The choices in the order shown: the plain diffs, the built-ins, then the user's text profiles. */
export function profileChoices(userProfiles: readonly Profile[]): ProfileChoice[] {
  const [exact, ignoreWhitespace] = RUNTIME_PROFILES;
  return [
    { id: EXACT_CHOICE, label: exact.name, profile: null, ignoreWhitespace: false, user: false },
    { id: IGNORE_WHITESPACE_CHOICE, label: ignoreWhitespace.name, profile: null, ignoreWhitespace: true, user: false },
    ...BUILT_IN_PROFILES.map((p) => ({ id: p.id, label: p.name, profile: p, ignoreWhitespace: false, user: false })),
    ...userProfiles
      .filter((p) => p.appliesTo.includes('text'))
      .map((p) => ({ id: p.id, label: p.name, profile: p, ignoreWhitespace: false, user: true })),
  ];
}

/** Which choice a tab's settings amount to. */
export function currentChoiceId(options: { appliedProfile: Profile | null; ignoreWhitespace: boolean }): string {
  if (options.appliedProfile) return options.appliedProfile.id;
  return options.ignoreWhitespace ? IGNORE_WHITESPACE_CHOICE : EXACT_CHOICE;
}

export interface ProfilePatch {
  appliedProfile: Profile | null;
  ignoreWhitespace: boolean;
  structuredDiff: boolean;
}

/** A profile brings its own whitespace and projection rules, so the plain options go off with it. */
export function patchForChoice(choice: ProfileChoice): ProfilePatch {
  return { appliedProfile: choice.profile, ignoreWhitespace: choice.profile ? false : choice.ignoreWhitespace, structuredDiff: false };
}
