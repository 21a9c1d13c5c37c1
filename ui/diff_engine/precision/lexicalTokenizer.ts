// The lexical tokenizer "deterministic-v1": grapheme clusters classified by their first code point.
import { TextTokenizationLimitError } from './errors';
import { forEachGraphemeCluster } from './graphemes';
import { isLetterOrNumber } from './unicodeProperties';

export const LEXICAL_POLICY_ID = 'deterministic-v1';
export const TOKENIZER_MAX_INPUT_CODE_UNITS = 8_388_608;
export const TOKENIZER_MAX_TOKENS = 1_100_000;

export type LexicalTokenKind = 'lineBreak' | 'horizontalWhitespace' | 'cjk' | 'word' | 'other';

export interface LexicalToken {
  kind: LexicalTokenKind;
  text: string;
  startOffset: number;
  endOffset: number;
  graphemeCount: number;
}

export interface GraphemeToken {
  kind: 'grapheme';
  text: string;
  startOffset: number;
  endOffset: number;
}

export interface TokenizerLimits {
  maxInputCodeUnits?: number;
  maxTokens?: number;
}

function checkedLimit(name: string, value: number | undefined, max: number): number {
  if (value === undefined) return max;
  if (!Number.isSafeInteger(value) || value <= 0 || value > max) {
    throw new RangeError(`${name} must be a positive safe integer no greater than ${max}`);
  }
  return value;
}

function isLineBreakStart(cp: number): boolean {
  return cp === 0x0a || cp === 0x0b || cp === 0x0c || cp === 0x0d || cp === 0x85 || cp === 0x2028 || cp === 0x2029;
}

export function isHorizontalWhitespace(cp: number): boolean {
  return (
    cp === 0x09 ||
    cp === 0x20 ||
    cp === 0xa0 ||
    cp === 0x1680 ||
    (cp >= 0x2000 && cp <= 0x200a) ||
    cp === 0x202f ||
    cp === 0x205f ||
    cp === 0x3000 ||
    cp === 0xfeff
  );
}

const enum Cjk {
  None = 0,
  Hangul = 1,
  Hiragana = 2,
  Katakana = 3,
  Bopomofo = 4,
  Han = 5,
}

function cjkGroup(cp: number): Cjk {
  if (cp < 0x1100) return Cjk.None;
  if (cp <= 0x11ff) return Cjk.Hangul;
  if (cp < 0x2e80) return Cjk.None;
  if (cp <= 0x2fff) return Cjk.Han;
  if (cp >= 0x3005 && cp <= 0x3007) return Cjk.Han;
  if (cp >= 0x3040 && cp <= 0x309f) return Cjk.Hiragana;
  if (cp >= 0x30a0 && cp <= 0x30ff) return Cjk.Katakana;
  if (cp >= 0x3100 && cp <= 0x312f) return Cjk.Bopomofo;
  if (cp >= 0x3130 && cp <= 0x318f) return Cjk.Hangul;
  if (cp >= 0x31a0 && cp <= 0x31bf) return Cjk.Bopomofo;
  if (cp >= 0x31f0 && cp <= 0x31ff) return Cjk.Katakana;
  if (cp >= 0x3400 && cp <= 0x4dbf) return Cjk.Han;
  if (cp >= 0x4e00 && cp <= 0x9fff) return Cjk.Han;
  if (cp >= 0xa960 && cp <= 0xa97f) return Cjk.Hangul;
  if (cp >= 0xac00 && cp <= 0xd7ff) return Cjk.Hangul; // U+AC00–U+D7AF and U+D7B0–U+D7FF
  if (cp >= 0xf900 && cp <= 0xfaff) return Cjk.Han;
  if (cp >= 0xff66 && cp <= 0xff9f) return Cjk.Katakana;
  if (cp < 0x16fe0) return Cjk.None;
  if (cp <= 0x16fff) return Cjk.Han;
  if (cp >= 0x1aff0 && cp <= 0x1afff) return Cjk.Katakana;
  if (cp === 0x1b000) return Cjk.Katakana;
  if (cp >= 0x1b001 && cp <= 0x1b11f) return Cjk.Hiragana;
  if (cp >= 0x1b120 && cp <= 0x1b122) return Cjk.Katakana;
  if (cp === 0x1b132 || (cp >= 0x1b150 && cp <= 0x1b152)) return Cjk.Hiragana;
  if (cp === 0x1b155 || (cp >= 0x1b164 && cp <= 0x1b167)) return Cjk.Katakana;
  if (cp >= 0x20000 && cp <= 0x323af) return Cjk.Han;
  if (cp >= 0x2f800 && cp <= 0x2fa1f) return Cjk.Han;
  return Cjk.None;
}

