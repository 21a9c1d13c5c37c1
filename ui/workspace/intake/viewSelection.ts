// What stands in the way of a comparison, and which view a tab's inputs open.
import type { WorkspaceRecord } from '../model/workspaceRecord';
import { isEditableText, isMarkdownName, isMediaKind, isPdfName, isPresent, KIND_LABELS, kindOf, patchPairOf, type InputKind } from './kinds';

export const MIXED_NATIVE_PROBLEM = '左右を同じ読込方式に揃えてください。大容量テキストは両側で選択してください。';

export function inputProblem(workspace: WorkspaceRecord): string | null {
  const { leftFile, rightFile } = workspace;
  if (workspace.pendingRecovery) return '履歴のファイルを左右それぞれ選び直してください';
  if (patchPairOf(workspace)) return null;
  const left = isPresent(leftFile);
  const right = isPresent(rightFile);
  if (!left && !right) return '左右にテキストを入力するか、ファイルを選んでください';
  if (!left) return '変更前を入力してください';
  if (!right) return '変更後を入力してください';
  if (Boolean(leftFile.nativeSource) !== Boolean(rightFile.nativeSource)) return MIXED_NATIVE_PROBLEM;
  const lk = kindOf(leftFile);
  const rk = kindOf(rightFile);
  if (lk !== rk) return `左は${KIND_LABELS[lk]}、右は${KIND_LABELS[rk]}です。両方を同じ種類のファイルに揃えてください。`;
  return null;
}

/** The alert of the intake panel for two present inputs of different kinds. */
export function kindMismatchAlert(workspace: WorkspaceRecord): string | null {
  if (!isPresent(workspace.leftFile) || !isPresent(workspace.rightFile)) return null;
  const lk = kindOf(workspace.leftFile);
  const rk = kindOf(workspace.rightFile);
  if (lk === rk) return null;
  return `変更前は${KIND_LABELS[lk]}、変更後は${KIND_LABELS[rk]}です。同じ種類のファイル同士を比較してください。`;
}

export const LOADING_STATUS = 'ファイルを読み込み中…';
export const READY_STATUS = '比較できます';

export function intakeStatusLine(workspace: WorkspaceRecord): string {
  if (workspace.inputLoading.left || workspace.inputLoading.right) return LOADING_STATUS;
  return inputProblem(workspace) ?? READY_STATUS;
}

export function canStartComparison(workspace: WorkspaceRecord): boolean {
  return !workspace.inputLoading.left && !workspace.inputLoading.right && inputProblem(workspace) === null;
}

/** Comparisons that are shown by a registered viewer component. */
export type ViewerKind = 'patch' | 'native-text' | 'image' | 'spreadsheet' | 'media' | 'markdown' | 'pdf' | 'text' | 'merge' | 'folder' | 'git';

export type ViewSelection =
  | { type: 'viewer'; viewer: ViewerKind }
  | { type: 'notice'; title: string; description?: string };

export interface ViewContext {
  desktop: boolean;
  /** Whether two folders can be chosen here: in the desktop, or where the file input picks directories. Defaults to `desktop`. */
  folderCompare?: boolean;
}

function isTextPair(lk: InputKind, rk: InputKind): boolean {
  return lk === 'text' && rk === 'text';
}

/**
 * The view for the tab's results. The waiting and failure panels of a running
 * browser comparison sit in front of the text-based viewers and are decided by
 * the comparison state, not here.
 */
const MIXED_NATIVE_NOTICE: ViewSelection = {
  type: 'notice',
  title: '左右を同じ読込方式に揃えてください',
  description: '大容量テキストは左右とも「大容量テキスト（Korvan）」から選択してください。',
};

