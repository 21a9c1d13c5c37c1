// The rows of a large line diff as the text diff worker posts them: their kinds and line
// numbers in typed arrays that move to the page without a copy, and the texts the rows are
// lines of when the page does not hold them (canonical JSON and YAML). Copying millions of row
// objects between threads took far longer than splitting the texts again on the page.
import type { DiffLine, DiffResult } from './types';
import { isUtf8Pieces, utf8Decoder, wireTextTransfer, type Utf8Pieces, type WireText } from './wireText';

/** Results with fewer rows are posted as they are: the copy is cheap there. */
export const PACKED_ROWS_MIN = 10_000;
export const PACKED_ROWS_MALFORMED_MESSAGE = 'text diff result rows are malformed';

const ROW_TYPES = ['equal', 'added', 'removed', 'modified'] as const satisfies readonly DiffLine['type'][];
const TYPE_CODES: Record<DiffLine['type'], number> = { equal: 0, added: 1, removed: 2, modified: 3 };
/** The code of an unchanged row in `PackedRows.types`. */
export const EQUAL_ROW_CODE = TYPE_CODES.equal;

export interface PackedRows {
  types: Uint8Array;
  /** 1-based line numbers, 0 where the row has no line on that side. */
  leftLineNos: Int32Array;
  rightLineNos: Int32Array;
  /** The texts the rows were taken from, when they are not the ones the page sent; long ones as UTF-8. */
  leftText?: WireText;
  rightText?: WireText;
}

export type PackedDiffResult = Omit<DiffResult, 'lines'> & { lines: []; packedRows: PackedRows };

/** The result with its rows packed; `texts` are carried along when the page does not have them. */
export function packDiffResult(result: DiffResult, texts?: { leftText: WireText; rightText: WireText }): PackedDiffResult {
  const count = result.lines.length;
  const packed: PackedRows = { types: new Uint8Array(count), leftLineNos: new Int32Array(count), rightLineNos: new Int32Array(count) };
  for (let i = 0; i < count; i++) {
    const row = result.lines[i];
    packed.types[i] = TYPE_CODES[row.type];
    packed.leftLineNos[i] = row.leftLineNo ?? 0;
    packed.rightLineNos[i] = row.rightLineNo ?? 0;
  }
  if (texts) {
    packed.leftText = texts.leftText;
    packed.rightText = texts.rightText;
  }
  return { ...result, lines: [], packedRows: packed };
}

export function isPackedDiffResult(value: unknown): value is PackedDiffResult {
  return typeof value === 'object' && value !== null && 'packedRows' in value;
}

/** The buffers of a packed result, moved rather than copied. */
export function packedRowsTransfer(value: unknown): Transferable[] {
  if (!isPackedDiffResult(value)) return [];
  const { types, leftLineNos, rightLineNos, leftText, rightText } = value.packedRows;
  return [types.buffer, leftLineNos.buffer, rightLineNos.buffer, ...wireTextTransfer(leftText), ...wireTextTransfer(rightText)];
}

/** Rows made between two pauses of the page: about 25 ms of work in WebKit. */
export const UNPACK_SLICE_ROWS = 100_000;
/** Lines split out of a text between two pauses of the page. */
export const SPLIT_SLICE_LINES = 250_000;

/**
 * What the page knows about an unpacked result's rows without reading the row objects: their
 * kinds, each side's lines and the longest line of each side. The diff view reads these on
 * results of millions of rows, where a pass over the objects alone holds the page for long.
 */
export interface RowFacts {
  types: Uint8Array;
  leftLineNos: Int32Array;
  rightLineNos: Int32Array;
  /** Each side's lines, in order; row `i` shows `left[leftLineNos[i] - 1]`. */
  left: readonly string[];
  right: readonly string[];
  longestLeft: number;
  longestRight: number;
}

const factsByRows = new WeakMap<readonly DiffLine[], RowFacts>();

/** The facts of rows unpacked here; undefined for rows built any other way. */
export function rowFactsOf(lines: readonly DiffLine[]): RowFacts | undefined {
  return factsByRows.get(lines);
}

/** The row type of a code in `RowFacts.types`. */
export function rowTypeOf(code: number): DiffLine['type'] {
  return ROW_TYPES[code];
}

/**
 * Splits a text into the same lines as `splitLines`, a few at a time, so that a text of
 * millions of lines is split between pauses of the page.
 */
export class LineSplitter {
  readonly lines: string[] = [];
  private start = 0;
  private nextLf: number;
  private nextCr: number;
  private finished: boolean;

  constructor(private readonly text: string) {
    this.nextLf = text.indexOf('\n');
    this.nextCr = text.indexOf('\r');
    this.finished = text.length === 0;
  }

  get done(): boolean {
    return this.finished;
  }

