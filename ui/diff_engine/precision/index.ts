// Public surface of the precision engine.
export { checkProfileForTextRun, runTextPrecisionProfile, type ProfileCheck, type TextProfileRunInput } from './profileRun';
export {
  BUILT_IN_PROFILES,
  BUILT_IN_DESCRIPTION,
  RUNTIME_PROFILES,
  defaultSettings,
  isBuiltInProfileId,
  profileSchema,
  profileSettingsSchema,
  type Profile,
  type ProfileSettings,
  type IgnorePattern,
  type NormalizationRule,
} from './profiles';
export {
  createProfileStore,
  listAvailableProfiles,
  browserProfileStorage,
  PROFILE_STORAGE_KEY,
  PROFILES_CHANGED_EVENT,
  MAX_USER_PROFILES,
  MAX_PROFILE_STORE_BYTES,
  type ProfileStorage,
  type ProfileStore,
  type ProfileDraft,
  type StoreResult,
} from './profileStore';
export { checkTextRunProfile } from './profileCheck';
export { compileUserRegex, isBacktrackingSafe } from './regexSafety';
export {
  createTextPrecisionStrategyRegistry,
  defaultStrategyRegistry,
  runTextPrecision,
  profileEvidence,
  type TextPrecisionResult,
  type TextChangeRecord,
  type PrecisionRunOutput,
} from './precisionRun';
export { projectTexts, projectText, mapRangeToSource, TEXT_PROJECTION_VERSION, type TextProjection, type SideProjection } from './textProjection';
export { alignSmartLines, splitSmartLines, type SmartLineOperation } from './smartLineAlignment';
export { smartStrategy, SMART_STRATEGY_VERSION } from './smartStrategy';
export { wordStrategy, matchWords, WORD_STRATEGY_VERSION } from './wordMatcher';
export { characterStrategy, matchCharacters, CHARACTER_STRATEGY_VERSION } from './characterMatcher';
export { buildRowsFromChanges } from './rowsFromChanges';
export { tokenizeLexical, tokenizeGraphemes, type LexicalToken, type GraphemeToken } from './lexicalTokenizer';
export { splitGraphemes } from './graphemes';
export { canonicalJson } from './canonicalJson';
export type { ChangeDraft } from './changeDrafts';
export {
  TextMatcherResourceLimitError,
  TextTokenizationLimitError,
  TextProjectionLimitError,
  TextIgnorePatternError,
  TextNormalizationRuleError,
  CanonicalJsonError,
  TextPrecisionStrategyUnavailableError,
  InvalidTextPrecisionStrategyResultError,
} from './errors';
