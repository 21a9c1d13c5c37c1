// Large text files are shown as a card in their slot rather than put into the
// text area: filling a text area with megabytes costs far more than reading and
// decoding them (9 MB took 27 s in the desktop's web view), while the comparison,
// the preview and autosave work on the content either way.
import type { InputRecord } from '../model/workspaceRecord';
import { isEditableText } from './kinds';

/** A text file above this size is shown as a card until the user asks to edit it. */
export const FILE_CARD_MIN_BYTES = 1024 * 1024;
/**
 * Above this size, 編集する says how large the text is and asks before filling the text
 * area: four times the card's threshold still types without a noticeable delay, beyond
 * it every keystroke re-lays out a text the size of a novel.
 */
export const TEXT_AREA_COMFORT_BYTES = 4 * 1024 * 1024;

/** The size of the file a side was read from; null for pasted, typed or restored text. */
export function inputSize(input: InputRecord): number | null {
  return input.sourceMetadata?.sizeBytes ?? null;
}

/**
 * Whether the slot shows the file as a card instead of its text in the text area. Only a
 * side read from a file is: pasted and restored texts, and a file once typed over, stay in
 * the text area as before.
 */
export function showsFileCard(input: InputRecord): boolean {
  const size = inputSize(input);
  return size !== null && size > FILE_CARD_MIN_BYTES && !input.editorOpened && isEditableText(input);
}

/** Asks before loading when the text is above the text area's comfort size. */
export function editingNeedsConfirmation(input: InputRecord): boolean {
  return (inputSize(input) ?? 0) > TEXT_AREA_COMFORT_BYTES;
}

/** Lines as the comparison splits them (LF, CR LF or a lone CR); a last line without a break counts too. */
export function countLines(text: string): number {
  if (text === '') return 0;
  let breaks = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x0a || (c === 0x0d && text.charCodeAt(i + 1) !== 0x0a)) breaks++;
  }
  const last = text.charCodeAt(text.length - 1);
  return last === 0x0a || last === 0x0d ? breaks : breaks + 1;
}
