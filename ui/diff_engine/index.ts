// What the workspace uses of the text diff engine.
export * from './types';
export { splitLines, computeLineDiff, buildLineRecords, whitespaceInsensitiveKey } from './lineDiff';
export type { SplitResult, LineDiffOptions, LineRecord, LineRecordSet } from './lineDiff';
export * from './workerProtocol';
export { EQUAL_ROW_CODE, packDiffResult, rowFactsOf, rowTypeOf, unpackDiffResult } from './packedRows';
export type { RowFacts } from './packedRows';
export {
  ComparisonWorkerError,
  ComparisonWorkerUnavailableError,
  ComparisonWorkerProtocolError,
  ComparisonWorkerTransportError,
  ComparisonWorkerRemoteError,
  ComparisonWorkerCancelledError,
  ComparisonWorkerTimeoutError,
  startComparisonWorker,
  workerFailureToErrorRecord,
  defaultJobId,
  nextRequestId,
} from './workerClient';
export type {
  WorkerPort,
  WorkerTransportKind,
  ComparisonWorkerRequest,
  ComparisonWorkerJob,
  DisplayErrorOptions,
} from './workerClient';
export { createWorkerLoop, startWorkerLoop, errorRecordFromThrown, WorkerProgressTransitionError, WORKER_BUSY_MESSAGE } from './workerLoop';
export type { WorkerLoopConfig, WorkerJobContext, WorkerErrorDefaults, WorkerLoop, PostResponse } from './workerLoop';
export { TEXT_DIFF_WORKER_KIND } from './textDiffPayload';
export type { TextDiffPayload } from './textDiffPayload';
export {
  createTextDiffService,
  createTextDiffWorker,
  checkTextDiffResult,
  textDiffFailureFrom,
  sameTextDiffRequest,
  TextDiffFailure,
  TEXT_DIFF_FAILURE_MESSAGE,
  ON_PAGE_TEXT_DIFF_MAX_CODE_UNITS,
  TEXT_DIFF_TIMEOUT_MS,
  TEXT_DIFF_MAX_ATTEMPTS,
} from './textDiffService';
export type { TextDiffRequest, TextDiffRun, TextDiffService, TextDiffOptions, TextDiffFailureCode } from './textDiffService';
export { computeInlineHighlights } from './inlineHighlight';
export type { InlineHighlights, HighlightRange } from './inlineHighlight';
export {
  BUILT_IN_PROFILES,
  RUNTIME_PROFILES,
  profileSchema,
  checkTextRunProfile,
  projectText,
  isBacktrackingSafe,
  createProfileStore,
  browserProfileStorage,
  PROFILE_STORAGE_KEY,
  PROFILES_CHANGED_EVENT,
} from './precision';
export type { Profile, ProfileSettings, IgnorePattern, NormalizationRule, ProfileStore, ProfileStorage } from './precision';
// jsdiff 9.0.0's array diff on interned ids, for every alignment that must give jsdiff's results.
export {
  ArrayDiffSearch,
  prepareArrayDiff,
  diffInterned,
  internKeys,
  internStrings,
  changeObjectsOf,
  EDIT_EQUAL,
  EDIT_REMOVED,
  EDIT_ADDED,
  ARRAY_DIFF_MAX_TRACE_BITS,
} from './arrayDiff';
export type { ArrayDiffOptions, ArrayDiffOutcome, EditScript, EditKind, InternedIds, PreparedArrayDiff } from './arrayDiff';
export { startLineDiff, computeLineDiffWithinEditBudget, LINE_DIFF_TOO_LARGE_MESSAGE } from './lineDiff';
export type { LineDiffRun } from './lineDiff';
