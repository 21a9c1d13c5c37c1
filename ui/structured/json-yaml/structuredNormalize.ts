// Canonical texts of JSON and YAML files, so that the line diff sees values and
// structure but not key order, indentation, quoting or layout.
import { CORE_SCHEMA, dump, loadAll, mergeTag, timestampTag } from 'js-yaml';
import { structuredKindOf } from './structuredKind';

export { structuredKindOf, type StructuredKind } from './structuredKind';

export interface NormalizedSide {
  /** The text handed to the line diff. */
  normalized: string;
  /** The parse succeeded, or the side was not structured at all. */
  ok: boolean;
  error: string | null;
  warning: string | null;
}

export const LARGE_INTEGER_WARNING =
  '2^53 を超える整数が含まれています。JSON の数値は float64 に丸められるため、下位桁だけが異なる変更は構造化 diff で検出されない（または存在しない差分が出る）場合があります。生テキスト比較も併せてご確認ください。';

const FALLBACK_PARSE_ERROR = 'parse error';

/** 2^53 − 1: the largest integer a JSON number keeps exactly once parsed. */
const MAX_EXACT_INTEGER = 9007199254740991n;
/** Runs shorter than this cannot exceed 2^53 − 1 (16 digits), so they are not converted. */
const MIN_LARGE_INTEGER_DIGITS = 16;

// Timestamps and merge keys are common in configuration files; the core schema alone keeps
// dates as strings and "<<" as an ordinary key.
const YAML_LOAD_SCHEMA = CORE_SCHEMA.withTags(mergeTag, timestampTag);

/** Objects rebuilt with their keys in UTF-16 order; the engine itself puts array-index keys first, ascending. */
function sortedValue(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sortedValue);
  if (value === null || typeof value !== 'object') return value;
  // Plain objects serialise faster than ones without a prototype; a "__proto__" key is defined
  // as an own property so that it stays an ordinary key.
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(value).sort()) {
    const child = sortedValue((value as Record<string, unknown>)[key]);
    if (key === '__proto__') Object.defineProperty(out, key, { value: child, enumerable: true, writable: true, configurable: true });
    else out[key] = child;
  }
  return out;
}

function messageOf(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message.trim() === '' ? FALLBACK_PARSE_ERROR : message;
}

function isDigit(code: number): boolean {
  return code >= 48 && code <= 57;
}

/** True when the JSON text holds an integer literal (outside strings) beyond 2^53 − 1. */
export function hasLargeInteger(text: string): boolean {
  let i = 0;
  const n = text.length;
  while (i < n) {
    const c = text.charCodeAt(i);
    if (c === 34 /* " */) {
      i++;
      while (i < n && text.charCodeAt(i) !== 34) i += text.charCodeAt(i) === 92 /* \ */ ? 2 : 1;
      i++;
      continue;
    }
    if (isDigit(c) || c === 45 /* - */) {
      const start = c === 45 ? i + 1 : i;
      let end = start;
      while (end < n && isDigit(text.charCodeAt(end))) end++;
      const next = text[end];
      if (next !== '.' && next !== 'e' && next !== 'E' && end - start >= MIN_LARGE_INTEGER_DIGITS && BigInt(text.slice(start, end)) > MAX_EXACT_INTEGER) {
        return true;
      }
      i = Math.max(end, i + 1);
      continue;
    }
    i++;
  }
  return false;
}

function normalizeJson(content: string): NormalizedSide {
  const value = sortedValue(JSON.parse(content));
  return {
    normalized: `${JSON.stringify(value, null, 2)}\n`,
    ok: true,
    error: null,
    warning: hasLargeInteger(content) ? LARGE_INTEGER_WARNING : null,
  };
}

function normalizeYaml(content: string): NormalizedSide {
  const documents = loadAll(content, { schema: YAML_LOAD_SCHEMA });
  if (documents.length > 1) throw new Error('expected a single document in the stream, but found more');
  // A stream of comments only holds no document: nothing to compare but the empty text.
  const normalized = documents.length === 0 ? '' : dump(documents[0], { sortKeys: true, indent: 2, lineWidth: -1, noRefs: true });
  return { normalized, ok: true, error: null, warning: null };
}

/** One side's canonical text, or its raw text and the parser's message when it does not parse. */
export function normalizeStructured(content: string, fileName: string): NormalizedSide {
  const kind = structuredKindOf(fileName);
  if (kind === null) return { normalized: content, ok: true, error: null, warning: null };
  if (content.trim() === '') return { normalized: '', ok: true, error: null, warning: null };
  try {
    return kind === 'json' ? normalizeJson(content) : normalizeYaml(content);
  } catch (error) {
    // Any failure, a stack too deep for the rebuild included, compares the side as it is.
    return { normalized: content, ok: false, error: messageOf(error), warning: null };
  }
}