  /** Splits up to `count` more lines; true once the text is used up. */
  take(count: number): boolean {
    if (this.finished) return true;
    const { text, lines } = this;
    const n = text.length;
    let { start, nextLf, nextCr } = this;
    for (let taken = 0; taken < count && (nextLf !== -1 || nextCr !== -1); taken++) {
      if (nextCr === -1 || (nextLf !== -1 && nextLf < nextCr)) {
        lines.push(text.slice(start, nextLf));
        start = nextLf + 1;
        nextLf = text.indexOf('\n', start);
      } else {
        lines.push(text.slice(start, nextCr));
        if (nextCr + 1 < n && text.charCodeAt(nextCr + 1) === 10) {
          start = nextCr + 2;
          nextLf = text.indexOf('\n', start);
        } else {
          start = nextCr + 1;
        }
        nextCr = text.indexOf('\r', start);
      }
    }
    this.start = start;
    this.nextLf = nextLf;
    this.nextCr = nextCr;
    if (nextLf === -1 && nextCr === -1) {
      if (start < n) lines.push(text.slice(start));
      this.finished = true;
    }
    return this.finished;
  }
}

/** UTF-8 bytes decoded and split between two pauses of the page: a few milliseconds in WebKit. */
export const DECODE_SLICE_BYTES = 1 << 19;

/**
 * Splits a text that came as UTF-8 pieces into the same lines as `splitLines`, decoding a slice
 * at a time: the page never holds the whole text as one string, only its lines.
 */
export class Utf8LineSplitter {
  readonly lines: string[] = [];
  private readonly decoder = utf8Decoder();
  private piece = 0;
  private offset = 0;
  /** The start of a line whose end is in bytes not decoded yet. */
  private carry = '';
  /** The last slice ended with a CR: a LF opening the next one belongs to the same break. */
  private afterCr = false;
  private finished = false;

  constructor(private readonly text: Utf8Pieces) {}

  get done(): boolean {
    return this.finished;
  }

  /**
   * Splits up to about `count` more lines, decoding no more than `DECODE_SLICE_BYTES` for them;
   * true once the text is used up. Throws on bytes that are not UTF-8.
   */
  take(count: number): boolean {
    const target = this.lines.length + count;
    const pieces = this.text.utf8;
    let budget = DECODE_SLICE_BYTES;
    while (!this.finished && this.lines.length < target && budget > 0) {
      if (this.piece >= pieces.length) {
        this.push(this.decoder.decode());
        if (this.carry.length > 0) this.lines.push(this.carry);
        this.carry = '';
        this.finished = true;
        break;
      }
      const bytes = pieces[this.piece];
      const end = Math.min(bytes.length, this.offset + budget);
      budget -= end - this.offset;
      this.push(this.decoder.decode(bytes.subarray(this.offset, end), { stream: true }));
      this.offset = end;
      if (end === bytes.length) {
        this.piece++;
        this.offset = 0;
      }
    }
    return this.finished;
  }

  private push(chunk: string): void {
    if (chunk.length === 0) return;
    const { lines } = this;
    const n = chunk.length;
    // A LF right after a CR that closed the previous slice is the rest of that break.
    let start = this.afterCr && chunk.charCodeAt(0) === 10 ? 1 : 0;
    this.afterCr = false;
    let carry = this.carry;
    let nextLf = chunk.indexOf('\n', start);
    let nextCr = chunk.indexOf('\r', start);
    while (nextLf !== -1 || nextCr !== -1) {
      const lineEnd = nextCr === -1 || (nextLf !== -1 && nextLf < nextCr) ? nextLf : nextCr;
      const content = chunk.slice(start, lineEnd);
      lines.push(carry.length > 0 ? carry + content : content);
      carry = '';
      if (lineEnd === nextLf) {
        start = nextLf + 1;
      } else if (nextCr + 1 < n && chunk.charCodeAt(nextCr + 1) === 10) {
        start = nextCr + 2;
      } else {
        start = nextCr + 1;
        this.afterCr = start === n;
      }
      if (nextLf !== -1 && nextLf < start) nextLf = chunk.indexOf('\n', start);
      if (nextCr !== -1 && nextCr < start) nextCr = chunk.indexOf('\r', start);
    }
    this.carry = start < n ? carry + chunk.slice(start) : carry;
  }
}

/** Lets the page draw and handle its events; throws to stop the unpacking (a cancel). */
export type UnpackPause = () => Promise<void>;

function splitterOf(text: WireText): LineSplitter | Utf8LineSplitter {
  return typeof text === 'string' ? new LineSplitter(text) : new Utf8LineSplitter(text);
}

/** Unpacking of one packed result, row range by row range. */
class Unpacking {
  readonly lines: DiffLine[];
  readonly leftSplit: LineSplitter | Utf8LineSplitter;
  readonly rightSplit: LineSplitter | Utf8LineSplitter;
  private longestLeft = 0;
  private longestRight = 0;
  private made = 0;

