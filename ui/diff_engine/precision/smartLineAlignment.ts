// Smart line alignment: affix, bounded Myers over the middle, and a weighted-token similarity programme
// that pairs removed and added lines.
import type { ChangeObject } from 'diff';
import { diffTokenArraysCounted } from './arrayDiff';
import { TextMatcherResourceLimitError, TextTokenizationLimitError } from './errors';
import { tokenizeLexical, type LexicalTokenKind } from './lexicalTokenizer';

export const SMART_LINE_IDENTITY = 'line-affix-bounded-myers-jsdiff-9.0.0-partition-weighted-token-length-tie-dp-v1';

export const SMART_MAX_INPUT_CODE_UNITS = 8_388_608;
export const SMART_MAX_LINES = 100_000;
export const SMART_MAX_LINE_EDIT_DISTANCE = 4096;
export const SMART_MAX_LINE_COMPARISONS = 2_000_000;
export const SMART_MAX_ALIGNMENT_CELLS = 2_000_000;
export const SMART_MAX_TOTAL_ALIGNMENT_CELLS = 8_000_000;
export const SMART_MAX_SIMILARITY_TOKENS = 100_000;
export const SMART_MAX_SIMILARITY_PREPARATION_WORK = 2_000_000;
export const SMART_MAX_SIGNATURE_KEYS = 100_000;
export const SMART_MAX_SIMILARITY_COMPARISONS = 2_000_000;
export const SMART_MAX_LINE_OPERATIONS = 50_000;
/** Hunks up to this many programme cells skip partitioning: the quadratic pass is cheap there. */
export const SMART_WHOLE_HUNK_MAX_CELLS = 250_000;
/** Pairs below this similarity (thousandths) are never made in a multi-line sub-hunk. */
const PAIR_MIN_SIMILARITY = 500;
/** Cost of leaving a line unpaired; a pair at similarity 500 costs the same as one gap. */
const GAP_COST = 500 * 1024;
const TOKEN_WEIGHTS: Record<LexicalTokenKind, number> = { word: 3, cjk: 3, other: 1, horizontalWhitespace: 0, lineBreak: 0 };

export interface SmartLine {
  text: string;
  content: string;
  startOffset: number;
  contentEndOffset: number;
  endOffset: number;
}

export interface TextSpan {
  startOffset: number;
  endOffset: number;
}

export type SmartPairing = 'exactContent' | 'singleLine' | 'similarity' | 'unmatched';

export interface SmartLineOperation {
  kind: 'paired' | 'added' | 'removed';
  left: TextSpan | null;
  right: TextSpan | null;
  pairing: SmartPairing;
  similarityMilli: number | null;
}

export interface SmartBudget {
  lineComparisons: number;
  lineEditUnits: number;
  alignmentCells: number;
  similarityTokens: number;
  similaritySignatureKeys: number;
  similarityComparisons: number;
}

/** Length of the line break starting at `i`, or 0. */
export function smartBreakLength(text: string, i: number): number {
  const c = text.charCodeAt(i);
  if (c === 0x0d) return text.charCodeAt(i + 1) === 0x0a ? 2 : 1;
  return c === 0x0a || c === 0x0b || c === 0x0c || c === 0x85 || c === 0x2028 || c === 0x2029 ? 1 : 0;
}

function countLines(text: string, limit: string): number {
  let count = 0;
  let i = 0;
  let lineOpen = false;
  while (i < text.length) {
    const b = smartBreakLength(text, i);
    if (b > 0) {
      if (++count > SMART_MAX_LINES) throw new TextMatcherResourceLimitError(limit, count, SMART_MAX_LINES);
      i += b;
      lineOpen = false;
    } else {
      lineOpen = true;
      i++;
    }
  }
  if (lineOpen && ++count > SMART_MAX_LINES) throw new TextMatcherResourceLimitError(limit, count, SMART_MAX_LINES);
  return count;
}

