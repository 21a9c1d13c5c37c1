// The smart strategy: line operations from the smart alignment, each refined by the word matcher.
import { spansAccountForDifference, type ChangeDraft, type Span } from './changeDrafts';
import { TextMatcherResourceLimitError, unsupportedPrecisionError } from './errors';
import type { TextPrecisionRequest, TextPrecisionStrategy } from './precisionTypes';
import { alignSmartLines, SMART_LINE_IDENTITY, smartBreakLength, type SmartLineOperation, type TextSpan } from './smartLineAlignment';
import { createWordBudget, matchWords, WORD_MAX_CHANGES, WORD_STRATEGY_VERSION } from './wordMatcher';

export const SMART_STRATEGY_VERSION = `smart-v1-${SMART_LINE_IDENTITY}-${WORD_STRATEGY_VERSION}`;

/** The break ending the span's last line, when the span holds more than line breaks. */
function trailingBreak(text: string, span: TextSpan | null): string | null {
  if (span === null) return null;
  let onlyBreaks = true;
  let lastBreak: [number, number] | null = null;
  for (let i = span.startOffset; i < span.endOffset; ) {
    const b = smartBreakLength(text, i);
    if (b === 0) {
      onlyBreaks = false;
      lastBreak = null;
      i++;
    } else {
      lastBreak = [i, i + b];
      i += b;
    }
  }
  if (onlyBreaks || lastBreak === null || lastBreak[1] !== span.endOffset) return null;
  return text.slice(lastBreak[0], lastBreak[1]);
}

function sliceOf(text: string, span: TextSpan | null): string {
  return span === null ? '' : text.slice(span.startOffset, span.endOffset);
}

function asSpans(op: SmartLineOperation): [Span, Span] {
  return [op.left && [op.left.startOffset, op.left.endOffset], op.right && [op.right.startOffset, op.right.endOffset]];
}

function trimLineBreaks(ops: SmartLineOperation[], leftText: string, rightText: string): SmartLineOperation[] {
  const leftBreaks = ops.map((op) => trailingBreak(leftText, op.left));
  const rightBreaks = ops.map((op) => trailingBreak(rightText, op.right));
  const leftSeq = leftBreaks.filter((b) => b !== null);
  const rightSeq = rightBreaks.filter((b) => b !== null);
  if (leftSeq.length > 0 && leftSeq.length === rightSeq.length && leftSeq.every((b, k) => b === rightSeq[k])) {
    const trimmed: SmartLineOperation[] = [];
    ops.forEach((op, k) => {
      const cut = (span: TextSpan | null, b: string | null) => (span && b ? { startOffset: span.startOffset, endOffset: span.endOffset - b.length } : span);
      const next = { ...op, left: cut(op.left, leftBreaks[k]), right: cut(op.right, rightBreaks[k]) };
      if (sliceOf(leftText, next.left) === sliceOf(rightText, next.right)) return;
      trimmed.push(next);
    });
    if (trimmed.length === 0 && leftText !== rightText) return ops;
    // The breaks pair up by count and text only; when they sit at different operations on the two sides the
    // trimmed list no longer describes the difference, and the untrimmed one is kept.
    return spansAccountForDifference(leftText, rightText, trimmed.map(asSpans)) ? trimmed : ops;
  }

  // Local repair: a break present on one side of a pair only belongs to the run that follows it.
  const out: SmartLineOperation[] = ops.map((op) => ({ ...op }));
  const dropped = new Set<number>();
  for (let k = 0; k + 1 < out.length; k++) {
    const pair = out[k];
    const next = out[k + 1];
    if (pair.kind !== 'paired' || pair.left === null || pair.right === null) continue;
    if (next.kind === 'added' && next.right && next.right.startOffset === pair.right.endOffset) {
      const rb = trailingBreak(rightText, pair.right);
      if (trailingBreak(leftText, pair.left) === null && rb !== null) {
        pair.right = { startOffset: pair.right.startOffset, endOffset: pair.right.endOffset - rb.length };
        next.right = { startOffset: next.right.startOffset - rb.length, endOffset: next.right.endOffset };
        if (sliceOf(leftText, pair.left) === sliceOf(rightText, pair.right)) dropped.add(k);
      }
    } else if (next.kind === 'removed' && next.left && next.left.startOffset === pair.left.endOffset) {
      const lb = trailingBreak(leftText, pair.left);
      if (lb !== null && trailingBreak(rightText, pair.right) === null) {
        pair.left = { startOffset: pair.left.startOffset, endOffset: pair.left.endOffset - lb.length };
        next.left = { startOffset: next.left.startOffset - lb.length, endOffset: next.left.endOffset };
        if (sliceOf(leftText, pair.left) === sliceOf(rightText, pair.right)) dropped.add(k);
      }
    }
  }
  return out.filter((_, k) => !dropped.has(k));
}

export function matchSmart(request: TextPrecisionRequest): ChangeDraft[] {
  const precision = request.settings.precision;
  if (precision !== 'smart') throw unsupportedPrecisionError('smart', precision);
  const { leftText, rightText } = request;
  const operations = trimLineBreaks(alignSmartLines(leftText, rightText), leftText, rightText);
  const budget = createWordBudget();
  const wordSettings = { ...request.settings, precision: 'word' as const };
  const drafts: ChangeDraft[] = [];
  for (const op of operations) {
    const left = sliceOf(leftText, op.left);
    const right = sliceOf(rightText, op.right);
    const found = matchWords({ ...request, leftText: left, rightText: right, settings: wordSettings }, budget);
    if (found.length === 0 && left !== right) throw new Error('Smart Word delegation discarded a changed line hunk');
    if (drafts.length + found.length > WORD_MAX_CHANGES) {
      throw new TextMatcherResourceLimitError('changes', drafts.length + found.length, WORD_MAX_CHANGES);
    }
    const leftShift = op.left?.startOffset ?? 0;
    const rightShift = op.right?.startOffset ?? 0;
    for (const draft of found) {
      const shift = (d: number) => (loc: { kind: 'textRange'; startOffset: number; endOffset: number }) => ({
        kind: loc.kind,
        startOffset: loc.startOffset + d,
        endOffset: loc.endOffset + d,
      });
      drafts.push({
        ...draft,
        locations: { left: draft.locations.left.map(shift(leftShift)), right: draft.locations.right.map(shift(rightShift)) },
        details: {
          ...draft.details,
          extensions: {
            ...draft.details.extensions,
            smart: { lineAlignment: SMART_LINE_IDENTITY, pairing: op.pairing, similarityMilli: op.similarityMilli },
          },
        },
      });
    }
  }
  return drafts;
}

export const smartStrategy: TextPrecisionStrategy = Object.freeze({
  id: 'smart' as const,
  componentVersion: SMART_STRATEGY_VERSION,
  compare: matchSmart,
});
