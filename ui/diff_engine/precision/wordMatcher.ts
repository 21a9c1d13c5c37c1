// Coarse token alignment shared by the word and character strategies, and the word strategy itself.
import type { ChangeObject } from 'diff';
import { diffTokenArraysCounted } from './arrayDiff';
import { createChangeDraft, spansAccountForDifference, type ChangeDraft, type Span } from './changeDrafts';
import { TextMatcherResourceLimitError, TextTokenizationLimitError, unsupportedPrecisionError } from './errors';
import { tokenizeLexical, TOKENIZER_MAX_TOKENS, type LexicalToken } from './lexicalTokenizer';
import type { TextPrecisionRequest, TextPrecisionStrategy } from './precisionTypes';

export const WORD_STRATEGY_VERSION = 'word-v1-hybrid-jsdiff-9.0.0-unicode-17.0.0-uax29-r47';
export const WORD_ALIGNMENT_ID = 'positional-symbol-v1+bidirectional-jsdiff-9.0.0-myers';

export const WORD_MAX_TOKEN_COMPARISONS = 2_000_000;
export const WORD_MAX_LEXICAL_TOKENS_PER_SIDE = TOKENIZER_MAX_TOKENS;
export const WORD_MAX_EDIT_LENGTH = 4096;
export const WORD_MAX_CHANGES = 50_000;
/** Beyond this many distinct symbols the positional optimality proof is not attempted. */
export const POSITIONAL_PROOF_MAX_KEYS = 100_000;

export interface WordBudget {
  comparisons: number;
  leftLexicalTokens: number;
  rightLexicalTokens: number;
  editSpans: number;
}

export function createWordBudget(): WordBudget {
  return { comparisons: 0, leftLexicalTokens: 0, rightLexicalTokens: 0, editSpans: 0 };
}

function checkBudget(budget: WordBudget): void {
  const within = (value: unknown, max: number) =>
    typeof value === 'number' && Number.isSafeInteger(value) && value >= 0 && value <= max;
  if (
    typeof budget !== 'object' ||
    budget === null ||
    !within(budget.comparisons, WORD_MAX_TOKEN_COMPARISONS) ||
    !within(budget.leftLexicalTokens, WORD_MAX_LEXICAL_TOKENS_PER_SIDE) ||
    !within(budget.rightLexicalTokens, WORD_MAX_LEXICAL_TOKENS_PER_SIDE) ||
    !within(budget.editSpans, WORD_MAX_CHANGES)
  ) {
    throw new Error('word matcher work budget is invalid');
  }
}

/** A coarse span in token indices (half-open on each side); `bandRadius` bounds its character alignment. */
export interface CoarseSpan {
  leftStart: number;
  leftEnd: number;
  rightStart: number;
  rightEnd: number;
  bandRadius: number | null;
}

export interface CoarseAlignment {
  leftTokens: LexicalToken[];
  rightTokens: LexicalToken[];
  spans: CoarseSpan[];
}

function tokenizeSide(text: string, side: 'left' | 'right', budget: WordBudget): LexicalToken[] {
  if (text.length === 0) return [];
  const used = side === 'left' ? budget.leftLexicalTokens : budget.rightLexicalTokens;
  const tokenAllowance = WORD_MAX_LEXICAL_TOKENS_PER_SIDE - used;
  const comparisonAllowance = WORD_MAX_TOKEN_COMPARISONS - budget.comparisons;
  const byComparisons = comparisonAllowance < tokenAllowance;
  const cap = Math.min(tokenAllowance, comparisonAllowance);
  const fail = () =>
    byComparisons
      ? new TextMatcherResourceLimitError('wordTokenComparisons', budget.comparisons + cap + 1, WORD_MAX_TOKEN_COMPARISONS)
      : new TextMatcherResourceLimitError(
          side === 'left' ? 'wordLeftLexicalTokens' : 'wordRightLexicalTokens',
          used + cap + 1,
          WORD_MAX_LEXICAL_TOKENS_PER_SIDE,
        );
  if (cap <= 0) throw fail();
  let tokens: LexicalToken[];
  try {
    tokens = tokenizeLexical(text, { maxTokens: cap });
  } catch (error) {
    if (error instanceof TextTokenizationLimitError && error.limit === 'lexicalTokens') throw fail();
    throw error;
  }
  if (side === 'left') budget.leftLexicalTokens += tokens.length;
  else budget.rightLexicalTokens += tokens.length;
  return tokens;
}

