// The user's display settings: the record kept in local storage, its rules,
// and how a stored text is read. Pure: the store around it does the I/O.
import { z } from 'zod';

export const SETTINGS_STORAGE_KEY = 'velmaris.settings.v1';
export const SETTINGS_FORMAT_VERSION = 1;

export const THEMES = ['light', 'dark', 'system'] as const;
export type ThemeSetting = (typeof THEMES)[number];
export type AppliedTheme = 'light' | 'dark';

/** Font sizes of the compared text, in pixels; a row is 20 px high, so 16 px is the largest that fits. */
export const FONT_SIZES = [11, 12, 12.5, 13, 14, 15, 16] as const;
export const TAB_WIDTHS = [2, 4, 8] as const;

export const THEME_LABELS: Readonly<Record<ThemeSetting, string>> = { light: 'ライト', dark: 'ダーク', system: 'システムに合わせる' };

export const SETTINGS_UNREADABLE_TITLE = '設定を読み込めませんでした';
export const SETTINGS_UNREADABLE_DESCRIPTION = '保存されている設定が壊れているため、既定の設定で表示します。保存されている設定は上書きしません。';
export const SETTINGS_UNSAVED_TITLE = '設定を保存できませんでした';
export const SETTINGS_UNSAVED_DESCRIPTION = 'ブラウザの保存容量を超過したか、プライベートブラウジングなどでストレージが無効です。変更はこの画面を閉じるまで有効です。';

const settingsSchema = z
  .object({
    v: z.literal(SETTINGS_FORMAT_VERSION),
    theme: z.enum(THEMES),
    fontSize: z.number().refine((n) => (FONT_SIZES as readonly number[]).includes(n), 'サポートしていない文字サイズです'),
    tabWidth: z.number().refine((n) => (TAB_WIDTHS as readonly number[]).includes(n), 'サポートしていないタブ幅です'),
    wrapLines: z.boolean(),
    defaultLayout: z.enum(['split', 'unified']),
  })
  .strict();

export type StoredSettings = z.infer<typeof settingsSchema>;
export type Settings = Omit<StoredSettings, 'v'>;
const KNOWN_FIELDS = new Set(Object.keys(settingsSchema.shape));

export const DEFAULT_SETTINGS: Settings = { theme: 'system', fontSize: 12.5, tabWidth: 4, wrapLines: false, defaultLayout: 'split' };

export type SettingsReading =
  | { status: 'none' }
  /** Not a record of this format: it is left as it is, and never overwritten. */
  | { status: 'blocked' }
  | { status: 'settings'; settings: Settings; extensions: Record<string, unknown> };

export function parseStoredSettings(text: string | null): SettingsReading {
  if (text === null) return { status: 'none' };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { status: 'blocked' };
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return { status: 'blocked' };
  // Fields a newer version added are kept and written back.
  const known: Record<string, unknown> = {};
  const extensions: Record<string, unknown> = {};
  for (const [key, field] of Object.entries(value)) (KNOWN_FIELDS.has(key) ? known : extensions)[key] = field;
  const parsed = settingsSchema.safeParse(known);
  if (!parsed.success) return { status: 'blocked' };
  const { v: _v, ...settings } = parsed.data;
  return { status: 'settings', settings, extensions };
}

export function serialiseSettings(settings: Settings, extensions: Record<string, unknown>): string {
  const record: StoredSettings = { v: SETTINGS_FORMAT_VERSION, ...settings };
  return JSON.stringify({ ...extensions, ...record });
}

export function appliedTheme(theme: ThemeSetting, systemPrefersDark: boolean): AppliedTheme {
  return theme === 'system' ? (systemPrefersDark ? 'dark' : 'light') : theme;
}
