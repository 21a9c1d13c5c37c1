// The workspace actions as pure functions of one workspace record. Side effects
// (toasts, storage, reading files) are left to the caller, which gets what it needs back.
import { isPdfName, patchPairOf } from './kinds';
import { canStartComparison, inputProblem } from './viewSelection';
import {
  emptyInput,
  type EncodingDetection,
  isObjectUrl,
  fileKey,
  fileOf,
  type InputRecord,
  type ReadResult,
  type RecoveryRecord,
  type Side,
  type SidePair,
  type SourceMetadata,
  type UndoSnapshot,
  type WorkspaceRecord,
} from '../model/workspaceRecord';

export type { LoadMeta, ReadResult } from '../model/workspaceRecord';

export const MAX_MODIFIED_MS = 8_640_000_000_000_000;

export function modifiedAtFromMs(ms: number | null | undefined): string | null {
  if (typeof ms !== 'number' || !Number.isFinite(ms) || ms < 0 || ms > MAX_MODIFIED_MS) return null;
  return new Date(ms).toISOString();
}

export function sourceMetadataOfFile(file: { name: string; size: number; lastModified?: number }): SourceMetadata {
  return { name: file.name, sizeBytes: file.size, modifiedAt: modifiedAtFromMs(file.lastModified), picker: 'web' };
}

export function snapshotOf(workspace: WorkspaceRecord): UndoSnapshot {
  return {
    leftFile: workspace.leftFile,
    rightFile: workspace.rightFile,
    pdfSources: workspace.pdfSources,
    pendingRecovery: workspace.pendingRecovery,
  };
}

function withSnapshot(workspace: WorkspaceRecord): WorkspaceRecord {
  return { ...workspace, inputUndo: snapshotOf(workspace), inputStage: 'editing' };
}

function inputFrom(result: ReadResult): InputRecord {
  const input: InputRecord = { content: result.content, filename: result.filename };
  if (result.sourceMetadata) input.sourceMetadata = result.sourceMetadata;
  if (result.nativeSource) input.nativeSource = result.nativeSource;
  if (result.encoding) input.encoding = result.encoding;
  if (result.sourceFile) input.sourceFile = result.sourceFile;
  return input;
}

function pdfSourceOf(result: ReadResult): Blob | null {
  return isPdfName(result.filename) && result.sourceFile ? result.sourceFile : null;
}

function withPdfSource(pdf: SidePair<Blob | null>, side: Side, value: Blob | null): SidePair<Blob | null> {
  return pdf[side] === value ? pdf : { ...pdf, [side]: value };
}

function advanceRecovery(recovery: RecoveryRecord | null, side: Side): RecoveryRecord | null {
  if (!recovery || recovery[side].recovered) return recovery;
  const next = { ...recovery, [side]: { ...recovery[side], recovered: true } };
  return next.left.recovered && next.right.recovered ? null : next;
}

export interface FileLoadOutcome {
  workspace: WorkspaceRecord;
  /** The recovery that this load completed; its recent comparison is to be written again. */
  completedRecovery: RecoveryRecord | null;
  toast: string;
}

export function handleFileLoad(workspace: WorkspaceRecord, side: Side, result: ReadResult): FileLoadOutcome {
  const before = withSnapshot(workspace);
  const recovery = result.sourceMetadata ? advanceRecovery(workspace.pendingRecovery, side) : workspace.pendingRecovery;
  const completedRecovery = workspace.pendingRecovery && recovery === null ? workspace.pendingRecovery : null;
  let next: WorkspaceRecord = {
    ...before,
    [fileKey(side)]: inputFrom(result),
    pdfSources: withPdfSource(workspace.pdfSources, side, pdfSourceOf(result)),
    pendingRecovery: recovery,
  };
  if ((completedRecovery || patchPairOf(next)) && inputProblem(next) === null) next = { ...next, inputStage: 'results' };
  const toast = result.nativeSource
    ? `${result.filename} をKorvanエンジンに登録しました`
    : `${result.filename} を読み込みました`;
  return { workspace: next, completedRecovery, toast };
}

/** Null when the tab moved on while the pair was read, or a recovery waits for its own files. */
export function loadFilePair(
  workspace: WorkspaceRecord,
  readFrom: SidePair<InputRecord>,
  results: readonly [ReadResult, ReadResult],
): WorkspaceRecord | null {
  if (workspace.leftFile !== readFrom.left || workspace.rightFile !== readFrom.right || workspace.pendingRecovery) return null;
  const [left, right] = results;
  return {
    ...withSnapshot(workspace),
    leftFile: inputFrom(left),
    rightFile: inputFrom(right),
    pdfSources: { left: pdfSourceOf(left), right: pdfSourceOf(right) },
  };
}