function positionalSpans(leftStart: number, rightStart: number, left: LexicalToken[], right: LexicalToken[], length: number): CoarseSpan[] {
  const spans: CoarseSpan[] = [];
  let runStart = -1;
  for (let i = 0; i <= length; i++) {
    const differs = i < length && left[leftStart + i].text !== right[rightStart + i].text;
    if (differs && runStart < 0) runStart = i;
    else if (!differs && runStart >= 0) {
      spans.push({ leftStart: leftStart + runStart, leftEnd: leftStart + i, rightStart: rightStart + runStart, rightEnd: rightStart + i, bandRadius: null });
      runStart = -1;
    }
  }
  return spans;
}

/**
 * Number of differing positions when a positional alignment is provably a minimal edit script, else null.
 * Every edit script needs at least half the multiset difference of the differing symbols; positional
 * substitution meets that bound exactly when no differing symbol could be matched elsewhere.
 */
function positionalProof(leftStart: number, rightStart: number, left: LexicalToken[], right: LexicalToken[], length: number): { proven: boolean; differing: number } {
  const balance = new Map<string, number>();
  let differing = 0;
  let givenUp = false;
  for (let i = 0; i < length; i++) {
    const a = left[leftStart + i].text;
    const b = right[rightStart + i].text;
    if (a === b) continue;
    differing++;
    if (givenUp) continue;
    balance.set(a, (balance.get(a) ?? 0) + 1);
    balance.set(b, (balance.get(b) ?? 0) - 1);
    if (balance.size > POSITIONAL_PROOF_MAX_KEYS) givenUp = true;
  }
  if (givenUp) return { proven: false, differing };
  let sum = 0;
  for (const value of balance.values()) sum += Math.abs(value);
  return { proven: differing * 2 === sum, differing };
}

function isLineBreak(token: LexicalToken): boolean {
  return token.kind === 'lineBreak';
}

function lineBreakTexts(tokens: LexicalToken[], from = 0, to = tokens.length): string[] {
  const out: string[] = [];
  for (let i = from; i < to; i++) if (tokens[i].kind === 'lineBreak') out.push(tokens[i].text);
  return out;
}

function sameSequence(a: string[], b: string[]): boolean {
  return a.length === b.length && a.every((value, i) => value === b[i]);
}

function myers(left: string[], right: string[], budget: WordBudget): ChangeObject<string[]>[] | undefined {
  const counted = diffTokenArraysCounted(left, right, {
    maxEditLength: WORD_MAX_EDIT_LENGTH,
    maxComparisons: WORD_MAX_TOKEN_COMPARISONS - budget.comparisons,
  });
  budget.comparisons += counted.comparisons;
  if (counted.comparisonLimitReached) {
    throw new TextMatcherResourceLimitError('wordTokenComparisons', budget.comparisons, WORD_MAX_TOKEN_COMPARISONS);
  }
  return counted.components;
}

/** Spans of a component list in middle-relative indices, plus how many non-break tokens sit in equal runs. */
function spansOfComponents(
  components: ChangeObject<string[]>[],
  leftMiddle: LexicalToken[],
  leftLength: number,
  rightLength: number,
): { spans: CoarseSpan[]; keptNonBreaks: number } {
  const spans: CoarseSpan[] = [];
  let li = 0;
  let ri = 0;
  let pending: CoarseSpan | null = null;
  let keptNonBreaks = 0;
  for (const component of components) {
    const n = component.count ?? component.value.length;
    if (component.added || component.removed) {
      pending ??= { leftStart: li, leftEnd: li, rightStart: ri, rightEnd: ri, bandRadius: null };
      if (component.removed) li += n;
      else ri += n;
      pending.leftEnd = li;
      pending.rightEnd = ri;
    } else {
      if (pending) spans.push(pending);
      pending = null;
      for (let k = 0; k < n; k++) if (!isLineBreak(leftMiddle[li + k])) keptNonBreaks++;
      li += n;
      ri += n;
    }
  }
  if (pending) spans.push(pending);
  if (li !== leftLength || ri !== rightLength) throw new Error('word matcher did not consume every lexical token');
  return { spans, keptNonBreaks };
}

