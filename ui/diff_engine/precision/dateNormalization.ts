// Date rewriting for the "date" normalisation rule: formats built from YYYY, YY, MM, M, DD and D.
import { TextNormalizationRuleError } from './errors';

type Field = 'year' | 'month' | 'day';
type Token = { field: Field; token: 'YYYY' | 'YY' | 'MM' | 'M' | 'DD' | 'D' } | { literal: string };

const TOKEN_FIELDS: Record<string, Field> = { YYYY: 'year', YY: 'year', MM: 'month', M: 'month', DD: 'day', D: 'day' };
const TOKEN_DIGITS: Record<string, string> = { YYYY: '(\\d{4})', YY: '(\\d{2})', MM: '(\\d{2})', M: '(\\d{1,2})', DD: '(\\d{2})', D: '(\\d{1,2})' };

export function parseDateFormat(ruleId: string, format: string, requireAll: boolean): Token[] {
  const tokens: Token[] = [];
  const seen = new Set<Field>();
  for (const piece of format.match(/([A-Za-z])\1*|[^A-Za-z]+/g) ?? []) {
    if (!/^[A-Za-z]/.test(piece)) {
      tokens.push({ literal: piece });
      continue;
    }
    const field = TOKEN_FIELDS[piece];
    if (!field) throw new TextNormalizationRuleError(ruleId, `unsupported date format token "${piece}": ${format}`);
    if (seen.has(field)) throw new TextNormalizationRuleError(ruleId, `date format repeats ${field}: ${format}`);
    seen.add(field);
    tokens.push({ field, token: piece as 'YYYY' });
  }
  if (requireAll && seen.size !== 3) throw new TextNormalizationRuleError(ruleId, `date format needs year, month and day: ${format}`);
  return tokens;
}

function escapeRegex(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
}

export interface DateMatcher {
  regex: RegExp;
  /** Returns the rewritten date, or null for an impossible date (left untouched). */
  rewrite(match: RegExpExecArray): string | null;
}

function daysInMonth(year: number, month: number): number {
  if (month === 2) return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28;
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

function pad(value: number, width: number): string {
  return String(value).padStart(width, '0');
}

export function createDateMatcher(ruleId: string, inputFormats: string[], outputFormat: string): DateMatcher {
  const output = parseDateFormat(ruleId, outputFormat, true);
  const alternatives = inputFormats.map((format) => parseDateFormat(ruleId, format, true));
  // One capture group per field in each alternative; a digit may not touch the match on either side.
  const groupFields: Array<Array<{ field: Field; token: string }>> = [];
  const sources = alternatives.map((tokens) => {
    const fields: Array<{ field: Field; token: string }> = [];
    const source = tokens
      .map((t) => {
        if ('literal' in t) return escapeRegex(t.literal);
        fields.push(t);
        return TOKEN_DIGITS[t.token];
      })
      .join('');
    groupFields.push(fields);
    return source;
  });
  const regex = new RegExp(`(?<!\\d)(?:${sources.map((s) => `(${s})`).join('|')})(?!\\d)`, 'g');
  const groupOffsets: number[] = [];
  let offset = 1;
  for (const fields of groupFields) {
    groupOffsets.push(offset);
    offset += 1 + fields.length;
  }
  return {
    regex,
    rewrite(match) {
      const alt = groupOffsets.findIndex((o) => match[o] !== undefined);
      if (alt < 0) return null;
      let year = 0;
      let month = 0;
      let day = 0;
      groupFields[alt].forEach((f, k) => {
        const raw = match[groupOffsets[alt] + 1 + k];
        const value = Number(raw);
        if (f.field === 'year') year = f.token === 'YY' ? (value >= 69 ? 1900 + value : 2000 + value) : value;
        else if (f.field === 'month') month = value;
        else day = value;
      });
      if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
      return output
        .map((t) => {
          if ('literal' in t) return t.literal;
          switch (t.token) {
            case 'YYYY':
              return pad(year, 4);
            case 'YY':
              return pad(year % 100, 2);
            case 'MM':
              return pad(month, 2);
            case 'M':
              return String(month);
            case 'DD':
              return pad(day, 2);
            default:
              return String(day);
          }
        })
        .join('');
    },
  };
}
