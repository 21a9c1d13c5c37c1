// Comparison profiles: the record, its schema and the built-in and runtime profiles.
import { z } from 'zod';

export const PROFILE_KINDS = ['text', 'document', 'image', 'spreadsheet', 'folder', 'audio', 'video', 'git', 'mixed'] as const;
export const PRECISIONS = ['smart', 'line', 'word', 'character'] as const;
export const MAX_IGNORE_PATTERNS = 1000;
export const MAX_NORMALIZATION_RULES = 1000;
export const MAX_PATTERN_CODE_UNITS = 16_384;
export const MAX_DATE_INPUT_FORMATS = 64;

const ISO_TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,9})?(Z|[+-]\d{2}:\d{2})$/;
const isoTime = z.string().refine((v) => ISO_TIME.test(v) && Number.isFinite(Date.parse(v)), 'ISO 8601 の日時である必要があります');
const color = z.string().regex(/^#[0-9a-fA-F]{6}$/);
const regexFlags = z.string().refine((v) => /^[gimsuy]*$/.test(v) && new Set(v).size === v.length, '正規表現のフラグが正しくありません');
const jsonRecord = z.record(z.string(), z.unknown());

export const ignorePatternSchema = z
  .object({
    id: z.string().min(1).max(512),
    pattern: z.string().min(1).max(MAX_PATTERN_CODE_UNITS),
    flags: regexFlags,
    scope: z.enum(['content', 'metadata', 'path']),
    enabled: z.boolean(),
  })
  .strict();
export type IgnorePattern = z.infer<typeof ignorePatternSchema>;

const ruleBase = { id: z.string().min(1).max(512), name: z.string().max(512), enabled: z.boolean() };
export const normalizationRuleSchema = z.discriminatedUnion('kind', [
  z.object({ ...ruleBase, kind: z.literal('regexReplace'), pattern: z.string().min(1).max(MAX_PATTERN_CODE_UNITS), flags: regexFlags, replacement: z.string().max(MAX_PATTERN_CODE_UNITS) }).strict(),
  z.object({ ...ruleBase, kind: z.literal('literalReplace'), search: z.string().min(1).max(MAX_PATTERN_CODE_UNITS), replacement: z.string().max(MAX_PATTERN_CODE_UNITS), matchCase: z.boolean() }).strict(),
  z.object({ ...ruleBase, kind: z.literal('unicode'), form: z.enum(['NFC', 'NFD', 'NFKC', 'NFKD']) }).strict(),
  z.object({ ...ruleBase, kind: z.literal('date'), inputFormats: z.array(z.string().min(1).max(64)).min(1).max(MAX_DATE_INPUT_FORMATS), outputFormat: z.string().min(1).max(64), locale: z.string().max(64) }).strict(),
]);
export type NormalizationRule = z.infer<typeof normalizationRuleSchema>;

export const profileSettingsSchema = z
  .object({
    precision: z.enum(PRECISIONS),
    sensitivity: z.number().min(0).max(1),
    detectMoves: z.boolean(),
    ignore: z
      .object({
        whitespace: z.enum(['none', 'changes', 'all']),
        ignoreCase: z.boolean(),
        ignoreLineEndings: z.boolean(),
        ignoreBlankLines: z.boolean(),
        patterns: z.array(ignorePatternSchema).max(MAX_IGNORE_PATTERNS),
      })
      .strict(),
    normalizationRules: z.array(normalizationRuleSchema).max(MAX_NORMALIZATION_RULES),
    palette: z
      .object({ added: color, removed: color, modified: color, moved: color, formatting: color, visual: color, metadata: color, uninspected: color })
      .strict(),
    alignment: z.object({ mode: z.enum(['none', 'keyed', 'sequence']) }).strict(),
    spreadsheet: z.object({ granularity: z.enum(['cells', 'rows']) }).strict(),
    document: z
      .object({ mode: z.enum(['plainText', 'layout']), ocr: z.object({ enabled: z.boolean(), minConfidence: z.number().min(0).max(1) }).strict() })
      .strict(),
    output: z
      .object({ format: z.enum(['json', 'html', 'csv']), includeUnchanged: z.boolean(), includeMetadata: z.boolean(), includeEvidence: z.boolean() })
      .strict(),
    extensions: jsonRecord,
  })
  .strict();
export type ProfileSettings = z.infer<typeof profileSettingsSchema>;

export const profileSchema = z
  .object({
    schemaVersion: z.literal(1),
    id: z.string().min(1).max(512),
    revision: z.number().int().positive().max(Number.MAX_SAFE_INTEGER),
    name: z.string().min(1).max(512),
    description: z.string().max(4096).nullable(),
    origin: z.enum(['builtIn', 'user', 'team', 'imported']),
    readOnly: z.boolean(),
    appliesTo: z
      .array(z.enum(PROFILE_KINDS))
      .min(1)
      .refine((kinds) => new Set(kinds).size === kinds.length, '対象の種類が重複しています'),
    createdAt: isoTime,
    updatedAt: isoTime,
    settings: profileSettingsSchema,
    extensions: jsonRecord,
  })
  .strict()
  .refine((p) => Date.parse(p.updatedAt) >= Date.parse(p.createdAt), { message: '更新日時は作成日時より前にできません', path: ['updatedAt'] });
export type Profile = z.infer<typeof profileSchema>;

export const BUILT_IN_DESCRIPTION = '組み込みプロファイル。変更するには複製してください。';
const BUILT_IN_TIME = '2026-01-01T00:00:00.000Z';

export function defaultSettings(): ProfileSettings {
  return {
    precision: 'line',
    sensitivity: 1,
    detectMoves: false,
    ignore: { whitespace: 'none', ignoreCase: false, ignoreLineEndings: false, ignoreBlankLines: false, patterns: [] },
    normalizationRules: [],
    palette: {
      added: '#22c55e',
      removed: '#ef4444',
      modified: '#eab308',
      moved: '#3b82f6',
      formatting: '#a855f7',
      visual: '#06b6d4',
      metadata: '#64748b',
      uninspected: '#f97316',
    },
    alignment: { mode: 'none' },
    spreadsheet: { granularity: 'cells' },
    document: { mode: 'plainText', ocr: { enabled: false, minConfidence: 0.7 } },
    output: { format: 'json', includeUnchanged: true, includeMetadata: true, includeEvidence: true },
    extensions: {},
  };
}

function deepFreeze<T>(value: T): T {
  if (value && typeof value === 'object') {
    for (const child of Object.values(value)) deepFreeze(child);
    Object.freeze(value);
  }
  return value;
}

function builtIn(id: string, name: string, settings: ProfileSettings): Profile {
  return deepFreeze({
    schemaVersion: 1,
    id,
    revision: 1,
    name,
    description: BUILT_IN_DESCRIPTION,
    origin: 'builtIn',
    readOnly: true,
    appliesTo: ['text'],
    createdAt: BUILT_IN_TIME,
    updatedAt: BUILT_IN_TIME,
    settings,
    extensions: {},
  });
}

const withPrecision = (precision: ProfileSettings['precision']) => ({ ...defaultSettings(), precision });

/** The default comparison expressed as profiles; they stand for the plain line diff and are not offered for a run. */
export const RUNTIME_PROFILES: readonly Profile[] = Object.freeze([
  builtIn('builtin-runtime-text-exact', '完全一致', defaultSettings()),
  builtIn('builtin-runtime-text-ignore-whitespace', '空白を無視', {
    ...defaultSettings(),
    ignore: { ...defaultSettings().ignore, whitespace: 'all' },
  }),
]);

export const BUILT_IN_PROFILES: readonly Profile[] = Object.freeze([
  builtIn('builtin-text-smart', '標準（Smart）', withPrecision('smart')),
  builtIn('builtin-text-word', '単語単位', withPrecision('word')),
  builtIn('builtin-text-character', '文字単位', withPrecision('character')),
]);

export function isBuiltInProfileId(id: string): boolean {
  return BUILT_IN_PROFILES.some((p) => p.id === id) || RUNTIME_PROFILES.some((p) => p.id === id);
}
