// Extended grapheme clusters (UAX #29 revision 47, Unicode 17.0.0) from the generated tables, so that
// every webview segments the same way whatever its own Unicode version.
import {
  GraphemeBreak as G,
  IndicConjunctBreak as InCB,
  codePointProperties,
  graphemeBreakOf,
  indicConjunctBreakOf,
  isExtendedPictographic,
} from './unicodeProperties';

export const UNICODE_SEGMENTATION_ID = 'unicode-17.0.0-uax29-r47';

function codePointAt(text: string, index: number): number {
  const hi = text.charCodeAt(index);
  if (hi >= 0xd800 && hi <= 0xdbff && index + 1 < text.length) {
    const lo = text.charCodeAt(index + 1);
    if (lo >= 0xdc00 && lo <= 0xdfff) return (hi - 0xd800) * 0x400 + (lo - 0xdc00) + 0x10000;
  }
  return hi;
}

/**
 * Calls `onCluster(start, end)` for each cluster in order; stops early when it returns false.
 * Lone surrogates are clusters of their own (they are Control-like "Other" code units).
 */
export function forEachGraphemeCluster(
  text: string,
  onCluster: (start: number, end: number, firstCodePoint: number) => boolean | void,
  from = 0,
  to = text.length,
): void {
  if (from >= to) return;
  let clusterStart = from;
  let first = codePointAt(text, from);
  let index = from + (first > 0xffff ? 2 : 1);
  let prevProps = codePointProperties(first);
  let prev = graphemeBreakOf(prevProps);
  // GB11: an Extended_Pictographic then Extend* seen; `emojiZwj` once a ZWJ follows it.
  let emoji = isExtendedPictographic(prevProps);
  let emojiZwj = false;
  // GB12/13: regional indicators in the current run.
  let regionalCount = prev === G.RegionalIndicator ? 1 : 0;
  // GB9c: consonant seen, then InCB Extend/Linker only; `linked` once a Linker appeared.
  let conjunct = indicConjunctBreakOf(prevProps) === InCB.Consonant;
  let linked = false;

  while (index < to) {
    const cp = codePointAt(text, index);
    const size = cp > 0xffff ? 2 : 1;
    const props = codePointProperties(cp);
    const cur = graphemeBreakOf(props);
    const incb = indicConjunctBreakOf(props);
    let join: boolean;
    if (prev === G.CR && cur === G.LF) join = true; // GB3
    else if (prev === G.CR || prev === G.LF || prev === G.Control) join = false; // GB4
    else if (cur === G.CR || cur === G.LF || cur === G.Control) join = false; // GB5
    else if (prev === G.L && (cur === G.L || cur === G.V || cur === G.LV || cur === G.LVT)) join = true; // GB6
    else if ((prev === G.LV || prev === G.V) && (cur === G.V || cur === G.T)) join = true; // GB7
    else if ((prev === G.LVT || prev === G.T) && cur === G.T) join = true; // GB8
    else if (cur === G.Extend || cur === G.ZWJ || cur === G.SpacingMark) join = true; // GB9, GB9a
    else if (prev === G.Prepend) join = true; // GB9b
    else if (conjunct && linked && incb === InCB.Consonant) join = true; // GB9c
    else if (emojiZwj && prev === G.ZWJ && isExtendedPictographic(props)) join = true; // GB11
    else if (prev === G.RegionalIndicator && cur === G.RegionalIndicator) join = regionalCount % 2 === 1; // GB12, GB13
    else join = false; // GB999

    if (!join) {
      if (onCluster(clusterStart, index, first) === false) return;
      clusterStart = index;
      first = cp;
    }

    // Update the lookbehind states for the rules that span more than two code points.
    const pict = isExtendedPictographic(props);
    if (pict) {
      emoji = true;
      emojiZwj = false;
    } else if (emoji && !emojiZwj && (cur === G.Extend || cur === G.ZWJ)) {
      // Extend* then a single ZWJ: whatever follows that ZWJ ends the pictograph's reach.
      emojiZwj = cur === G.ZWJ;
    } else {
      emoji = false;
      emojiZwj = false;
    }
    regionalCount = cur === G.RegionalIndicator ? regionalCount + 1 : 0;
    if (incb === InCB.Consonant) {
      conjunct = true;
      linked = false;
    } else if (conjunct && incb === InCB.Linker) {
      linked = true;
    } else if (!(conjunct && incb === InCB.Extend)) {
      conjunct = false;
      linked = false;
    }
    prev = cur;
    index += size;
  }
  onCluster(clusterStart, to, first);
}

/** Cluster boundaries of the text, including 0 and text.length (for an empty text only 0). */
export function graphemeBoundaries(text: string): number[] {
  const bounds = [0];
  forEachGraphemeCluster(text, (_s, e) => {
    bounds.push(e);
  });
  return bounds;
}

export function splitGraphemes(text: string): string[] {
  const out: string[] = [];
  forEachGraphemeCluster(text, (s, e) => {
    out.push(text.slice(s, e));
  });
  return out;
}

/** The last cluster boundary at or before `offset` (0 ≤ offset ≤ text.length). */
export function graphemeBoundaryAtOrBefore(text: string, offset: number): number {
  if (offset >= text.length) return text.length;
  let best = 0;
  forEachGraphemeCluster(text, (_s, e) => {
    if (e > offset) return false;
    best = e;
    return true;
  });
  return best;
}
