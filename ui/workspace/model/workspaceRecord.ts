// The workspace of one comparison tab: plain data, copied and compared by identity.
import type { WorkerErrorRecord } from '../../diff_engine';

export type TextEncodingName = 'utf-8' | 'shift_jis' | 'euc-jp' | 'utf-16le' | 'utf-16be';
export type EncodingSource = 'bom' | 'valid-utf8' | 'heuristic' | 'fallback' | 'manual';

/** The encoding a side was decoded with, and how it was chosen. */
export interface EncodingDetection {
  encoding: TextEncodingName;
  source: EncodingSource;
}

export type Side = 'left' | 'right';
export const SIDES: readonly Side[] = ['left', 'right'];

export type IntakeFormat = 'text' | 'image' | 'document' | 'spreadsheet' | 'media';
export type InputStage = 'editing' | 'results';
export type MainTab = 'diff' | 'merge' | 'folder' | 'git';

/** A comparison profile is validated by its own store; the workspace only carries it. */
export type ComparisonProfile = Record<string, unknown>;

export interface SourceMetadata {
  name: string;
  sizeBytes: number;
  modifiedAt: string | null;
  picker: 'web' | 'native';
}

export interface NativeSourceRecord {
  sourceId: string;
  filename: string;
  size: number;
  modifiedMs: number | null;
}

export interface InputRecord {
  content: string;
  filename: string;
  sourceMetadata?: SourceMetadata;
  nativeSource?: NativeSourceRecord;
  encoding?: EncodingDetection;
  sourceFile?: Blob;
  edited?: boolean;
  /** A large file the user asked to see in the text area instead of its card. */
  editorOpened?: boolean;
}

/** What reading a file (or picking a native source) gives a side. */
export interface LoadMeta {
  sourceMetadata?: SourceMetadata;
  nativeSource?: NativeSourceRecord;
  encoding?: EncodingDetection;
  sourceFile?: Blob;
}

export interface ReadResult extends LoadMeta {
  content: string;
  filename: string;
}

/** A side whose content stands for a temporary object URL (media, images) rather than text. */
export function isObjectUrl(content: string): boolean {
  return content.startsWith('blob:');
}

export interface SidePair<T> {
  left: T;
  right: T;
}

export interface RecoverySide {
  expected: SourceMetadata;
  recovered: boolean;
}

export interface RecoveryRecord {
  recentComparisonId: string;
  left: RecoverySide;
  right: RecoverySide;
}

export interface UndoSnapshot {
  leftFile: InputRecord;
  rightFile: InputRecord;
  pdfSources: SidePair<Blob | null>;
  pendingRecovery: RecoveryRecord | null;
}

/** Where the tab's spreadsheet comparison stands: the comparison it belongs to, whether it runs, its failure. */
export interface ExcelComparisonStatus {
  token: string | number | null;
  computing: boolean;
  error: WorkerErrorRecord | null;
}

export interface WorkspaceRecord {
  preferredFormat: IntakeFormat;
  inputStage: InputStage;
  inputUndo: UndoSnapshot | null;
  inputLoading: SidePair<boolean>;
  leftFile: InputRecord;
  rightFile: InputRecord;
  baseFile: InputRecord;
  pdfSources: SidePair<Blob | null>;
  mainTab: MainTab;
  appliedProfile: ComparisonProfile | null;
  profileRun: number;
  showInlineDiff: boolean;
  ignoreWhitespace: boolean;
  showWhitespace: boolean;
  structuredDiff: boolean;
  unifiedView: boolean;
  changesOnly: boolean;
  foldUnchanged: boolean;
  foldContext: number;
  cameFromFolder: boolean;
  folderEverOpened: boolean;
  structuredErrors: SidePair<string | null>;
  excelComparisonStatus: ExcelComparisonStatus | null;
  pendingRecovery: RecoveryRecord | null;
}

export const DEFAULT_FOLD_CONTEXT = 3;

export function emptyInput(): InputRecord {
  return { content: '', filename: '' };
}

