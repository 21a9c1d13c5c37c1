// Every Japanese text the large-text client shows, with the small pure
// formatting rules around them.
import type { NativeEol } from './nativeEngine';

export const NATIVE_MIXED_INPUT_PROBLEM = '左右を同じ読込方式に揃えてください。大容量テキストは両側で選択してください。';

export const NATIVE_COMPARE_FAILED = 'Korvanでの比較に失敗しました';
export const NATIVE_FALLBACK_ERROR = 'ネイティブ比較に失敗しました';
export const NATIVE_MISSING_SESSION = '完了した比較の結果IDがありません';
export const NATIVE_CANCELLED = 'Korvanでの比較をキャンセルしました';
export const NATIVE_COMPLETED = 'Korvanでの比較は完了しました';
export const NATIVE_LOADING_RESULT = '比較結果を読み込んでいます。';
export const NATIVE_NOT_ON_SCREEN = '。ファイル全文はウィンドウに読み込みません。';
export const NATIVE_CANCEL = 'キャンセル';
export const NATIVE_CANCEL_ARIA = '比較をキャンセル';
export const NATIVE_CANCEL_REQUESTED = 'キャンセル要求済み';
export const NATIVE_RETRY = '再試行';
export const NATIVE_TRUNCATED_MARK = '… この行は表示を省略';

export function reusedJobIdMessage(jobId: string): string {
  return `バックエンドが使用済みの比較ジョブIDを再利用しました: ${jobId}`;
}

export function activeHeadline(phase: 'queued' | 'running', progress: number): string {
  return `${phase === 'queued' ? 'Korvanで比較待機中…' : 'Korvanで比較中…'} ${progress}%`;
}

export function cancelledDetail(progress: number): string {
  return `進捗 ${progress}%。比較結果は作成されていません。`;
}

const STAGE_LABELS: Readonly<Record<string, string>> = {
  readingLeft: '左ファイルを読み込んでいます',
  readingRight: '右ファイルを読み込んでいます',
  comparing: '行差分を計算しています',
  indexing: '表示用インデックスを作成しています',
  finalizing: '比較結果を確定しています',
};

export function stageLabel(stage: string): string {
  return Object.hasOwn(STAGE_LABELS, stage) ? STAGE_LABELS[stage] : '比較を開始しています';
}

const EOL_LABELS: Readonly<Record<NativeEol, string>> = { lf: 'LF', crlf: 'CRLF', mixed: '混在', none: '改行なし' };

export function eolLabel(eol: NativeEol): string {
  return EOL_LABELS[eol];
}

/** Longest error text the page keeps; backend messages can embed whole OS errors. */
export const NATIVE_ERROR_MESSAGE_LIMIT = 16_384;

export function nativeErrorMessage(failure: unknown): string {
  const raw =
    typeof failure === 'string'
      ? failure
      : failure instanceof Error
        ? failure.message
        : failure == null
          ? ''
          : String(failure);
  const trimmed = raw.trim();
  const message = trimmed === '' ? NATIVE_FALLBACK_ERROR : trimmed;
  if (message.length <= NATIVE_ERROR_MESSAGE_LIMIT) return message;
  const cut = message.slice(0, NATIVE_ERROR_MESSAGE_LIMIT);
  // Never leave half of a surrogate pair at the cut.
  return /[\uD800-\uDBFF]$/.test(cut) ? cut.slice(0, -1) : cut;
}
