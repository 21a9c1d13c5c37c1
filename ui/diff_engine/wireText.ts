// Long texts between the page and the text diff worker. A string posted to a worker is copied
// whole on the sending thread and again on the receiving one, holding the page for a tenth of a
// second per 60 MB; UTF-8 bytes in moved buffers cost nothing to post, and are made and read
// a slice at a time between pauses of the page.

/** UTF-8 bytes of one text, in pieces that together are the text; each piece's buffer is its own. */
export interface Utf8Pieces {
  utf8: Uint8Array[];
}

/** A text as posted: as it is, or as UTF-8 pieces. */
export type WireText = string | Utf8Pieces;

/** Shorter texts are posted as they are: copying them costs less than a pause. */
export const WIRE_TEXT_MIN_CODE_UNITS = 1_000_000;
/** Code units encoded between two pauses of the page: a few milliseconds in WebKit. */
export const ENCODE_SLICE_CODE_UNITS = 1 << 20;

/** Lets the page draw and handle its events; throws to stop the work (a cancel). */
export type SlicePause = () => Promise<void>;

export const WIRE_TEXT_MALFORMED_MESSAGE = 'text diff text is malformed';

export function isUtf8Pieces(value: unknown): value is Utf8Pieces {
  if (typeof value !== 'object' || value === null) return false;
  const { utf8 } = value as { utf8?: unknown };
  return Array.isArray(utf8) && utf8.every((piece) => piece instanceof Uint8Array) && Object.keys(value).length === 1;
}

export function isWireText(value: unknown): value is WireText {
  return typeof value === 'string' || isUtf8Pieces(value);
}

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

/** Whether the text has no unpaired surrogate, which UTF-8 cannot carry. */
function wellFormed(text: string): boolean {
  const native = (text as { isWellFormed?: () => boolean }).isWellFormed;
  return typeof native === 'function' ? native.call(text) : !LONE_SURROGATE.test(text);
}

/** Where a slice starting at `start` ends: never between the halves of a surrogate pair. */
function sliceEnd(text: string, start: number, size: number): number {
  let end = Math.min(text.length, start + size);
  if (end < text.length && end - start > 1) {
    const last = text.charCodeAt(end - 1);
    if (last >= 0xd800 && last <= 0xdbff) end--;
  }
  return end;
}

/**
 * The text as it is posted: UTF-8 pieces, encoded a slice at a time with `pause` between, for a
 * long well-formed text; the string itself for a short one, or for one with an unpaired
 * surrogate, which would not survive the encoding.
 */
export async function toWireTextInSlices(text: string, pause: SlicePause): Promise<WireText> {
  if (text.length < WIRE_TEXT_MIN_CODE_UNITS) return text;
  const encoder = new TextEncoder();
  const pieces: Uint8Array[] = [];
  for (let start = 0; start < text.length; ) {
    const end = sliceEnd(text, start, ENCODE_SLICE_CODE_UNITS);
    const slice = text.slice(start, end);
    if (!wellFormed(slice)) return text;
    pieces.push(encoder.encode(slice));
    start = end;
    if (start < text.length) await pause();
  }
  return { utf8: pieces };
}

/** As `toWireTextInSlices` at once, for a worker, where nobody waits on the thread. */
export function toWireText(text: string): WireText {
  if (text.length < WIRE_TEXT_MIN_CODE_UNITS || !wellFormed(text)) return text;
  return { utf8: [new TextEncoder().encode(text)] };
}

/** A UTF-8 decoder that keeps a leading U+FEFF as the character it is and refuses bytes no encoder made. */
export function utf8Decoder(): TextDecoder {
  return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
}

/** The text back in one string; throws on bytes that are not UTF-8. */
export function fromWireText(wire: WireText): string {
  if (typeof wire === 'string') return wire;
  const decoder = utf8Decoder();
  const parts: string[] = [];
  try {
    for (const piece of wire.utf8) parts.push(decoder.decode(piece, { stream: true }));
    parts.push(decoder.decode());
  } catch (cause) {
    throw new Error(WIRE_TEXT_MALFORMED_MESSAGE, { cause });
  }
  return parts.join('');
}

/** The buffers to move with a posted text. */
export function wireTextTransfer(wire: WireText | undefined): ArrayBuffer[] {
  if (wire === undefined || typeof wire === 'string') return [];
  return wire.utf8.map((piece) => piece.buffer as ArrayBuffer);
}