  constructor(
    private readonly packed: PackedRows & { types: Uint8Array; leftLineNos: Int32Array; rightLineNos: Int32Array },
    private readonly rest: Omit<PackedDiffResult, 'lines' | 'packedRows'>,
    sent: { leftText: string; rightText: string },
  ) {
    this.leftSplit = splitterOf(packed.leftText ?? sent.leftText);
    this.rightSplit = splitterOf(packed.rightText ?? sent.rightText);
    this.lines = new Array(packed.types.length);
  }

  get rowsDone(): boolean {
    return this.made === this.lines.length;
  }

  /** Makes up to `count` more rows; the texts must be split by then. */
  makeRows(count: number): void {
    const { types, leftLineNos, rightLineNos } = this.packed;
    const left = this.leftSplit.lines;
    const right = this.rightSplit.lines;
    // The last line of a side that ends without a line break is marked on its row.
    const leftLast = this.rest.leftNoNewlineAtEof ? left.length : 0;
    const rightLast = this.rest.rightNoNewlineAtEof ? right.length : 0;
    const lines = this.lines;
    const end = Math.min(lines.length, this.made + count);
    let longestLeft = this.longestLeft;
    let longestRight = this.longestRight;
    for (let i = this.made; i < end; i++) {
      const type = ROW_TYPES[types[i]];
      const l = leftLineNos[i];
      const r = rightLineNos[i];
      if (type === undefined || l < 0 || l > left.length || r < 0 || r > right.length) throw new Error(PACKED_ROWS_MALFORMED_MESSAGE);
      const leftContent = l > 0 ? left[l - 1] : null;
      const rightContent = r > 0 ? right[r - 1] : null;
      if (leftContent !== null && leftContent.length > longestLeft) longestLeft = leftContent.length;
      if (rightContent !== null && rightContent.length > longestRight) longestRight = rightContent.length;
      lines[i] = {
        type,
        leftLineNo: l > 0 ? l : null,
        rightLineNo: r > 0 ? r : null,
        leftContent,
        rightContent,
        leftNoNewlineAtEof: l > 0 && l === leftLast,
        rightNoNewlineAtEof: r > 0 && r === rightLast,
      };
    }
    this.made = end;
    this.longestLeft = longestLeft;
    this.longestRight = longestRight;
  }

  finish(): unknown {
    const { types, leftLineNos, rightLineNos } = this.packed;
    factsByRows.set(this.lines, {
      types,
      leftLineNos,
      rightLineNos,
      left: this.leftSplit.lines,
      right: this.rightSplit.lines,
      longestLeft: this.longestLeft,
      longestRight: this.longestRight,
    });
    return { lines: this.lines, ...this.rest };
  }
}

function carriedTextFits(text: unknown): boolean {
  return text === undefined || typeof text === 'string' || isUtf8Pieces(text);
}

function startUnpacking(value: PackedDiffResult, sent: { leftText: string; rightText: string }): Unpacking {
  const { packedRows, lines: _empty, ...rest } = value;
  const { types, leftLineNos, rightLineNos } = packedRows ?? {};
  if (
    !(types instanceof Uint8Array) ||
    !(leftLineNos instanceof Int32Array) ||
    !(rightLineNos instanceof Int32Array) ||
    leftLineNos.length !== types.length ||
    rightLineNos.length !== types.length ||
    !carriedTextFits(packedRows.leftText) ||
    !carriedTextFits(packedRows.rightText)
  ) {
    throw new Error(PACKED_ROWS_MALFORMED_MESSAGE);
  }
  return new Unpacking({ ...packedRows, types, leftLineNos, rightLineNos }, rest, sent);
}

/**
 * The result with its row objects back, their contents split out of the texts again (the ones
 * the page sent unless the result carries its own). Anything else is given back unchanged.
 */
export function unpackDiffResult(value: unknown, sent: { leftText: string; rightText: string }): unknown {
  if (!isPackedDiffResult(value)) return value;
  const unpacking = startUnpacking(value, sent);
  while (!unpacking.leftSplit.take(Infinity));
  while (!unpacking.rightSplit.take(Infinity));
  unpacking.makeRows(Infinity);
  return unpacking.finish();
}

/** As `unpackDiffResult`, in slices with `pause` between them, so that the page never waits long. */
export async function unpackDiffResultInSlices(value: unknown, sent: { leftText: string; rightText: string }, pause: UnpackPause): Promise<unknown> {
  if (!isPackedDiffResult(value)) return value;
  const unpacking = startUnpacking(value, sent);
  for (const split of [unpacking.leftSplit, unpacking.rightSplit]) {
    while (!split.take(SPLIT_SLICE_LINES)) await pause();
  }
  for (;;) {
    unpacking.makeRows(UNPACK_SLICE_ROWS);
    if (unpacking.rowsDone) break;
    await pause();
  }
  return unpacking.finish();
}