export function splitSmartLines(text: string): SmartLine[] {
  const lines: SmartLine[] = [];
  let start = 0;
  let i = 0;
  while (i < text.length) {
    const b = smartBreakLength(text, i);
    if (b === 0) {
      i++;
      continue;
    }
    lines.push({ text: text.slice(start, i + b), content: text.slice(start, i), startOffset: start, contentEndOffset: i, endOffset: i + b });
    i += b;
    start = i;
  }
  if (start < text.length) {
    lines.push({ text: text.slice(start), content: text.slice(start), startOffset: start, contentEndOffset: text.length, endOffset: text.length });
  }
  return lines;
}

interface Signature {
  counts: Map<string, number>;
  totalWeight: number;
  contentCodeUnits: number;
}

class Aligner {
  readonly operations: SmartLineOperation[] = [];
  readonly budget: SmartBudget = {
    lineComparisons: 0,
    lineEditUnits: 0,
    alignmentCells: 0,
    similarityTokens: 0,
    similaritySignatureKeys: 0,
    similarityComparisons: 0,
  };

  constructor(
    private readonly left: SmartLine[],
    private readonly right: SmartLine[],
  ) {}

  countLineComparison(): void {
    if (++this.budget.lineComparisons > SMART_MAX_LINE_COMPARISONS) {
      throw new TextMatcherResourceLimitError('smartLineComparisons', this.budget.lineComparisons, SMART_MAX_LINE_COMPARISONS);
    }
  }

  sameContent(i: number, j: number): boolean {
    this.countLineComparison();
    return this.left[i].content === this.right[j].content;
  }

  emit(op: SmartLineOperation): void {
    const last = this.operations[this.operations.length - 1];
    if (last && op.kind === 'removed' && last.kind === 'removed' && last.left!.endOffset === op.left!.startOffset) {
      last.left = { startOffset: last.left!.startOffset, endOffset: op.left!.endOffset };
      return;
    }
    if (last && op.kind === 'added' && last.kind === 'added' && last.right!.endOffset === op.right!.startOffset) {
      last.right = { startOffset: last.right!.startOffset, endOffset: op.right!.endOffset };
      return;
    }
    if (this.operations.length >= SMART_MAX_LINE_OPERATIONS) {
      throw new TextMatcherResourceLimitError('smartLineOperations', this.operations.length + 1, SMART_MAX_LINE_OPERATIONS);
    }
    this.operations.push(op);
  }

  anchor(i: number, j: number): void {
    const l = this.left[i];
    const r = this.right[j];
    if (l.content !== r.content) throw new Error('Smart exact-content anchor has different content');
    if (l.text === r.text) return;
    this.emit({
      kind: 'paired',
      left: { startOffset: l.startOffset, endOffset: l.endOffset },
      right: { startOffset: r.startOffset, endOffset: r.endOffset },
      pairing: 'exactContent',
      similarityMilli: 1000,
    });
  }

  span(lines: SmartLine[], from: number, to: number): TextSpan {
    if (to <= from) throw new Error('Smart line span must contain at least one line');
    return { startOffset: lines[from].startOffset, endOffset: lines[to - 1].endOffset };
  }

  emitRemoved(from: number, to: number): void {
    if (this.left[from] === undefined || this.left[to - 1] === undefined) throw new Error('Smart removed line is missing its left index');
    this.emit({ kind: 'removed', left: this.span(this.left, from, to), right: null, pairing: 'unmatched', similarityMilli: null });
  }

  emitAdded(from: number, to: number): void {
    if (this.right[from] === undefined || this.right[to - 1] === undefined) throw new Error('Smart added line is missing its right index');
    this.emit({ kind: 'added', left: null, right: this.span(this.right, from, to), pairing: 'unmatched', similarityMilli: null });
  }

  emitPair(i: number, j: number, pairing: SmartPairing, similarityMilli: number | null): void {
    const l = this.left[i];
    const r = this.right[j];
    if (l === undefined || r === undefined) throw new Error('Smart paired line is missing one side');
    if (pairing === 'similarity' && l.text === r.text) return;
    this.emit({
      kind: 'paired',
      left: { startOffset: l.startOffset, endOffset: l.endOffset },
      right: { startOffset: r.startOffset, endOffset: r.endOffset },
      pairing,
      similarityMilli,
    });
  }