function myersSpans(left: LexicalToken[], right: LexicalToken[], budget: WordBudget): CoarseSpan[] {
  const leftTexts = left.map((t) => t.text);
  const rightTexts = right.map((t) => t.text);
  const forward = myers(leftTexts, rightTexts, budget);
  if (!forward) {
    throw new TextMatcherResourceLimitError('editDistance', Math.max(WORD_MAX_EDIT_LENGTH + 1, Math.abs(left.length - right.length)), WORD_MAX_EDIT_LENGTH);
  }
  const forwardResult = spansOfComponents(forward, left, left.length, right.length);
  const leftBreaks = lineBreakTexts(left);
  if (leftBreaks.length === 0 || !sameSequence(leftBreaks, lineBreakTexts(right))) return forwardResult.spans;

  // A change at a line end can be aligned to either neighbouring break; the reversed diff gives the other
  // choice, kept when it leaves more real tokens unchanged.
  const reversed = myers(leftTexts.slice().reverse(), rightTexts.slice().reverse(), budget);
  if (!reversed) throw new Error('reverse Myers alignment exceeded a forward-proven distance');
  const leftReversed = left.slice().reverse();
  const reversedResult = spansOfComponents(reversed, leftReversed, left.length, right.length);
  if (reversedResult.keptNonBreaks <= forwardResult.keptNonBreaks) return forwardResult.spans;
  return reversedResult.spans
    .map((s) => ({
      leftStart: left.length - s.leftEnd,
      leftEnd: left.length - s.leftStart,
      rightStart: right.length - s.rightEnd,
      rightEnd: right.length - s.rightStart,
      bandRadius: null,
    }))
    .reverse();
}

/** Drops line breaks at the ends of spans when both sides lose the same breaks in the same order. */
function trimLineBreaks(spans: CoarseSpan[], left: LexicalToken[], right: LexicalToken[], leftText: string, rightText: string): CoarseSpan[] {
  if (!sameSequence(lineBreakTexts(left), lineBreakTexts(right))) return spans;
  const trimmedLeft: string[] = [];
  const trimmedRight: string[] = [];
  const trimmed: CoarseSpan[] = [];
  const trimSide = (tokens: LexicalToken[], start: number, end: number, removed: string[]): [number, number] => {
    let s = start;
    let e = end;
    while (s < e && isLineBreak(tokens[s])) removed.push(tokens[s++].text);
    const tail: string[] = [];
    while (e > s && isLineBreak(tokens[e - 1])) tail.push(tokens[--e].text);
    removed.push(...tail.reverse());
    return [s, e];
  };
  for (const span of spans) {
    const [ls, le] = trimSide(left, span.leftStart, span.leftEnd, trimmedLeft);
    const [rs, re] = trimSide(right, span.rightStart, span.rightEnd, trimmedRight);
    if (ls === le && rs === re) continue;
    trimmed.push({ ...span, leftStart: ls, leftEnd: le, rightStart: rs, rightEnd: re });
  }
  if (!sameSequence(trimmedLeft, trimmedRight) || trimmed.length === 0) return spans;
  // Breaks pair up by order only; if they sit at different spans on the two sides, keep the untrimmed spans.
  const offsets = trimmed.map((t) => [spanOffsets(left, t.leftStart, t.leftEnd), spanOffsets(right, t.rightStart, t.rightEnd)] as const);
  return spansAccountForDifference(leftText, rightText, offsets) ? trimmed : spans;
}