export function selectView(workspace: WorkspaceRecord, context: ViewContext): ViewSelection {
  const { leftFile, rightFile } = workspace;
  const lk = kindOf(leftFile);
  const rk = kindOf(rightFile);
  const leftNative = Boolean(leftFile.nativeSource);
  const rightNative = Boolean(rightFile.nativeSource);
  switch (workspace.mainTab) {
    case 'folder':
      return (context.folderCompare ?? context.desktop)
        ? { type: 'viewer', viewer: 'folder' }
        : { type: 'notice', title: 'フォルダ比較はデスクトップ版でのみ利用できます' };
    case 'git':
      return context.desktop ? { type: 'viewer', viewer: 'git' } : { type: 'notice', title: 'git リポジトリの読み込みはデスクトップ版でのみ利用できます' };
    case 'merge':
      if (leftNative && rightNative) return { type: 'notice', title: 'Korvan比較のマージはまだ利用できません。' };
      if (leftNative !== rightNative) return MIXED_NATIVE_NOTICE;
      if (!isTextPair(lk, rk)) {
        const kind = KIND_LABELS[lk !== 'text' ? lk : rk];
        return { type: 'notice', title: 'テキスト以外のペアはマージ対象外です。', description: `「ファイル比較」タブで ${kind} の差分を確認してください。` };
      }
      return { type: 'viewer', viewer: 'merge' };
    case 'diff':
      break;
  }
  if (patchPairOf(workspace)) return { type: 'viewer', viewer: 'patch' };
  if (leftNative !== rightNative) return MIXED_NATIVE_NOTICE;
  if (leftNative && rightNative) return { type: 'viewer', viewer: 'native-text' };
  if (lk === rk && lk === 'image') return { type: 'viewer', viewer: 'image' };
  if (lk === rk && lk === 'excel') return { type: 'viewer', viewer: 'spreadsheet' };
  if (lk === rk && isMediaKind(lk)) return { type: 'viewer', viewer: 'media' };
  if (lk !== rk) {
    const left = isPresent(leftFile);
    const right = isPresent(rightFile);
    if (left !== right) {
      const loaded = left ? lk : rk;
      return {
        type: 'notice',
        title: 'もう片方のファイルを選択してください',
        description: left ? `右に${KIND_LABELS[loaded]}を読み込むと比較できます。` : `左に${KIND_LABELS[loaded]}を読み込むと比較できます。`,
      };
    }
    return {
      type: 'notice',
      title: '左右のファイル形式が揃っていません。',
      description: `左は${KIND_LABELS[lk]}、右は${KIND_LABELS[rk]}です。両方を同じ種類のファイルに揃えてください。`,
    };
  }
  if (isMarkdownName(leftFile.filename) && isMarkdownName(rightFile.filename)) return { type: 'viewer', viewer: 'markdown' };
  if (isPdfName(leftFile.filename) && isPdfName(rightFile.filename) && workspace.pdfSources.left && workspace.pdfSources.right) {
    return { type: 'viewer', viewer: 'pdf' };
  }
  return { type: 'viewer', viewer: 'text' };
}

/** Whether the pair is compared by the browser's text diff (and so shows its waiting and failure panels). */
export function usesBrowserTextDiff(workspace: WorkspaceRecord): boolean {
  if (workspace.leftFile.nativeSource || workspace.rightFile.nativeSource) return false;
  if (patchPairOf(workspace)) return false;
  return kindOf(workspace.leftFile) === 'text' && kindOf(workspace.rightFile) === 'text';
}

/** Above this many characters in both texts together, the preview waits for "比較する". */
export const MAX_PREVIEW_CHARS = 1_000_000;
export const PREVIEW_DELAY_MS = 300;

export type PreviewEligibility = { on: true } | { on: false; tooLongCount?: number };

export function previewEligibility(workspace: WorkspaceRecord): PreviewEligibility {
  if (workspace.inputStage !== 'editing' || workspace.mainTab !== 'diff') return { on: false };
  if (workspace.inputLoading.left || workspace.inputLoading.right || workspace.pendingRecovery) return { on: false };
  if (inputProblem(workspace) !== null || patchPairOf(workspace)) return { on: false };
  const { leftFile, rightFile } = workspace;
  if (!isPresent(leftFile) || !isPresent(rightFile) || !isEditableText(leftFile) || !isEditableText(rightFile)) return { on: false };
  const count = leftFile.content.length + rightFile.content.length;
  if (count > MAX_PREVIEW_CHARS) return { on: false, tooLongCount: count };
  return { on: true };
}

export function previewTooLongNote(count: number): string {
  return `${count.toLocaleString('en-US')} 文字は「比較する」で比較します`;
}
