// The character strategy: coarse word spans refined by a Levenshtein alignment over grapheme clusters.
import { createChangeDraft, type ChangeDraft, type Span } from './changeDrafts';
import { TextMatcherResourceLimitError, unsupportedPrecisionError } from './errors';
import { tokenizeGraphemes, type GraphemeToken } from './lexicalTokenizer';
import type { TextPrecisionRequest, TextPrecisionStrategy } from './precisionTypes';
import { alignCoarse, createWordBudget, spanOffsets, WORD_MAX_CHANGES, type WordBudget } from './wordMatcher';

export const CHARACTER_STRATEGY_VERSION = 'character-v1-word-v1-unicode-17.0.0-uax29-r47-levenshtein-v1';
export const CHARACTER_ALIGNMENT_ID = 'word-v1-coarse+grapheme-levenshtein-v1';
export const CHARACTER_MAX_ALIGNMENT_CELLS = 2_000_000;
export const CHARACTER_MAX_TOTAL_ALIGNMENT_CELLS = 8_000_000;

export interface CharacterCells {
  usedCells: number;
}

const enum Step {
  Equal = 0,
  Substitute = 1,
  Delete = 2,
  Insert = 3,
}

function intern(a: GraphemeToken[], b: GraphemeToken[]): [Int32Array, Int32Array] {
  const ids = new Map<string, number>();
  const map = (tokens: GraphemeToken[]) => {
    const out = new Int32Array(tokens.length);
    tokens.forEach((t, i) => {
      let id = ids.get(t.text);
      if (id === undefined) ids.set(t.text, (id = ids.size));
      out[i] = id;
    });
    return out;
  };
  return [map(a), map(b)];
}

/** Steps in reverse text order (from the end), preferring equal, substitution, deletion, insertion. */
function fullLevenshtein(a: Int32Array, b: Int32Array): Step[] {
  const m = a.length;
  const n = b.length;
  const w = n + 1;
  const d = new Int32Array((m + 1) * w);
  for (let j = 0; j <= n; j++) d[j] = j;
  for (let i = 1; i <= m; i++) {
    const row = i * w;
    d[row] = i;
    const ai = a[i - 1];
    for (let j = 1; j <= n; j++) {
      const diag = d[row - w + j - 1] + (ai === b[j - 1] ? 0 : 1);
      const up = d[row - w + j] + 1;
      const left = d[row + j - 1] + 1;
      d[row + j] = diag < up ? (diag < left ? diag : left) : up < left ? up : left;
    }
  }
  const steps: Step[] = [];
  let i = m;
  let j = n;
  while (i > 0 || j > 0) {
    const here = d[i * w + j];
    if (i > 0 && j > 0 && a[i - 1] === b[j - 1] && here === d[(i - 1) * w + j - 1]) {
      steps.push(Step.Equal);
      i--;
      j--;
    } else if (i > 0 && j > 0 && here === d[(i - 1) * w + j - 1] + 1) {
      steps.push(Step.Substitute);
      i--;
      j--;
    } else if (i > 0 && here === d[(i - 1) * w + j] + 1) {
      steps.push(Step.Delete);
      i--;
    } else {
      steps.push(Step.Insert);
      j--;
    }
  }
  return steps;
}

/** Levenshtein restricted to |i − j| ≤ r; cell (i, j) lives at i × (2r + 1) + (j − i + r). */
function bandedLevenshtein(a: Int32Array, b: Int32Array, r: number): Step[] {
  const m = a.length;
  const n = b.length;
  const w = 2 * r + 1;
  const INF = 0x3fffffff;
  const d = new Int32Array((m + 1) * w).fill(INF);
  const at = (i: number, j: number) => (j < 0 || j > n || j - i > r || i - j > r ? INF : d[i * w + (j - i + r)]);
  for (let j = 0; j <= Math.min(n, r); j++) d[j + r] = j;
  for (let i = 1; i <= m; i++) {
    const lo = Math.max(0, i - r);
    const hi = Math.min(n, i + r);
    for (let j = lo; j <= hi; j++) {
      let best: number;
      if (j === 0) best = i;
      else {
        const diag = at(i - 1, j - 1) + (a[i - 1] === b[j - 1] ? 0 : 1);
        const up = at(i - 1, j) + 1;
        const left = at(i, j - 1) + 1;
        best = Math.min(diag, up, left);
      }
      d[i * w + (j - i + r)] = best;
    }
  }
  if (at(m, n) > r) throw new Error('Character alignment escaped its positional upper bound');
  const steps: Step[] = [];
  let i = m;
  let j = n;
  while (i > 0 || j > 0) {
    const here = at(i, j);
    if (i > 0 && j > 0 && a[i - 1] === b[j - 1] && here === at(i - 1, j - 1)) {
      steps.push(Step.Equal);
      i--;
      j--;
    } else if (i > 0 && j > 0 && here === at(i - 1, j - 1) + 1) {
      steps.push(Step.Substitute);
      i--;
      j--;
    } else if (i > 0 && here === at(i - 1, j) + 1) {
      steps.push(Step.Delete);
      i--;
    } else {
      steps.push(Step.Insert);
      j--;
    }
  }
  return steps;
}

