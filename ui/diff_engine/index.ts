// What the workspace uses of the text diff engine.
export * from './types';
export { splitLines, computeLineDiff, buildLineRecords, whitespaceInsensitiveKey } from './lineDiff';
export type { SplitResult, LineDiffOptions, LineRecord, LineRecordSet } from './lineDiff';
