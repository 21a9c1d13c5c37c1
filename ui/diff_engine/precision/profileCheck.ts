// Whether a profile can drive a text comparison, with the message shown when it cannot.
import { defaultSettings, profileSchema, type Profile, type ProfileSettings } from './profiles';
import { canonicalJson } from './canonicalJson';

export const PROFILE_INVALID_MESSAGE = '比較プロファイルの形式が正しくありません。';
export const PROFILE_NOT_FOR_TEXT_MESSAGE = 'テキスト比較用のプロファイルを選択してください。';
export const PROFILE_LINE_PRECISION_MESSAGE = 'このプロファイルの比較粒度を Smart・単語・文字のいずれかに変更してください。';
export const PROFILE_PATTERN_SCOPE_MESSAGE = 'テキスト比較では内容を対象とする無視ルールを指定してください。';
export const unsupportedSettingMessage = (setting: string) => `このテキスト比較で未対応の設定が含まれています: ${setting}`;

/** Settings a text run does not use; they must keep their built-in values. */
const NON_TEXT_SETTINGS = ['sensitivity', 'detectMoves', 'palette', 'alignment', 'spreadsheet', 'document', 'output', 'extensions'] as const satisfies ReadonlyArray<keyof ProfileSettings>;

export type TextRunProfileCheck = { ok: true; profile: Profile } | { ok: false; message: string };

export function checkTextRunProfile(candidate: unknown): TextRunProfileCheck {
  const parsed = profileSchema.safeParse(candidate);
  if (!parsed.success) return { ok: false, message: PROFILE_INVALID_MESSAGE };
  const profile = parsed.data;
  if (!profile.appliesTo.includes('text')) return { ok: false, message: PROFILE_NOT_FOR_TEXT_MESSAGE };
  if (profile.settings.precision === 'line') return { ok: false, message: PROFILE_LINE_PRECISION_MESSAGE };
  const builtIn = defaultSettings();
  for (const setting of NON_TEXT_SETTINGS) {
    if (canonicalJson(profile.settings[setting]) !== canonicalJson(builtIn[setting])) {
      return { ok: false, message: unsupportedSettingMessage(setting) };
    }
  }
  if (profile.settings.ignore.patterns.some((p) => p.enabled && p.scope !== 'content')) {
    return { ok: false, message: PROFILE_PATTERN_SCOPE_MESSAGE };
  }
  return { ok: true, profile };
}
