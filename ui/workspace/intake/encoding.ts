// Which encoding a text file's bytes are in, and decoding them.
import type { EncodingDetection, EncodingSource, TextEncodingName } from '../model/workspaceRecord';

export type { EncodingDetection, EncodingSource, TextEncodingName } from '../model/workspaceRecord';

/** Only the head of a file is run through the two Japanese byte grammars; enough text to tell them apart. */
export const HEURISTIC_SAMPLE_BYTES = 64 * 1024;

export const ENCODING_LABELS: Record<TextEncodingName, string> = {
  'utf-8': 'UTF-8',
  'utf-16le': 'UTF-16 LE',
  'utf-16be': 'UTF-16 BE',
  shift_jis: 'Shift_JIS',
  'euc-jp': 'EUC-JP',
};

export const MANUAL_ENCODING_ORDER: readonly TextEncodingName[] = ['utf-8', 'shift_jis', 'euc-jp', 'utf-16le', 'utf-16be'];

export const ENCODING_SOURCE_EXPLANATIONS: Record<EncodingSource, string> = {
  bom: 'BOM から確定',
  'valid-utf8': 'UTF-8 として妥当なため確定',
  manual: '手動で指定',
  heuristic: 'バイト列からの推定。必要なら切り替えてください',
  fallback: '判別できなかったため UTF-8 で表示しています',
};

export function isGuessedEncoding(detection: EncodingDetection | undefined): boolean {
  return detection?.source === 'heuristic' || detection?.source === 'fallback';
}

export function encodingBadgeText(detection: EncodingDetection): string {
  return ENCODING_LABELS[detection.encoding] + (isGuessedEncoding(detection) ? '?' : '');
}

/**
 * Multi-byte characters counted by the grammar, or null when the bytes cannot be in it.
 * `cut` says the bytes are the head of a longer buffer: a character split by the cut is then not evidence against the grammar.
 */
export function countShiftJisCharacters(bytes: Uint8Array, cut = false): number | null {
  let count = 0;
  for (let i = 0; i < bytes.length; i += 1) {
    const b = bytes[i];
    if (b <= 0x7f || (b >= 0xa1 && b <= 0xdf)) continue;
    if ((b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc)) {
      if (i + 1 >= bytes.length) return cut ? count : null;
      const t = bytes[i + 1];
      if (!((t >= 0x40 && t <= 0x7e) || (t >= 0x80 && t <= 0xfc))) return null;
      i += 1;
      count += 1;
      continue;
    }
    return null;
  }
  return count;
}

export function countEucJpCharacters(bytes: Uint8Array, cut = false): number | null {
  const inRange = (i: number, lo: number, hi: number) => (i >= bytes.length ? cut : bytes[i] >= lo && bytes[i] <= hi);
  let count = 0;
  for (let i = 0; i < bytes.length; i += 1) {
    const b = bytes[i];
    if (b <= 0x7f) continue;
    if (b === 0x8e) {
      if (!inRange(i + 1, 0xa1, 0xdf)) return null;
      i += 1;
    } else if (b === 0x8f) {
      if (!inRange(i + 1, 0xa1, 0xfe) || !inRange(i + 2, 0xa1, 0xfe)) return null;
      i += 2;
    } else if (b >= 0xa1 && b <= 0xfe) {
      if (!inRange(i + 1, 0xa1, 0xfe)) return null;
      i += 1;
    } else {
      return null;
    }
    count += 1;
  }
  return count;
}

function isStrictUtf8(bytes: Uint8Array): boolean {
  try {
    new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    return true;
  } catch {
    return false;
  }
}

export function detectEncoding(bytes: Uint8Array): EncodingDetection {
  if (bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return { encoding: 'utf-8', source: 'bom' };
  if (bytes.length >= 2 && bytes[0] === 0xff && bytes[1] === 0xfe) return { encoding: 'utf-16le', source: 'bom' };
  if (bytes.length >= 2 && bytes[0] === 0xfe && bytes[1] === 0xff) return { encoding: 'utf-16be', source: 'bom' };
  if (bytes.length === 0) return { encoding: 'utf-8', source: 'fallback' };
  if (isStrictUtf8(bytes)) return { encoding: 'utf-8', source: 'valid-utf8' };
  const sample = bytes.subarray(0, HEURISTIC_SAMPLE_BYTES);
  const cut = bytes.length > sample.length;
  const sjis = countShiftJisCharacters(sample, cut);
  const euc = countEucJpCharacters(sample, cut);
  if (sjis !== null && euc === null) return { encoding: 'shift_jis', source: 'heuristic' };
  if (euc !== null && sjis === null) return { encoding: 'euc-jp', source: 'heuristic' };
  if (sjis !== null && euc !== null) return { encoding: euc > sjis ? 'euc-jp' : 'shift_jis', source: 'heuristic' };
  return { encoding: 'utf-8', source: 'fallback' };
}

/** Decodes with replacement characters for invalid sequences; TextDecoder drops a leading BOM of the chosen encoding. */
export function decodeBytes(bytes: Uint8Array, encoding: TextEncodingName): string {
  return new TextDecoder(encoding).decode(bytes);
}

export function decodeWithDetection(bytes: Uint8Array): { text: string; encoding: EncodingDetection } {
  const encoding = detectEncoding(bytes);
  return { text: decodeBytes(bytes, encoding.encoding), encoding };
}