export const DEFAULT_TEXT_NAMES: Record<Side, string> = { left: '変更前.txt', right: '変更後.txt' };

/** What a text area shows of a text: it turns every CR LF and lone CR into LF. */
export function textAreaValue(content: string): string {
  return content.includes('\r') ? content.replace(/\r\n?/g, '\n') : content;
}

/**
 * A text area hands back LF breaks only. Typing into a text whose breaks were all CR LF (or all
 * lone CR) keeps that kind, so an edit does not turn into a line-ending change of every line.
 */
export function withLineBreaksOf(previous: string, typed: string): string {
  if (!previous.includes('\r') || !typed.includes('\n')) return typed;
  let lf = 0;
  let crlf = 0;
  let cr = 0;
  for (let i = 0; i < previous.length; i++) {
    const c = previous.charCodeAt(i);
    if (c === 10) lf++;
    else if (c === 13) {
      if (previous.charCodeAt(i + 1) === 10) {
        crlf++;
        i++;
      } else cr++;
    }
  }
  if (crlf > 0 && lf === 0 && cr === 0) return typed.replace(/\n/g, '\r\n');
  if (cr > 0 && lf === 0 && crlf === 0) return typed.replace(/\n/g, '\r');
  return typed;
}

export function changeInputText(workspace: WorkspaceRecord, side: Side, text: string): WorkspaceRecord {
  const old = fileOf(workspace, side);
  const input: InputRecord = { content: text, filename: old.filename || DEFAULT_TEXT_NAMES[side] };
  if (old.edited || old.sourceMetadata || old.sourceFile) input.edited = true;
  return {
    ...workspace,
    inputUndo: null,
    inputStage: 'editing',
    [fileKey(side)]: input,
    pdfSources: withPdfSource(workspace.pdfSources, side, null),
    pendingRecovery: null,
  };
}

/**
 * Text pasted into an empty area. A patch pasted while the other side is empty opens the patch
 * viewer at once, as a patch file does: a large patch would otherwise first be laid out in the
 * text area, which holds the page for seconds per megabyte.
 */
export function pasteText(workspace: WorkspaceRecord, side: Side, text: string): WorkspaceRecord {
  const next = changeInputText(workspace, side, text);
  return patchPairOf(next) && inputProblem(next) === null ? { ...next, inputStage: 'results' } : next;
}

export function swapFiles(workspace: WorkspaceRecord): WorkspaceRecord {
  const r = workspace.pendingRecovery;
  return {
    ...withSnapshot(workspace),
    leftFile: workspace.rightFile,
    rightFile: workspace.leftFile,
    pdfSources: { left: workspace.pdfSources.right, right: workspace.pdfSources.left },
    pendingRecovery: r ? { ...r, left: r.right, right: r.left } : null,
  };
}

export const SAMPLE_LEFT_NAME = '営業時間_変更前.txt';
export const SAMPLE_RIGHT_NAME = '営業時間_変更後.txt';
export const SAMPLE_LEFT_TEXT = [
  '営業時間のお知らせ',
  '',
  'いつもご利用いただきありがとうございます。',
  '平日の営業時間は 10:00〜19:00 です。',
  '定休日は毎週水曜日です。',
  'ご予約はお電話で承ります。',
  '',
  'スタッフ一同、ご来店をお待ちしております。',
  '',
].join('\n');
export const SAMPLE_RIGHT_TEXT = [
  '営業時間のお知らせ',
  '',
  'いつもご利用いただきありがとうございます。',
  '平日の営業時間は 9:30〜19:00 です。',
  '定休日は毎週木曜日です。',
  'ご予約はウェブサイトの予約フォームで承ります。',
  '',
  'スタッフ一同、ご来店をお待ちしております。',
  '',
].join('\n');

export function loadSample(workspace: WorkspaceRecord): WorkspaceRecord {
  return {
    ...withSnapshot(workspace),
    leftFile: { content: SAMPLE_LEFT_TEXT, filename: SAMPLE_LEFT_NAME },
    rightFile: { content: SAMPLE_RIGHT_TEXT, filename: SAMPLE_RIGHT_NAME },
    pdfSources: { left: null, right: null },
    pendingRecovery: null,
  };
}

export function undoInput(workspace: WorkspaceRecord): WorkspaceRecord {
  const undo = workspace.inputUndo;
  if (!undo) return workspace;
  return {
    ...workspace,
    leftFile: undo.leftFile,
    rightFile: undo.rightFile,
    pdfSources: undo.pdfSources,
    pendingRecovery: undo.pendingRecovery,
    inputUndo: null,
    inputStage: 'editing',
  };
}