function containsKeycap(text: string, start: number, end: number): boolean {
  for (let i = start + 1; i < end; i++) if (text.charCodeAt(i) === 0x20e3) return true;
  return false;
}

// Merge classes: tokens of the same class merge; lineBreak and other never merge.
const CLASS_LINE_BREAK = -1;
const CLASS_OTHER = -2;
const CLASS_SPACE = -3;
const CLASS_WORD = -4;

function checkInput(text: string, limits: TokenizerLimits | undefined): { maxTokens: number } {
  const maxInput = checkedLimit('maxInputCodeUnits', limits?.maxInputCodeUnits, TOKENIZER_MAX_INPUT_CODE_UNITS);
  const maxTokens = checkedLimit('maxTokens', limits?.maxTokens, TOKENIZER_MAX_TOKENS);
  if (text.length > maxInput) throw new TextTokenizationLimitError('inputCodeUnits', text.length, maxInput);
  return { maxTokens };
}

export function tokenizeLexical(text: string, limits?: TokenizerLimits): LexicalToken[] {
  const { maxTokens } = checkInput(text, limits);
  const tokens: LexicalToken[] = [];
  let lastClass = 0;
  forEachGraphemeCluster(text, (start, end, cp) => {
    let cls: number;
    let kind: LexicalTokenKind;
    if (isLineBreakStart(cp)) {
      cls = CLASS_LINE_BREAK;
      kind = 'lineBreak';
    } else if (isHorizontalWhitespace(cp)) {
      cls = CLASS_SPACE;
      kind = 'horizontalWhitespace';
    } else {
      const group = cjkGroup(cp);
      if (group !== Cjk.None) {
        cls = group;
        kind = 'cjk';
      } else if (containsKeycap(text, start, end)) {
        cls = CLASS_OTHER;
        kind = 'other';
      } else if (cp === 0x5f || isLetterOrNumber(cp)) {
        cls = CLASS_WORD;
        kind = 'word';
      } else {
        cls = CLASS_OTHER;
        kind = 'other';
      }
    }
    const last = tokens[tokens.length - 1];
    if (last !== undefined && cls === lastClass && cls !== CLASS_LINE_BREAK && cls !== CLASS_OTHER) {
      last.endOffset = end;
      last.graphemeCount++;
      return;
    }
    if (tokens.length >= maxTokens) throw new TextTokenizationLimitError('lexicalTokens', tokens.length + 1, maxTokens);
    tokens.push({ kind, text: '', startOffset: start, endOffset: end, graphemeCount: 1 });
    lastClass = cls;
  });
  for (const token of tokens) token.text = text.slice(token.startOffset, token.endOffset);
  return tokens;
}

export function tokenizeGraphemes(text: string, limits?: TokenizerLimits): GraphemeToken[] {
  const { maxTokens } = checkInput(text, limits);
  const tokens: GraphemeToken[] = [];
  forEachGraphemeCluster(text, (start, end) => {
    if (tokens.length >= maxTokens) throw new TextTokenizationLimitError('graphemeTokens', tokens.length + 1, maxTokens);
    tokens.push({ kind: 'grapheme', text: text.slice(start, end), startOffset: start, endOffset: end });
  });
  return tokens;
}
