import { describe, expect, it } from 'vitest';
import { nativeErrorMessage, NATIVE_ERROR_MESSAGE_LIMIT, stageLabel } from './nativeTexts';

describe('error messages of a failed run', () => {
  it.each([
    ['the backend string as it is, trimmed', '  比較ジョブが見つかりません\n', '比較ジョブが見つかりません'],
    ['an Error by its message', new Error('ファイルを開けませんでした: 権限がありません'), 'ファイルを開けませんでした: 権限がありません'],
    ['blank text falls back', ' \t', 'ネイティブ比較に失敗しました'],
    ['nothing at all falls back', undefined, 'ネイティブ比較に失敗しました'],
    ['exactly at the limit stays whole', 'a'.repeat(NATIVE_ERROR_MESSAGE_LIMIT), 'a'.repeat(NATIVE_ERROR_MESSAGE_LIMIT)],
    ['one over the limit is cut', 'a'.repeat(NATIVE_ERROR_MESSAGE_LIMIT + 1), 'a'.repeat(NATIVE_ERROR_MESSAGE_LIMIT)],
    ['a cut never splits a surrogate pair', 'a'.repeat(NATIVE_ERROR_MESSAGE_LIMIT - 1) + '😀', 'a'.repeat(NATIVE_ERROR_MESSAGE_LIMIT - 1)],
  ])('%s', (_label, failure, expected) => {
    expect(nativeErrorMessage(failure)).toBe(expected);
  });
});

describe('stage labels', () => {
  it.each(['queued', 'completed', 'cancelled', 'toString', ''])('a stage without its own label (%s) reads as starting', (stage) => {
    expect(stageLabel(stage)).toBe('比較を開始しています');
  });
});