  /** Left lines [l0, l1) against right lines [r0, r1) after the affix. */
  middle(l0: number, l1: number, r0: number, r1: number): void {
    const o = l1 - l0;
    const s = r1 - r0;
    if (o === 0 && s === 0) return;
    // Equality of content, every comparison counted as `sameContent` counts it.
    const counted = diffTokenArraysCounted(
      this.left.slice(l0, l1).map((line) => line.content),
      this.right.slice(r0, r1).map((line) => line.content),
      {
        maxEditLength: SMART_MAX_LINE_EDIT_DISTANCE - this.budget.lineEditUnits,
        maxComparisons: SMART_MAX_LINE_COMPARISONS - this.budget.lineComparisons,
      },
    );
    this.budget.lineComparisons += counted.comparisons;
    if (counted.comparisonLimitReached) {
      throw new TextMatcherResourceLimitError('smartLineComparisons', this.budget.lineComparisons, SMART_MAX_LINE_COMPARISONS);
    }
    const components = counted.components;
    if (!components) {
      throw new TextMatcherResourceLimitError('smartLineEditDistance', SMART_MAX_LINE_EDIT_DISTANCE + 1, SMART_MAX_LINE_EDIT_DISTANCE);
    }
    let edits = 0;
    for (const c of components) if (c.added || c.removed) edits += c.count;
    this.budget.lineEditUnits += edits;
    if (this.budget.lineEditUnits > SMART_MAX_LINE_EDIT_DISTANCE) {
      throw new TextMatcherResourceLimitError('smartLineEditDistance', this.budget.lineEditUnits, SMART_MAX_LINE_EDIT_DISTANCE);
    }
    if ((o + 1) * (s + 1) <= SMART_WHOLE_HUNK_MAX_CELLS) {
      this.similarity(l0, l1, r0, r1);
      return;
    }
    this.partition(components, l0, l1, r0, r1);
  }

  partition(components: ChangeObject<string[]>[], l0: number, l1: number, r0: number, r1: number): void {
    let li = l0;
    let ri = r0;
    let pendingL = li;
    let pendingR = ri;
    for (const c of components) {
      if (c.removed) li += c.count;
      else if (c.added) ri += c.count;
      else {
        this.similarity(pendingL, li, pendingR, ri);
        for (let k = 0; k < c.count; k++) this.anchor(li + k, ri + k);
        li += c.count;
        ri += c.count;
        pendingL = li;
        pendingR = ri;
      }
    }
    this.similarity(pendingL, li, pendingR, ri);
    if (li !== l1 || ri !== r1) throw new Error('Smart Myers partition did not consume its line hunk');
  }

  signature(line: SmartLine, allowance: { remaining: number }): Signature {
    const counts = new Map<string, number>();
    const content = line.content;
    const signature = { counts, totalWeight: 0, contentCodeUnits: content.length };
    if (content.length === 0) return signature;
    const tokenRoom = SMART_MAX_SIMILARITY_TOKENS - this.budget.similarityTokens;
    const cap = Math.min(tokenRoom, allowance.remaining);
    // With no room at all an exhausted allowance is named; a cap that is hit names the smaller allowance.
    const byAllowance = cap <= 0 ? allowance.remaining <= 0 : allowance.remaining < tokenRoom;
    const fail = () =>
      byAllowance
        ? new TextMatcherResourceLimitError('smartSimilarityPreparationWork', SMART_MAX_SIMILARITY_PREPARATION_WORK + 1, SMART_MAX_SIMILARITY_PREPARATION_WORK)
        : new TextMatcherResourceLimitError('smartSimilarityTokens', this.budget.similarityTokens + cap + 1, SMART_MAX_SIMILARITY_TOKENS);
    if (cap <= 0) throw fail();
    let tokens;
    try {
      tokens = tokenizeLexical(content, { maxTokens: cap });
    } catch (error) {
      if (error instanceof TextTokenizationLimitError && error.limit === 'lexicalTokens') throw fail();
      throw error;
    }
    this.budget.similarityTokens += tokens.length;
    allowance.remaining -= tokens.length;
    for (const token of tokens) {
      const weight = TOKEN_WEIGHTS[token.kind];
      if (weight === 0) continue;
      const key = `${token.kind}\u0000${token.text}`;
      const previous = counts.get(key);
      if (previous === undefined) {
        if (++this.budget.similaritySignatureKeys > SMART_MAX_SIGNATURE_KEYS) {
          throw new TextMatcherResourceLimitError('smartSimilaritySignatureKeys', this.budget.similaritySignatureKeys, SMART_MAX_SIGNATURE_KEYS);
        }
        counts.set(key, weight);
      } else counts.set(key, previous + weight);
      signature.totalWeight += weight;
    }
    return signature;
  }

