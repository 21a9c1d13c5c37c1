// The profile editor's draft of one profile and what is wrong with it, checked before it is saved:
// names, rule ids, regular expressions the engine would refuse, and the text run's own check.
import {
  checkTextRunProfile,
  isBacktrackingSafe,
  projectText,
  type IgnorePattern,
  type NormalizationRule,
  type Profile,
  type ProfileSettings,
} from '../../diff_engine';

export interface ProfileDraftFields {
  name: string;
  description: string;
  settings: ProfileSettings;
}

export function draftOf(profile: Profile): ProfileDraftFields {
  return { name: profile.name, description: profile.description ?? '', settings: structuredClone(profile.settings) };
}

export const REGEX_INVALID_MESSAGE = (detail: string) => `正規表現として読み取れません: ${detail}`;
export const REGEX_UNSAFE_MESSAGE =
  'この正規表現は照合に極端な時間がかかるおそれがあるため使えません。繰り返しの中の繰り返しや選択（例: (a+)+、(a|ab)*）と後方参照を避けてください。';
export const PATTERN_EMPTY_MESSAGE = 'パターンを入力してください。';
export const FLAGS_INVALID_MESSAGE = '正規表現のフラグは g i m s u y から選んでください（同じフラグは一度だけ）。';

/** Why a user regular expression would be refused by the engine, or null when it runs. */
export function regexProblem(pattern: string, flags: string): string | null {
  if (pattern.length === 0) return PATTERN_EMPTY_MESSAGE;
  if (!/^[gimsuy]*$/.test(flags) || new Set(flags).size !== flags.length) return FLAGS_INVALID_MESSAGE;
  try {
    new RegExp(pattern, `g${[...new Set(flags.replace(/[gy]/g, ''))].join('')}`);
  } catch (error) {
    return REGEX_INVALID_MESSAGE(error instanceof Error ? error.message : String(error));
  }
  return isBacktrackingSafe(pattern) ? null : REGEX_UNSAFE_MESSAGE;
}

export interface DraftProblem {
  /** Where the problem is: "name", "pattern:{id}", "rule:{id}" or "profile". */
  at: string;
  message: string;
}

/** Every problem that keeps the draft from being saved, with the text run's check last. */
export function draftProblems(draft: ProfileDraftFields, base: Profile): DraftProblem[] {
  const problems: DraftProblem[] = [];
  if (draft.name.trim().length === 0) problems.push({ at: 'name', message: 'プロファイル名を入力してください。' });
  const patterns = draft.settings.ignore.patterns;
  if (new Set(patterns.map((p) => p.id)).size !== patterns.length) problems.push({ at: 'patterns', message: '無視ルールの ID が重複しています。' });
  const rules = draft.settings.normalizationRules;
  if (new Set(rules.map((r) => r.id)).size !== rules.length) problems.push({ at: 'rules', message: '正規化ルールの ID が重複しています。' });
  for (const pattern of patterns) {
    const problem = regexProblem(pattern.pattern, pattern.flags);
    if (problem) problems.push({ at: `pattern:${pattern.id}`, message: problem });
  }
  for (const rule of rules) {
    if (rule.kind === 'regexReplace') {
      const problem = regexProblem(rule.pattern, rule.flags);
      if (problem) problems.push({ at: `rule:${rule.id}`, message: problem });
    } else if (rule.kind === 'literalReplace' && rule.search.length === 0) {
      problems.push({ at: `rule:${rule.id}`, message: '置換する文字列を入力してください。' });
    }
  }
  if (problems.length === 0) {
    const check = checkTextRunProfile({ ...base, name: draft.name.trim() || base.name, settings: draft.settings });
    if (!check.ok) problems.push({ at: 'profile', message: check.message });
  }
  return problems;
}

/** Shown in place of each masked span of the preview. */
export const MASK_GLYPH = '▒';

/** What the projection makes of a sample text, or why it cannot. */
export function previewOf(sample: string, settings: ProfileSettings): { ok: true; text: string } | { ok: false; message: string } {
  try {
    return { ok: true, text: projectText(sample, settings).text.replaceAll('\uffff', MASK_GLYPH) };
  } catch (error) {
    return { ok: false, message: `プレビューを作れません: ${error instanceof Error ? error.message : String(error)}` };
  }
}

let serial = 0;
/** A fresh rule id, unique within the draft. */
export function newRuleId(prefix: 'pattern' | 'rule', taken: ReadonlyArray<{ id: string }>): string {
  let id: string;
  do id = `${prefix}-${Date.now().toString(36)}-${(serial++).toString(36)}`;
  while (taken.some((t) => t.id === id));
  return id;
}

export function newPattern(taken: readonly IgnorePattern[]): IgnorePattern {
  return { id: newRuleId('pattern', taken), pattern: '', flags: '', scope: 'content', enabled: true };
}

export function newRule(kind: NormalizationRule['kind'], taken: readonly NormalizationRule[]): NormalizationRule {
  const id = newRuleId('rule', taken);
  if (kind === 'regexReplace') return { kind, id, name: '正規表現で置換', enabled: true, pattern: '', flags: '', replacement: '' };
  if (kind === 'literalReplace') return { kind, id, name: '文字列を置換', enabled: true, search: '', replacement: '', matchCase: true };
  if (kind === 'unicode') return { kind, id, name: 'Unicode 正規化', enabled: true, form: 'NFKC' };
  return { kind, id, name: '日付の正規化', enabled: true, inputFormats: ['YYYY/MM/DD'], outputFormat: 'YYYY-MM-DD', locale: 'ja-JP' };
}

/** The file an export writes: the store's own document shape, so that it imports anywhere. */
export function exportDocument(profiles: readonly Profile[]): string {
  return `${JSON.stringify({ schemaVersion: 1, profiles }, null, 2)}\n`;
}

export const IMPORT_UNREADABLE_MESSAGE = 'プロファイルのファイルを読み取れませんでした。JSON 形式のファイルを選んでください。';

/** The candidates of an imported file: a store document, a list, or one profile. */
export function importCandidates(text: string): { ok: true; candidates: unknown[] } | { ok: false; message: string } {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, message: IMPORT_UNREADABLE_MESSAGE };
  }
  if (Array.isArray(value)) return { ok: true, candidates: value };
  if (typeof value === 'object' && value !== null && Array.isArray((value as { profiles?: unknown }).profiles)) {
    return { ok: true, candidates: (value as { profiles: unknown[] }).profiles };
  }
  if (typeof value === 'object' && value !== null) return { ok: true, candidates: [value] };
  return { ok: false, message: IMPORT_UNREADABLE_MESSAGE };
}
