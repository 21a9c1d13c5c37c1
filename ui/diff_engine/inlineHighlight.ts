// Intra-line highlight ranges for a modified row pair, from the word or character matcher.
import type { Span } from './precision/changeDrafts';
import { CHARACTER_MAX_TOTAL_ALIGNMENT_CELLS, characterChangeSpans } from './precision/characterMatcher';
import { wordChangeSpans, WORD_MAX_TOKEN_COMPARISONS, type WordBudget } from './precision/wordMatcher';

export type HighlightRange = [start: number, end: number]; // UTF-16 offsets into the content, end exclusive
export interface InlineHighlights {
  left: HighlightRange[];
  right: HighlightRange[];
}

/** Above this many code units in both contents together the differing middle is highlighted without matching. */
export const INLINE_HIGHLIGHT_MAX_MIDDLE = 100_000;
/**
 * A row is drawn while scrolling, so it gets a tenth of a profile run's budgets (about 50 ms at most):
 * the budgets are handed over already charged with the rest.
 */
export const INLINE_HIGHLIGHT_TOKEN_COMPARISONS = 200_000;
export const INLINE_HIGHLIGHT_ALIGNMENT_CELLS = 800_000;

function rowBudget(): WordBudget {
  return { comparisons: WORD_MAX_TOKEN_COMPARISONS - INLINE_HIGHLIGHT_TOKEN_COMPARISONS, leftLexicalTokens: 0, rightLexicalTokens: 0, editSpans: 0 };
}

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}
function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}
function splitsPair(text: string, offset: number): boolean {
  return offset > 0 && offset < text.length && isHighSurrogate(text.charCodeAt(offset - 1)) && isLowSurrogate(text.charCodeAt(offset));
}

/** Common prefix and suffix lengths in code units, never splitting a surrogate pair. */
function affixes(a: string, b: string): { prefix: number; suffix: number } {
  const max = Math.min(a.length, b.length);
  let prefix = 0;
  while (prefix < max && a.charCodeAt(prefix) === b.charCodeAt(prefix)) prefix++;
  if (splitsPair(a, prefix) || splitsPair(b, prefix)) prefix--;
  let suffix = 0;
  while (suffix < max - prefix && a.charCodeAt(a.length - 1 - suffix) === b.charCodeAt(b.length - 1 - suffix)) suffix++;
  if (suffix > 0 && (splitsPair(a, a.length - suffix) || splitsPair(b, b.length - suffix))) suffix--;
  return { prefix, suffix };
}

/** The fallback when matching is over budget: everything between the common prefix and suffix. */
export function wholeMiddleHighlights(left: string, right: string): InlineHighlights {
  const { prefix, suffix } = affixes(left, right);
  return {
    left: left.length - suffix > prefix ? [[prefix, left.length - suffix]] : [],
    right: right.length - suffix > prefix ? [[prefix, right.length - suffix]] : [],
  };
}

function collect(spans: Array<[Span, Span]>): InlineHighlights {
  const left: HighlightRange[] = [];
  const right: HighlightRange[] = [];
  const push = (ranges: HighlightRange[], span: Span) => {
    if (span === null || span[1] <= span[0]) return;
    const last = ranges[ranges.length - 1];
    if (last && last[1] === span[0]) last[1] = span[1];
    else ranges.push([span[0], span[1]]);
  };
  for (const [l, r] of spans) {
    push(left, l);
    push(right, r);
  }
  return { left, right };
}

/** Never throws: any budget overrun or fault falls back to the whole differing middle. */
export function computeInlineHighlights(
  leftContent: string,
  rightContent: string,
  options?: { precision?: 'word' | 'char' },
): InlineHighlights {
  if (leftContent === rightContent) return { left: [], right: [] };
  try {
    if (leftContent.length + rightContent.length > INLINE_HIGHLIGHT_MAX_MIDDLE) return wholeMiddleHighlights(leftContent, rightContent);
    const spans =
      options?.precision === 'char'
        ? characterChangeSpans(leftContent, rightContent, { usedCells: CHARACTER_MAX_TOTAL_ALIGNMENT_CELLS - INLINE_HIGHLIGHT_ALIGNMENT_CELLS }, rowBudget())
        : wordChangeSpans(leftContent, rightContent, rowBudget());
    return collect(spans);
  } catch {
    try {
      return wholeMiddleHighlights(leftContent, rightContent);
    } catch {
      return { left: [], right: [] };
    }
  }
}