export function freshWorkspace(): WorkspaceRecord {
  return {
    preferredFormat: 'text',
    inputStage: 'editing',
    inputUndo: null,
    inputLoading: { left: false, right: false },
    leftFile: emptyInput(),
    rightFile: emptyInput(),
    baseFile: emptyInput(),
    pdfSources: { left: null, right: null },
    mainTab: 'diff',
    appliedProfile: null,
    profileRun: 0,
    showInlineDiff: true,
    ignoreWhitespace: false,
    showWhitespace: false,
    structuredDiff: false,
    unifiedView: false,
    changesOnly: false,
    foldUnchanged: false,
    foldContext: DEFAULT_FOLD_CONTEXT,
    cameFromFolder: false,
    folderEverOpened: false,
    structuredErrors: { left: null, right: null },
    excelComparisonStatus: null,
    pendingRecovery: null,
  };
}

export function fileOf(workspace: WorkspaceRecord, side: Side): InputRecord {
  return side === 'left' ? workspace.leftFile : workspace.rightFile;
}

export function fileKey(side: Side): 'leftFile' | 'rightFile' {
  return side === 'left' ? 'leftFile' : 'rightFile';
}

export const SIDE_LABELS: Record<Side, string> = { left: '変更前', right: '変更後' };
export const SIDE_SHORT_LABELS: Record<Side, string> = { left: '左', right: '右' };

function copyInput(input: InputRecord): InputRecord {
  const copy: InputRecord = { ...input };
  if (input.sourceMetadata) copy.sourceMetadata = { ...input.sourceMetadata };
  if (input.nativeSource) copy.nativeSource = { ...input.nativeSource };
  if (input.encoding) copy.encoding = { ...input.encoding };
  return copy;
}

function copyRecovery(recovery: RecoveryRecord | null): RecoveryRecord | null {
  if (!recovery) return null;
  return {
    recentComparisonId: recovery.recentComparisonId,
    left: { expected: { ...recovery.left.expected }, recovered: recovery.left.recovered },
    right: { expected: { ...recovery.right.expected }, recovered: recovery.right.recovered },
  };
}

/** Deep copy of the nested records, so a workspace taken in never shares them with its giver. Blobs are immutable and shared. */
export function copyWorkspace(workspace: WorkspaceRecord): WorkspaceRecord {
  return {
    ...workspace,
    inputLoading: { ...workspace.inputLoading },
    leftFile: copyInput(workspace.leftFile),
    rightFile: copyInput(workspace.rightFile),
    baseFile: copyInput(workspace.baseFile),
    pdfSources: { ...workspace.pdfSources },
    appliedProfile: workspace.appliedProfile ? structuredClone(workspace.appliedProfile) : null,
    structuredErrors: { ...workspace.structuredErrors },
    excelComparisonStatus: workspace.excelComparisonStatus ? { ...workspace.excelComparisonStatus } : null,
    pendingRecovery: copyRecovery(workspace.pendingRecovery),
    inputUndo: workspace.inputUndo
      ? {
          leftFile: copyInput(workspace.inputUndo.leftFile),
          rightFile: copyInput(workspace.inputUndo.rightFile),
          pdfSources: { ...workspace.inputUndo.pdfSources },
          pendingRecovery: copyRecovery(workspace.inputUndo.pendingRecovery),
        }
      : null,
  };
}

function inputHasContentOrName(input: InputRecord): boolean {
  return input.content !== '' || input.filename !== '';
}

export function isBlankWorkspace(workspace: WorkspaceRecord): boolean {
  return (
    workspace.mainTab === 'diff' &&
    !workspace.folderEverOpened &&
    !workspace.cameFromFolder &&
    workspace.pendingRecovery === null &&
    !inputHasContentOrName(workspace.leftFile) &&
    !workspace.leftFile.nativeSource &&
    !inputHasContentOrName(workspace.rightFile) &&
    !workspace.rightFile.nativeSource &&
    !inputHasContentOrName(workspace.baseFile) &&
    workspace.pdfSources.left === null &&
    workspace.pdfSources.right === null
  );
}
