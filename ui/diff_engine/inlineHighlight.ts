// Intra-line highlight ranges for a modified row pair.
import { diffWordsWithSpace } from 'diff';

export type HighlightRange = [start: number, end: number]; // UTF-16 offsets into the content, end exclusive
export interface InlineHighlights {
  left: HighlightRange[];
  right: HighlightRange[];
}

/** Above this many code units in the differing middle the whole middle is highlighted. */
export const INLINE_HIGHLIGHT_MAX_MIDDLE = 20_000;
const INLINE_HIGHLIGHT_MAX_EDIT_LENGTH = 2_000;
const INLINE_HIGHLIGHT_TIMEOUT_MS = 50;

function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}

/** Common prefix and suffix lengths, never splitting a surrogate pair. */
function affixes(a: string, b: string): { prefix: number; suffix: number } {
  const max = Math.min(a.length, b.length);
  let prefix = 0;
  while (prefix < max && a.charCodeAt(prefix) === b.charCodeAt(prefix)) prefix++;
  if (prefix > 0 && prefix < max + 1 && isLowSurrogate(a.charCodeAt(prefix))) prefix--;
  let suffix = 0;
  const maxSuffix = max - prefix;
  while (suffix < maxSuffix && a.charCodeAt(a.length - 1 - suffix) === b.charCodeAt(b.length - 1 - suffix)) suffix++;
  if (suffix > 0 && isLowSurrogate(a.charCodeAt(a.length - suffix))) suffix--;
  return { prefix, suffix };
}

function wholeMiddle(left: string, right: string): InlineHighlights {
  const { prefix, suffix } = affixes(left, right);
  const l: HighlightRange[] = left.length - suffix > prefix ? [[prefix, left.length - suffix]] : [];
  const r: HighlightRange[] = right.length - suffix > prefix ? [[prefix, right.length - suffix]] : [];
  return { left: l, right: r };
}

function pushRange(ranges: HighlightRange[], start: number, end: number): void {
  if (end <= start) return;
  const last = ranges[ranges.length - 1];
  if (last && last[1] === start) last[1] = end;
  else ranges.push([start, end]);
}

export function computeInlineHighlights(
  leftContent: string,
  rightContent: string,
  _options?: { precision?: 'word' | 'char' },
): InlineHighlights {
  if (leftContent === rightContent) return { left: [], right: [] };
  try {
    const { prefix, suffix } = affixes(leftContent, rightContent);
    const leftMiddle = leftContent.slice(prefix, leftContent.length - suffix);
    const rightMiddle = rightContent.slice(prefix, rightContent.length - suffix);
    if (leftMiddle.length + rightMiddle.length > INLINE_HIGHLIGHT_MAX_MIDDLE) return wholeMiddle(leftContent, rightContent);
    const parts = diffWordsWithSpace(leftMiddle, rightMiddle, {
      maxEditLength: INLINE_HIGHLIGHT_MAX_EDIT_LENGTH,
      timeout: INLINE_HIGHLIGHT_TIMEOUT_MS,
    });
    if (!parts) return wholeMiddle(leftContent, rightContent);
    const left: HighlightRange[] = [];
    const right: HighlightRange[] = [];
    let l = prefix;
    let r = prefix;
    for (const part of parts) {
      const n = part.value.length;
      if (part.added) {
        pushRange(right, r, r + n);
        r += n;
      } else if (part.removed) {
        pushRange(left, l, l + n);
        l += n;
      } else {
        l += n;
        r += n;
      }
    }
    return { left, right };
  } catch {
    return wholeMiddle(leftContent, rightContent);
  }
}
