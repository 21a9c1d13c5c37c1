// Change drafts: what every precision strategy returns, in offsets of the texts it was given.
import { graphemeBoundaryAtOrBefore, UNICODE_SEGMENTATION_ID } from './graphemes';
import { LEXICAL_POLICY_ID } from './lexicalTokenizer';

export type ChangeKind = 'added' | 'removed' | 'modified';
export type StrategyId = 'smart' | 'word' | 'character';

export interface TextRangeLocation {
  kind: 'textRange';
  startOffset: number;
  endOffset: number;
}

export interface ChangeDraft {
  kind: ChangeKind;
  locations: { left: TextRangeLocation[]; right: TextRangeLocation[] };
  summary: string;
  beforeSummary: string | null;
  afterSummary: string | null;
  confidence: number;
  details: {
    matcher: {
      strategy: string;
      contractVersion: 1;
      textRangeUnit: 'utf16-code-unit';
      textRangeEnd: 'exclusive';
      extensions: Record<string, unknown>;
    };
    extensions: Record<string, unknown>;
  };
  extensions: Record<string, unknown>;
}

export const SUMMARY_MAX_CODE_UNITS = 16_384;
const SUMMARY_ELLIPSIS = '…';

export const CHANGE_SUMMARIES: Record<ChangeKind, string> = {
  added: 'Text added',
  removed: 'Text removed',
  modified: 'Text modified',
};

/** A summary of at most 16,384 code units, cut at a cluster boundary so no character is split. */
export function cutSummary(text: string): string {
  if (text.length <= SUMMARY_MAX_CODE_UNITS) return text;
  const cut = graphemeBoundaryAtOrBefore(text, SUMMARY_MAX_CODE_UNITS - 1);
  return text.slice(0, cut) + SUMMARY_ELLIPSIS;
}

export function changeKindOf(hasLeft: boolean, hasRight: boolean): ChangeKind {
  if (hasLeft && hasRight) return 'modified';
  return hasLeft ? 'removed' : 'added';
}

export type Span = [start: number, end: number] | null;

export function createChangeDraft(
  strategy: 'word' | 'character',
  alignment: string,
  leftText: string,
  rightText: string,
  left: Span,
  right: Span,
): ChangeDraft {
  const kind = changeKindOf(left !== null, right !== null);
  return {
    kind,
    locations: {
      left: left ? [{ kind: 'textRange', startOffset: left[0], endOffset: left[1] }] : [],
      right: right ? [{ kind: 'textRange', startOffset: right[0], endOffset: right[1] }] : [],
    },
    summary: CHANGE_SUMMARIES[kind],
    beforeSummary: left ? cutSummary(leftText.slice(left[0], left[1])) : null,
    afterSummary: right ? cutSummary(rightText.slice(right[0], right[1])) : null,
    confidence: 1,
    details: {
      matcher: {
        strategy,
        contractVersion: 1,
        textRangeUnit: 'utf16-code-unit',
        textRangeEnd: 'exclusive',
        extensions: { lexicalPolicy: LEXICAL_POLICY_ID, unicodeSegmentation: UNICODE_SEGMENTATION_ID, alignment },
      },
      extensions: {},
    },
    extensions: {},
  };
}

/**
 * Whether ordered change spans account for the whole difference: between two changes, and after the last,
 * both texts read the same. Trimming line breaks off changes can break this when the breaks it pairs up
 * sit at different changes on the two sides.
 */
export function spansAccountForDifference(leftText: string, rightText: string, spans: ReadonlyArray<readonly [Span, Span]>): boolean {
  let l = 0;
  let r = 0;
  for (const [left, right] of spans) {
    const gap = right ? right[0] - r : left ? left[0] - l : 0;
    if (gap < 0 || (left && left[0] !== l + gap)) return false;
    if (leftText.slice(l, l + gap) !== rightText.slice(r, r + gap)) return false;
    l = left ? left[1] : l + gap;
    r = right ? right[1] : r + gap;
  }
  return leftText.slice(l) === rightText.slice(r);
}