export function clearSide(workspace: WorkspaceRecord, side: Side): WorkspaceRecord {
  const r = workspace.pendingRecovery;
  return {
    ...withSnapshot(workspace),
    [fileKey(side)]: emptyInput(),
    pdfSources: withPdfSource(workspace.pdfSources, side, null),
    pendingRecovery: r && r[side].recovered ? { ...r, [side]: { ...r[side], recovered: false } } : r,
  };
}

/** Null when an input problem or a running read stands in the way. */
export function startComparison(workspace: WorkspaceRecord): WorkspaceRecord | null {
  if (!canStartComparison(workspace)) return null;
  return { ...workspace, inputStage: 'results', inputUndo: null };
}

export function setBaseFile(workspace: WorkspaceRecord, input: InputRecord): WorkspaceRecord {
  return { ...workspace, baseFile: input };
}

export function clearBaseFile(workspace: WorkspaceRecord): WorkspaceRecord {
  return { ...workspace, baseFile: emptyInput() };
}

/** Null when the side was replaced while its bytes were decoded again. */
export function applyEncoding(
  workspace: WorkspaceRecord,
  side: Side,
  decodedFrom: InputRecord,
  text: string,
  encoding: EncodingDetection,
): WorkspaceRecord | null {
  if (fileOf(workspace, side) !== decodedFrom) return null;
  return { ...withSnapshot(workspace), [fileKey(side)]: { ...decodedFrom, content: text, encoding } };
}

export function setInputLoading(workspace: WorkspaceRecord, side: Side, loading: boolean): WorkspaceRecord {
  if (workspace.inputLoading[side] === loading) return workspace;
  return { ...workspace, inputLoading: { ...workspace.inputLoading, [side]: loading } };
}

const CLEARED_FIELDS = [
  'leftFile',
  'rightFile',
  'baseFile',
  'pdfSources',
  'excelComparisonStatus',
  'mainTab',
  'cameFromFolder',
  'folderEverOpened',
  'structuredErrors',
  'pendingRecovery',
  'inputStage',
  'inputUndo',
] as const satisfies readonly (keyof WorkspaceRecord)[];

export type ClearedFields = Pick<WorkspaceRecord, (typeof CLEARED_FIELDS)[number]>;

export interface ClearOutcome {
  workspace: WorkspaceRecord;
  /** Null when nothing was set, so no notice follows. */
  released: 'native' | 'media' | 'other' | null;
  previous: ClearedFields;
}

function involvesNative(workspace: WorkspaceRecord): boolean {
  return Boolean(workspace.leftFile.nativeSource || workspace.rightFile.nativeSource);
}

function involvesMediaUrl(workspace: WorkspaceRecord): boolean {
  return isObjectUrl(workspace.leftFile.content) || isObjectUrl(workspace.rightFile.content);
}

export function clearComparison(workspace: WorkspaceRecord, fresh: WorkspaceRecord): ClearOutcome {
  const previous = Object.fromEntries(CLEARED_FIELDS.map((f) => [f, workspace[f]])) as ClearedFields;
  const next: WorkspaceRecord = { ...workspace };
  let changed = false;
  for (const field of CLEARED_FIELDS) {
    (next as unknown as Record<string, unknown>)[field] = fresh[field];
    if (field !== 'inputStage' && field !== 'inputUndo' && !sameCleared(workspace[field], fresh[field])) changed = true;
  }
  const released = !changed ? null : involvesNative(workspace) ? 'native' : involvesMediaUrl(workspace) ? 'media' : 'other';
  return { workspace: next, released, previous };
}

function sameCleared(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a && b && typeof a === 'object' && typeof b === 'object') {
    const ka = Object.keys(a);
    const kb = Object.keys(b);
    if (ka.length !== kb.length) return false;
    return ka.every((k) => (a as Record<string, unknown>)[k] === (b as Record<string, unknown>)[k]);
  }
  return false;
}

export function restoreCleared(workspace: WorkspaceRecord, previous: ClearedFields): WorkspaceRecord {
  return { ...workspace, ...previous };
}

export const CLEAR_MESSAGES = {
  title: '比較をクリアしました',
  native: 'Korvanのファイルハンドルを解放しました。再度選択すると比較できます。',
  media: '一時メディアURLを解放しました。再度選択すると比較できます。',
  other: '左右のファイル・タブ・構造化エラーをリセットしました。',
  undo: '元に戻す',
} as const;

/** Puts a side shown as a file card into the text area; null when it is there already. */
export function openInEditor(workspace: WorkspaceRecord, side: Side): WorkspaceRecord | null {
  const input = fileOf(workspace, side);
  if (input.editorOpened) return null;
  return { ...workspace, [fileKey(side)]: { ...input, editorOpened: true } };
}