interface SpanInput {
  left: [number, number];
  right: [number, number];
  bandRadius: number | null;
}

/** Refines one coarse span with both sides into change spans (offsets into the whole texts). */
function refineSpan(leftText: string, rightText: string, span: SpanInput, cells: CharacterCells): Array<[Span, Span]> {
  const leftClusters = tokenizeGraphemes(leftText.slice(span.left[0], span.left[1]));
  const rightClusters = tokenizeGraphemes(rightText.slice(span.right[0], span.right[1]));
  let prefix = 0;
  const maxAffix = Math.min(leftClusters.length, rightClusters.length);
  while (prefix < maxAffix && leftClusters[prefix].text === rightClusters[prefix].text) prefix++;
  let suffix = 0;
  while (
    suffix < maxAffix - prefix &&
    leftClusters[leftClusters.length - 1 - suffix].text === rightClusters[rightClusters.length - 1 - suffix].text
  ) {
    suffix++;
  }
  const a = leftClusters.slice(prefix, leftClusters.length - suffix);
  const b = rightClusters.slice(prefix, rightClusters.length - suffix);
  const leftBase = span.left[0];
  const rightBase = span.right[0];
  const sideSpan = (tokens: GraphemeToken[], base: number, from: number, to: number): Span =>
    from < to ? [base + tokens[from].startOffset, base + tokens[to - 1].endOffset] : null;
  if (a.length === 0 || b.length === 0) {
    if (a.length === 0 && b.length === 0) return [];
    return [[sideSpan(a, leftBase, 0, a.length), sideSpan(b, rightBase, 0, b.length)]];
  }

  const m = a.length;
  const n = b.length;
  const full = (m + 1) * (n + 1);
  let used = full;
  let band: number | null = null;
  if (full > CHARACTER_MAX_ALIGNMENT_CELLS) {
    const r = span.bandRadius;
    if (r === null || r < Math.abs(m - n) || (m + 1) * (2 * r + 1) > CHARACTER_MAX_ALIGNMENT_CELLS) {
      throw new TextMatcherResourceLimitError('characterAlignmentCells', full, CHARACTER_MAX_ALIGNMENT_CELLS);
    }
    band = r;
    used = (m + 1) * (2 * r + 1);
  }
  if (cells.usedCells + used > CHARACTER_MAX_TOTAL_ALIGNMENT_CELLS) {
    throw new TextMatcherResourceLimitError('characterAlignmentTotalCells', cells.usedCells + used, CHARACTER_MAX_TOTAL_ALIGNMENT_CELLS);
  }
  cells.usedCells += used;

  const [ia, ib] = intern(a, b);
  const steps = (band === null ? fullLevenshtein(ia, ib) : bandedLevenshtein(ia, ib, band)).reverse();
  const out: Array<[Span, Span]> = [];
  let i = 0;
  let j = 0;
  let runI = -1;
  let runJ = -1;
  const flush = () => {
    if (runI < 0) return;
    out.push([sideSpan(a, leftBase, runI, i), sideSpan(b, rightBase, runJ, j)]);
    runI = -1;
  };
  for (const step of steps) {
    if (step === Step.Equal) {
      flush();
      i++;
      j++;
      continue;
    }
    if (runI < 0) {
      runI = i;
      runJ = j;
    }
    if (step !== Step.Insert) i++;
    if (step !== Step.Delete) j++;
  }
  flush();
  return out;
}

/** Changed spans of the character matcher as offset pairs; null for a side the change does not cover. */
export function characterChangeSpans(
  leftText: string,
  rightText: string,
  cells: CharacterCells = { usedCells: 0 },
  wordBudget: WordBudget = createWordBudget(),
): Array<[Span, Span]> {
  const { leftTokens, rightTokens, spans } = alignCoarse(leftText, rightText, wordBudget, { proveFullPositional: true });
  const out: Array<[Span, Span]> = [];
  const push = (pair: [Span, Span]) => {
    if (out.length >= WORD_MAX_CHANGES) throw new TextMatcherResourceLimitError('changes', out.length + 1, WORD_MAX_CHANGES);
    out.push(pair);
  };
  for (const s of spans) {
    const left = spanOffsets(leftTokens, s.leftStart, s.leftEnd);
    const right = spanOffsets(rightTokens, s.rightStart, s.rightEnd);
    if (left === null || right === null) push([left, right]);
    else for (const pair of refineSpan(leftText, rightText, { left, right, bandRadius: s.bandRadius }, cells)) push(pair);
  }
  return out;
}

export function matchCharacters(request: TextPrecisionRequest, cells: CharacterCells = { usedCells: 0 }): ChangeDraft[] {
  if (request.settings.precision !== 'character') throw unsupportedPrecisionError('character', request.settings.precision);
  const { leftText, rightText } = request;
  return characterChangeSpans(leftText, rightText, cells).map(([left, right]) =>
    createChangeDraft('character', CHARACTER_ALIGNMENT_ID, leftText, rightText, left, right),
  );
}

export const characterStrategy: TextPrecisionStrategy = Object.freeze({
  id: 'character' as const,
  componentVersion: CHARACTER_STRATEGY_VERSION,
  compare: (request: TextPrecisionRequest) => matchCharacters(request),
});
