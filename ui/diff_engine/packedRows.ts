// The rows of a large line diff as the text diff worker posts them: their kinds and line
// numbers in typed arrays that move to the page without a copy, and the texts the rows are
// lines of when the page does not hold them (canonical JSON and YAML). Copying millions of row
// objects between threads took far longer than splitting the texts again on the page.
import { splitLines } from './lineDiff';
import type { DiffLine, DiffResult } from './types';

/** Results with fewer rows are posted as they are: the copy is cheap there. */
export const PACKED_ROWS_MIN = 10_000;
export const PACKED_ROWS_MALFORMED_MESSAGE = 'text diff result rows are malformed';

const ROW_TYPES = ['equal', 'added', 'removed', 'modified'] as const satisfies readonly DiffLine['type'][];
const TYPE_CODES: Record<DiffLine['type'], number> = { equal: 0, added: 1, removed: 2, modified: 3 };

export interface PackedRows {
  types: Uint8Array;
  /** 1-based line numbers, 0 where the row has no line on that side. */
  leftLineNos: Int32Array;
  rightLineNos: Int32Array;
  /** The texts the rows were taken from, when they are not the ones the page sent. */
  leftText?: string;
  rightText?: string;
}

export type PackedDiffResult = Omit<DiffResult, 'lines'> & { lines: []; packedRows: PackedRows };

/** The result with its rows packed; `texts` are carried along when the page does not have them. */
export function packDiffResult(result: DiffResult, texts?: { leftText: string; rightText: string }): PackedDiffResult {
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
  const { types, leftLineNos, rightLineNos } = value.packedRows;
  return [types.buffer, leftLineNos.buffer, rightLineNos.buffer];
}

/**
 * The result with its row objects back, their contents split out of the texts again (the ones
 * the page sent unless the result carries its own). Anything else is given back unchanged.
 */
export function unpackDiffResult(value: unknown, sent: { leftText: string; rightText: string }): unknown {
  if (!isPackedDiffResult(value)) return value;
  const { packedRows, lines: _empty, ...rest } = value;
  const { types, leftLineNos, rightLineNos } = packedRows ?? {};
  if (
    !(types instanceof Uint8Array) ||
    !(leftLineNos instanceof Int32Array) ||
    !(rightLineNos instanceof Int32Array) ||
    leftLineNos.length !== types.length ||
    rightLineNos.length !== types.length
  ) {
    throw new Error(PACKED_ROWS_MALFORMED_MESSAGE);
  }
  const leftText = typeof packedRows.leftText === 'string' ? packedRows.leftText : sent.leftText;
  const rightText = typeof packedRows.rightText === 'string' ? packedRows.rightText : sent.rightText;
  const left = splitLines(leftText).lines;
  const right = splitLines(rightText).lines;
  // The last line of a side that ends without a line break is marked on its row.
  const leftLast = rest.leftNoNewlineAtEof ? left.length : 0;
  const rightLast = rest.rightNoNewlineAtEof ? right.length : 0;
  const lines: DiffLine[] = new Array(types.length);
  for (let i = 0; i < types.length; i++) {
    const type = ROW_TYPES[types[i]];
    const l = leftLineNos[i];
    const r = rightLineNos[i];
    if (type === undefined || l < 0 || l > left.length || r < 0 || r > right.length) throw new Error(PACKED_ROWS_MALFORMED_MESSAGE);
    lines[i] = {
      type,
      leftLineNo: l > 0 ? l : null,
      rightLineNo: r > 0 ? r : null,
      leftContent: l > 0 ? left[l - 1] : null,
      rightContent: r > 0 ? right[r - 1] : null,
      leftNoNewlineAtEof: l > 0 && l === leftLast,
      rightNoNewlineAtEof: r > 0 && r === rightLast,
    };
  }
  return { lines, ...rest };
}