  similarityMilli(a: Signature, b: Signature): number {
    if (a.totalWeight === 0 && b.totalWeight === 0) return 1000;
    if (a.totalWeight === 0 || b.totalWeight === 0) return 0;
    const [walk, other] = a.counts.size <= b.counts.size ? [a.counts, b.counts] : [b.counts, a.counts];
    let sum = 0;
    for (const [key, weight] of walk) {
      if (++this.budget.similarityComparisons > SMART_MAX_SIMILARITY_COMPARISONS) {
        throw new TextMatcherResourceLimitError('smartSimilarityComparisons', this.budget.similarityComparisons, SMART_MAX_SIMILARITY_COMPARISONS);
      }
      const w = other.get(key);
      if (w !== undefined) sum += w < weight ? w : weight;
    }
    return Math.floor((2 * sum * 1000) / (a.totalWeight + b.totalWeight));
  }

  similarity(l0: number, l1: number, r0: number, r1: number): void {
    const o = l1 - l0;
    const s = r1 - r0;
    if (o === 0 && s === 0) return;
    if (o === 0) return this.emitAdded(r0, r1);
    if (s === 0) return this.emitRemoved(l0, l1);
    if (o === 1 && s === 1) return this.emitPair(l0, r0, 'singleLine', null);
    const b = this.budget;
    if (b.similarityComparisons >= SMART_MAX_SIMILARITY_COMPARISONS) {
      throw new TextMatcherResourceLimitError('smartSimilarityComparisons', b.similarityComparisons + 1, SMART_MAX_SIMILARITY_COMPARISONS);
    }
    const cells = (o + 1) * (s + 1);
    if (cells > SMART_MAX_ALIGNMENT_CELLS) throw new TextMatcherResourceLimitError('smartLineAlignmentCells', cells, SMART_MAX_ALIGNMENT_CELLS);
    if (b.alignmentCells + cells > SMART_MAX_TOTAL_ALIGNMENT_CELLS) {
      throw new TextMatcherResourceLimitError('smartLineAlignmentTotalCells', b.alignmentCells + cells, SMART_MAX_TOTAL_ALIGNMENT_CELLS);
    }
    b.alignmentCells += cells;

    const allowance = { remaining: SMART_MAX_SIMILARITY_PREPARATION_WORK - b.similarityComparisons };
    const leftSig: Signature[] = [];
    const rightSig: Signature[] = [];
    for (let i = l0; i < l1; i++) leftSig.push(this.signature(this.left[i], allowance));
    for (let j = r0; j < r1; j++) rightSig.push(this.signature(this.right[j], allowance));

    const width = s + 1;
    const choice = new Uint8Array(cells);
    const sims = new Uint16Array(cells);
    let prev = new Uint32Array(width);
    let cur = new Uint32Array(width);
    for (let j = 0; j <= s; j++) prev[j] = j * GAP_COST;
    for (let i = 1; i <= o; i++) {
      cur[0] = i * GAP_COST;
      const ls = leftSig[i - 1];
      for (let j = 1; j <= s; j++) {
        const rs = rightSig[j - 1];
        const sim = this.similarityMilli(ls, rs);
        const removal = prev[j] + GAP_COST;
        const addition = cur[j - 1] + GAP_COST;
        const cell = i * width + j;
        if (sim >= PAIR_MIN_SIMILARITY) {
          const longer = Math.max(ls.contentCodeUnits, rs.contentCodeUnits);
          const penalty = longer === 0 ? 0 : Math.floor((Math.abs(ls.contentCodeUnits - rs.contentCodeUnits) * 1000) / longer);
          const pair = prev[j - 1] + (1000 - sim) * 1024 + penalty;
          if (pair < removal && pair < addition) {
            cur[j] = pair;
            choice[cell] = 1;
            sims[cell] = sim;
            continue;
          }
        }
        if (addition <= removal) {
          cur[j] = addition;
          choice[cell] = 2;
        } else {
          cur[j] = removal;
          choice[cell] = 3;
        }
      }
      [prev, cur] = [cur, prev];
    }

    // Steps from (o, s) back to (0, 0), then replayed in text order.
    const steps: number[] = [];
    let i = o;
    let j = s;
    while (i > 0 || j > 0) {
      const step = i === 0 ? 2 : j === 0 ? 3 : choice[i * width + j];
      if (step === 1) {
        steps.push(i * width + j);
        i--;
        j--;
      } else if (step === 2) {
        steps.push(-2);
        j--;
      } else if (step === 3) {
        steps.push(-3);
        i--;
      } else throw new Error('Smart similarity alignment could not backtrack');
    }
    steps.reverse();
    let li = l0;
    let ri = r0;
    let removedFrom = -1;
    let addedFrom = -1;
    const flush = () => {
      if (removedFrom >= 0) this.emitRemoved(removedFrom, li);
      if (addedFrom >= 0) this.emitAdded(addedFrom, ri);
      removedFrom = -1;
      addedFrom = -1;
    };
    for (const step of steps) {
      if (step === -3) {
        if (removedFrom < 0) removedFrom = li;
        li++;
      } else if (step === -2) {
        if (addedFrom < 0) addedFrom = ri;
        ri++;
      } else {
        flush();
        this.emitPair(li, ri, 'similarity', sims[step]);
        li++;
        ri++;
      }
    }
    flush();
  }
}

