// Large text files are shown as a card in their slot rather than put into the
// text area: filling a text area with megabytes costs far more than reading and
// decoding them, while the comparison, the preview and autosave work on the
// content either way.
import type { InputRecord } from '../model/workspaceRecord';
import { isEditableText } from './kinds';

/**
 * Above this size a text area is slow to fill and to type in. Measured in the desktop
 * program (WebKitGTK), filling it and then one edit: 1.5 MiB 1.3 s and 0.23 s,
 * 4 MiB 4.3 s and 0.84 s, 8 MiB 10 s and 1.7 s.
 */
export const TEXT_AREA_COMFORT_BYTES = 1024 * 1024;
/** A text file above this size is shown as a card until the user asks to edit it. */
export const FILE_CARD_MIN_BYTES = TEXT_AREA_COMFORT_BYTES;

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
  // The engine's own search for each kind of break rather than a look at every code unit in
  // script: a file's tens of megabytes are counted on each drawing of its card.
  let breaks = 0;
  for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) breaks++;
  // A CR ends a line of its own unless an LF follows, which was counted above.
  for (let at = text.indexOf('\r'); at !== -1; at = text.indexOf('\r', at + 1)) if (text.charCodeAt(at + 1) !== 0x0a) breaks++;
  const last = text.charCodeAt(text.length - 1);
  return last === 0x0a || last === 0x0d ? breaks : breaks + 1;
}
