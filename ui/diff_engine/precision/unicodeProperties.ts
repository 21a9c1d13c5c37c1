// Code point properties for segmentation and classification, decoded once from the generated runs.
import { CODE_POINT_PROPERTY_RUNS, LOWERCASE_MAPPINGS, LOWERCASE_MULTI } from './unicodeTables.generated';

export const enum GraphemeBreak {
  Other = 0,
  CR = 1,
  LF = 2,
  Control = 3,
  Extend = 4,
  ZWJ = 5,
  RegionalIndicator = 6,
  Prepend = 7,
  SpacingMark = 8,
  L = 9,
  V = 10,
  T = 11,
  LV = 12,
  LVT = 13,
}

export const enum IndicConjunctBreak {
  None = 0,
  Consonant = 1,
  Extend = 2,
  Linker = 3,
}

const CODE_POINT_LIMIT = 0x110000;
let table: Uint8Array | null = null;

function decode(): Uint8Array {
  const bytes = new Uint8Array(CODE_POINT_LIMIT);
  let cp = 0;
  for (const run of CODE_POINT_PROPERTY_RUNS.split(',')) {
    const dot = run.indexOf('.');
    const length = parseInt(run.slice(0, dot), 36);
    const value = parseInt(run.slice(dot + 1), 36);
    if (value !== 0) bytes.fill(value, cp, cp + length);
    cp += length;
  }
  if (cp !== CODE_POINT_LIMIT) throw new Error('Unicode property table does not cover every code point');
  return bytes;
}

export function codePointProperties(cp: number): number {
  if (table === null) table = decode();
  return table[cp];
}

export function graphemeBreakOf(properties: number): GraphemeBreak {
  return properties & 0x0f;
}
export function isExtendedPictographic(properties: number): boolean {
  return (properties & 0x10) !== 0;
}
export function indicConjunctBreakOf(properties: number): IndicConjunctBreak {
  return (properties >> 5) & 0x03;
}
export function isLetterOrNumber(cp: number): boolean {
  return (codePointProperties(cp) & 0x80) !== 0;
}

let lowerTable: Map<number, number> | null = null;

/** Lower case of one code point by the Unicode 17.0.0 data, independent of the engine's own tables. */
export function lowerCaseOf(cp: number): string {
  const multi = LOWERCASE_MULTI[cp];
  if (multi !== undefined) return multi;
  if (lowerTable === null) {
    lowerTable = new Map();
    let at = 0;
    for (const entry of LOWERCASE_MAPPINGS.split(',')) {
      const dot = entry.indexOf('.');
      at += parseInt(entry.slice(0, dot), 36);
      lowerTable.set(at, at + parseInt(entry.slice(dot + 1), 36));
    }
  }
  return String.fromCodePoint(lowerTable.get(cp) ?? cp);
}