export function alignSmartLines(leftText: string, rightText: string): SmartLineOperation[] {
  if (typeof leftText !== 'string' || typeof rightText !== 'string') throw new Error('Smart line alignment input must be a string');
  if (leftText.length > SMART_MAX_INPUT_CODE_UNITS) {
    throw new TextMatcherResourceLimitError('smartLeftInputCodeUnits', leftText.length, SMART_MAX_INPUT_CODE_UNITS);
  }
  if (rightText.length > SMART_MAX_INPUT_CODE_UNITS) {
    throw new TextMatcherResourceLimitError('smartRightInputCodeUnits', rightText.length, SMART_MAX_INPUT_CODE_UNITS);
  }
  if (leftText === rightText) return [];
  const leftCount = countLines(leftText, 'smartLeftLines');
  const rightCount = countLines(rightText, 'smartRightLines');
  const difference = Math.abs(leftCount - rightCount);
  if (difference > SMART_MAX_LINE_EDIT_DISTANCE) {
    throw new TextMatcherResourceLimitError('smartLineEditDistance', Math.max(SMART_MAX_LINE_EDIT_DISTANCE + 1, difference), SMART_MAX_LINE_EDIT_DISTANCE);
  }
  const left = splitSmartLines(leftText);
  const right = splitSmartLines(rightText);
  const aligner = new Aligner(left, right);
  let prefix = 0;
  const maxAffix = Math.min(left.length, right.length);
  while (prefix < maxAffix && aligner.sameContent(prefix, prefix)) prefix++;
  let suffix = 0;
  while (suffix < maxAffix - prefix && aligner.sameContent(left.length - 1 - suffix, right.length - 1 - suffix)) suffix++;
  for (let k = 0; k < prefix; k++) aligner.anchor(k, k);
  aligner.middle(prefix, left.length - suffix, prefix, right.length - suffix);
  for (let k = suffix; k > 0; k--) aligner.anchor(left.length - k, right.length - k);
  return aligner.operations;
}