export function alignCoarse(
  leftText: string,
  rightText: string,
  budget: WordBudget,
  options: { proveFullPositional: boolean },
): CoarseAlignment {
  checkBudget(budget);
  if (leftText === rightText) return { leftTokens: [], rightTokens: [], spans: [] };
  const left = tokenizeSide(leftText, 'left', budget);
  const right = tokenizeSide(rightText, 'right', budget);

  let prefix = 0;
  const maxAffix = Math.min(left.length, right.length);
  while (prefix < maxAffix && left[prefix].text === right[prefix].text) prefix++;
  let suffix = 0;
  while (suffix < maxAffix - prefix && left[left.length - 1 - suffix].text === right[right.length - 1 - suffix].text) suffix++;
  const leftMiddle = left.slice(prefix, left.length - suffix);
  const rightMiddle = right.slice(prefix, right.length - suffix);

  let spans: CoarseSpan[];
  const allOther = (tokens: LexicalToken[]) => tokens.every((t) => t.kind === 'other');
  if (leftMiddle.length === 0 || rightMiddle.length === 0) {
    // A pure insertion or deletion has exactly one edit script; Myers would only re-derive it, and its
    // edit bound would refuse a long inserted block although nothing needs aligning.
    spans = [{ leftStart: prefix, leftEnd: left.length - suffix, rightStart: prefix, rightEnd: right.length - suffix, bandRadius: null }];
  } else if (leftMiddle.length === rightMiddle.length && allOther(leftMiddle) && allOther(rightMiddle)) {
    const proof = options.proveFullPositional ? positionalProof(prefix, prefix, left, right, leftMiddle.length) : null;
    if (proof === null || proof.proven) {
      spans = positionalSpans(prefix, prefix, left, right, leftMiddle.length);
    } else {
      spans = [{ leftStart: prefix, leftEnd: left.length - suffix, rightStart: prefix, rightEnd: right.length - suffix, bandRadius: proof.differing }];
    }
  } else {
    spans = myersSpans(leftMiddle, rightMiddle, budget).map((s) => ({
      ...s,
      leftStart: s.leftStart + prefix,
      leftEnd: s.leftEnd + prefix,
      rightStart: s.rightStart + prefix,
      rightEnd: s.rightEnd + prefix,
    }));
  }
  spans = trimLineBreaks(spans, left, right, leftText, rightText);
  if (budget.editSpans + spans.length > WORD_MAX_CHANGES) {
    throw new TextMatcherResourceLimitError('changes', budget.editSpans + spans.length, WORD_MAX_CHANGES);
  }
  budget.editSpans += spans.length;
  return { leftTokens: left, rightTokens: right, spans };
}

export function spanOffsets(tokens: LexicalToken[], start: number, end: number): Span {
  return start < end ? [tokens[start].startOffset, tokens[end - 1].endOffset] : null;
}

/** Changed spans of the word matcher as offset pairs; null for a side the change does not cover. */
export function wordChangeSpans(leftText: string, rightText: string, budget: WordBudget = createWordBudget()): Array<[Span, Span]> {
  const { leftTokens, rightTokens, spans } = alignCoarse(leftText, rightText, budget, { proveFullPositional: false });
  return spans.map((s) => [spanOffsets(leftTokens, s.leftStart, s.leftEnd), spanOffsets(rightTokens, s.rightStart, s.rightEnd)]);
}

/** The word matcher: one draft per coarse span. The budget may be shared across calls of one run. */
export function matchWords(request: TextPrecisionRequest, budget: WordBudget = createWordBudget()): ChangeDraft[] {
  if (request.settings.precision !== 'word') throw unsupportedPrecisionError('word', request.settings.precision);
  const { leftText, rightText } = request;
  return wordChangeSpans(leftText, rightText, budget).map(([left, right]) =>
    createChangeDraft('word', WORD_ALIGNMENT_ID, leftText, rightText, left, right),
  );
}

export const wordStrategy: TextPrecisionStrategy = Object.freeze({
  id: 'word' as const,
  componentVersion: WORD_STRATEGY_VERSION,
  compare: (request: TextPrecisionRequest) => matchWords(request),
});
