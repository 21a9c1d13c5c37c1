// A fast reader for the common .xlsx: the zip is inflated by the platform, each worksheet is
// scanned forward once, and cells become displayed texts through the workbook library's own
// number formatter, so every text equals what the full reader shows. It gives the same plain
// sheets as the full reader (workbookReader.ts) and reproduces that reader's own rules
// (used range, widths through its character-width estimate, heights, string unescaping).
// Whatever it does not recognise — another container, strict OOXML, chart or macro sheets,
// comments, an odd cell, a format the formatter rejects — makes it step aside (null, or
// PlainReaderDeclined from a sheet's rows) so the caller reads the file with the full reader.
import { SSF } from '@e965/xlsx';
import type { ReaderColumn, ReaderMerge, ReaderRow, ReaderSheet } from './workbookReader';
import { canInflate, entryBytes, zipEntries, type ZipEntry } from './zipParts';

/** Thrown when a part holds something this reader does not reproduce exactly. */
export class PlainReaderDeclined extends Error {}

function decline(what: string): never {
  throw new PlainReaderDeclined(what);
}

// ---- Text helpers with the full reader's semantics ----

const NAMED_ENTITIES: Record<string, string> = Object.assign(Object.create(null) as Record<string, string>, {
  '&quot;': '"',
  '&apos;': "'",
  '&gt;': '>',
  '&lt;': '<',
  '&amp;': '&',
});
const ENTITY = /&(?:quot|apos|gt|lt|amp|#x?([\da-fA-F]+));/gi;
const ESCAPED_CODE = /_x([\da-fA-F]{4})_/gi;

/** Entities, then "_xHHHH_" escapes; with `cells`, CR LF also becomes LF, as cell texts are read. */
export function unescapeXml(text: string, cells = false): string {
  const s = text + '';
  const at = s.indexOf('<![CDATA[');
  let out: string;
  if (at === -1) {
    out = s
      .replace(ENTITY, (whole: string, code: string | undefined) => NAMED_ENTITIES[whole] || String.fromCharCode(parseInt(code as string, whole.indexOf('x') > -1 ? 16 : 10)) || whole)
      .replace(ESCAPED_CODE, (_m: string, code: string) => String.fromCharCode(parseInt(code, 16)));
  } else {
    const end = s.indexOf(']]>');
    out = unescapeXml(s.slice(0, at)) + s.slice(at + 9, end) + unescapeXml(s.slice(end + 3));
  }
  return cells ? out.replace(/\r\n/g, '\n') : out;
}

function xmlBool(value: unknown): boolean {
  return value === '1' || value === 'true';
}

const ATTRIBUTE = /\s([^"\s?>/]+)\s*=\s*((?:")([^"]*)(?:")|(?:')([^']*)(?:')|([^'">\s]+))/g;

/** A tag's attributes by local name (prefixes dropped), with a lower-cased copy of each name. */
function attributesOf(tag: string): Record<string, string> {
  const out = Object.create(null) as Record<string, string>;
  let eq = 0;
  for (; eq !== tag.length; ++eq) {
    const c = tag.charCodeAt(eq);
    if (c === 32 || c === 10 || c === 13) break;
  }
  out[0] = tag.slice(0, eq);
  if (eq === tag.length) return out;
  for (const m of tag.match(ATTRIBUTE) ?? []) {
    const cc = m.slice(1);
    let c = 0;
    for (; c !== cc.length; ++c) if (cc.charCodeAt(c) === 61) break;
    let q = cc.slice(0, c).trim();
    while (cc.charCodeAt(c + 1) === 32) ++c;
    const quote = cc.charCodeAt(c + 1) === 34 || cc.charCodeAt(c + 1) === 39 ? 1 : 0;
    const v = cc.slice(c + 1 + quote, cc.length - quote);
    const colon = q.indexOf(':');
    if (colon < 0) {
      if (q.indexOf('_') > 0) q = q.slice(0, q.indexOf('_'));
    } else {
      q = (colon === 5 && q.slice(0, 5) === 'xmlns' ? 'xmlns' : '') + q.slice(colon + 1);
    }
    out[q] = v;
    out[q.toLowerCase()] = v;
  }
  return out;
}

const TAG = /<[/?]?[a-zA-Z0-9:_-]+(?:\s+[^"\s?<>/]+\s*=\s*(?:"[^"]*"|'[^']*'|[^'"<>\s=]+))*\s*[/?]?>/gm;

/** The first `<name …>…</name>` (any prefix): the whole element and its content. */
function elementOf(text: string, name: string): [string, string] | null {
  const open = new RegExp(`<(?:\\w+:)?${name}\\b[^<>]*>`, 'g');
  const close = new RegExp(`</(?:\\w+:)?${name}>`, 'g');
  const m = open.exec(text);
  if (!m) return null;
  close.lastIndex = open.lastIndex;
  const end = close.exec(text);
  if (!end) return null;
  return [text.slice(m.index, close.lastIndex), text.slice(open.lastIndex, end.index)];
}

/** The text with every `<name>…</name>` removed, or null when one is left open. */
function withoutElements(text: string, name: string): string | null {
  const open = new RegExp(`<(?:\\w+:)?${name}\\b[^<>]*>`, 'g');
  const close = new RegExp(`</(?:\\w+:)?${name}>`, 'g');
  const out: string[] = [];
  let kept = 0;
  let m: RegExpExecArray | null;
  while ((m = open.exec(text))) {
    out.push(text.slice(kept, m.index));
    close.lastIndex = open.lastIndex;
    if (!close.exec(text)) return null;
    kept = close.lastIndex;
    open.lastIndex = close.lastIndex;
  }
  out.push(text.slice(kept));
  return out.join('');
}

const PLAIN_TEXT_RUN = /^\s*<(?:\w+:)?t[^>]*>/;
const TEXT_END = /<\/(?:\w+:)?t>/;
const RICH_RUN = /<(?:\w+:)?r\b[^<>]*>/;
const TEXT_ELEMENT = /<(?:\w+:)?t\b[^<>]*>([^<]*)<\/(?:\w+:)?t>/g;

/** The text of a string item: its plain text, or its runs joined without the phonetic ones. */
function stringItemText(x: string): string | undefined {
  if (!x) return '';
  if (PLAIN_TEXT_RUN.test(x)) return unescapeXml(x.slice(x.indexOf('>') + 1).split(TEXT_END)[0] || '', true);
  if (RICH_RUN.test(x)) {
    const runs = withoutElements(x, 'rPh');
    if (runs === null) decline('an open phonetic run');
    return unescapeXml((runs.match(TEXT_ELEMENT) || []).join('').replace(TAG, ''), true);
  }
  return undefined;
}

function sharedStrings(xml: string): (string | undefined)[] {
  const sst = elementOf(xml, 'sst');
  if (!sst) return [];
  return sst[1]
    .replace(/<(?:\w+:)?(?:si|sstItem)>/g, '')
    .split(/<\/(?:\w+:)?(?:si|sstItem)>/)
    .map((item) => stringItemText(item.trim()));
}

// ---- Number formats ----

/** The formatter's built-in table, as it stands before a workbook is read. */
const BUILT_IN_FORMATS: Record<number, string> = {
  0: 'General', 1: '0', 2: '0.00', 3: '#,##0', 4: '#,##0.00', 9: '0%', 10: '0.00%', 11: '0.00E+00', 12: '# ?/?', 13: '# ??/??',
  14: 'm/d/yy', 15: 'd-mmm-yy', 16: 'd-mmm', 17: 'mmm-yy', 18: 'h:mm AM/PM', 19: 'h:mm:ss AM/PM', 20: 'h:mm', 21: 'h:mm:ss',
  22: 'm/d/yy h:mm', 37: '#,##0 ;(#,##0)', 38: '#,##0 ;[Red](#,##0)', 39: '#,##0.00;(#,##0.00)', 40: '#,##0.00;[Red](#,##0.00)',
  45: 'mm:ss', 46: '[h]:mm:ss', 47: 'mmss.0', 48: '##0.0E+0', 49: '@', 56: '"上午/下午 "hh"時"mm"分"ss"秒 "',
};

/** What an id missing from the table stands for, as the workbook library assumes. */
const IMPLICIT_FORMATS: Record<number, string> = {
  5: '"$"#,##0_);\\("$"#,##0\\)', 6: '"$"#,##0_);[Red]\\("$"#,##0\\)', 7: '"$"#,##0.00_);\\("$"#,##0.00\\)',
  8: '"$"#,##0.00_);[Red]\\("$"#,##0.00\\)', 23: 'General', 24: 'General', 25: 'General', 26: 'General',
  27: 'm/d/yy', 28: 'm/d/yy', 29: 'm/d/yy', 30: 'm/d/yy', 31: 'm/d/yy', 32: 'h:mm:ss', 33: 'h:mm:ss', 34: 'h:mm:ss', 35: 'h:mm:ss',
  36: 'm/d/yy', 41: '_(* #,##0_);_(* \\(#,##0\\);_(* "-"_);_(@_)', 42: '_("$"* #,##0_);_("$"* \\(#,##0\\);_("$"* "-"_);_(@_)',
  43: '_(* #,##0.00_);_(* \\(#,##0.00\\);_(* "-"??_);_(@_)', 44: '_("$"* #,##0.00_);_("$"* \\(#,##0.00\\);_("$"* "-"??_);_(@_)',
  50: 'm/d/yy', 51: 'm/d/yy', 52: 'm/d/yy', 53: 'm/d/yy', 54: 'm/d/yy', 55: 'm/d/yy', 56: 'm/d/yy', 57: 'm/d/yy', 58: 'm/d/yy',
  59: '0', 60: '0.00', 61: '#,##0', 62: '#,##0.00', 63: '"$"#,##0_);\\("$"#,##0\\)', 64: '"$"#,##0_);[Red]\\("$"#,##0\\)',
  65: '"$"#,##0.00_);\\("$"#,##0.00\\)', 66: '"$"#,##0.00_);[Red]\\("$"#,##0.00\\)', 67: '0%', 68: '0.00%', 69: '# ?/?',
  70: '# ??/??', 71: 'm/d/yy', 72: 'm/d/yy', 73: 'd-mmm-yy', 74: 'd-mmm', 75: 'mmm-yy', 76: 'h:mm', 77: 'h:mm:ss',
  78: 'm/d/yy h:mm', 79: 'mm:ss', 80: '[h]:mm:ss', 81: 'mmss.0',
};

/** Format ids above this are renumbered by the workbook library; such files go to it. */
const LAST_FORMAT_ID = 0x188;

interface Styles {
  /** The number format id of each cell style, by index. */
  formatOfStyle: number[] | null;
  formats: Map<number, string>;
}

const DIGITS = /^\d+$/;

function stylesOf(xml: string | null): Styles {
  const styles: Styles = { formatOfStyle: null, formats: new Map() };
  if (xml === null) return styles;
  if (xml.includes('<!')) decline('comments or a doctype in the styles');
  const numFmts = elementOf(xml, 'numFmts');
  if (numFmts) {
    for (const tag of numFmts[0].match(TAG) ?? []) {
      const a = attributesOf(tag);
      if (a[0].replace(/<(\/?)\w+:/, '<$1') !== '<numFmt') continue;
      const id = parseInt(a.numFmtId, 10);
      if (id > LAST_FORMAT_ID) decline('a renumbered format');
      if (id > 0) styles.formats.set(id, unescapeXml(a.formatCode));
    }
  }
  const cellXfs = elementOf(xml, 'cellXfs');
  if (cellXfs) {
    styles.formatOfStyle = [];
    for (const tag of cellXfs[0].match(TAG) ?? []) {
      const a = attributesOf(tag);
      const name = a[0].replace(/<(\/?)\w+:/, '<$1');
      if (name !== '<xf' && name !== '<xf/>' && name !== '<xf>') continue;
      const id = a.numFmtId;
      if (id === undefined) styles.formatOfStyle.push(0);
      else if (DIGITS.test(id) && parseInt(id, 10) <= LAST_FORMAT_ID) styles.formatOfStyle.push(parseInt(id, 10));
      else decline('an unusual format id on a style');
    }
  }
  return styles;
}

// ---- Column widths: the workbook library's estimate of the character width ----

const DEFAULT_CHARACTER_WIDTH = 6;
const MIN_CHARACTER_WIDTH = 1;
const MAX_CHARACTER_WIDTH = 15;

/** Widths in characters to pixels; the character width is estimated from the first width, sheet after sheet. */
export class WidthScale {
  mdw = DEFAULT_CHARACTER_WIDTH;
  pixels(width: number): number {
    return Math.floor((width + Math.round(128 / this.mdw) / 256) * this.mdw);
  }
  characters(px: number): number {
    return Math.floor(((px - 5) / this.mdw) * 100 + 0.5) / 100;
  }
  private roundTrip(width: number): number {
    const chr = this.characters(this.pixels(width));
    return Math.round(((chr * this.mdw + 5) / this.mdw) * 256) / 256;
  }
  estimate(width: number): void {
    let delta = Math.abs(width - this.roundTrip(width));
    let best = this.mdw;
    if (delta > 0.005) {
      for (this.mdw = MIN_CHARACTER_WIDTH; this.mdw < MAX_CHARACTER_WIDTH; ++this.mdw) {
        if (Math.abs(width - this.roundTrip(width)) <= delta) {
          delta = Math.abs(width - this.roundTrip(width));
          best = this.mdw;
        }
      }
    }
    this.mdw = best;
  }
}

const COLUMN = /<(?:\w+:)?col\b[^<>]*[/]?>/g;

function columnsOf(head: string, scale: WidthScale): (ReaderColumn | null)[] | undefined {
  const tags = head.match(COLUMN);
  if (!tags) return undefined;
  const columns: (ReaderColumn | null)[] = [];
  let seen = false;
  for (const tag of tags) {
    const a = attributesOf(tag);
    let from = parseInt(a.min, 10) - 1;
    const to = parseInt(a.max, 10) - 1;
    const width = +a.width;
    if (!seen && width) {
      seen = true;
      scale.estimate(width);
    }
    let column: ReaderColumn = {};
    if (width) {
      const px = scale.pixels(width);
      column = { pixels: finite(px), characters: finite(scale.characters(px)) };
    }
    for (; from <= to; from++) if (from >= 0) columns[from] = { ...column };
  }
  if (columns.length === 0) return undefined;
  return Array.from(columns, (c) => c ?? null);
}

function finite(n: number): number | undefined {
  return Number.isFinite(n) ? n : undefined;
}

// ---- Cell references ----

const MAX_COLUMN = 16_384;
const MAX_ROW = 1_048_576;
const RANGE = /^([A-Z]{1,3})([1-9][0-9]{0,6}):([A-Z]{1,3})([1-9][0-9]{0,6})$/;
const MERGE = /<(?:\w+:)?mergeCell ref=["'][A-Z0-9:]+['"]\s*[/]?>/g;
const MERGE_REF = /^([A-Z]{1,3})([1-9][0-9]{0,6}):([A-Z]{1,3})([1-9][0-9]{0,6})["']/;

function columnNumber(letters: string): number {
  let n = 0;
  for (let i = 0; i < letters.length; i++) n = n * 26 + letters.charCodeAt(i) - 64;
  return n - 1;
}

interface Area {
  top: number;
  left: number;
  bottom: number;
  right: number;
}

function areaOf(m: RegExpExecArray): Area {
  const area = { left: columnNumber(m[1]), top: +m[2] - 1, right: columnNumber(m[3]), bottom: +m[4] - 1 };
  if (area.right >= MAX_COLUMN || area.left >= MAX_COLUMN || area.bottom >= MAX_ROW || area.top >= MAX_ROW) decline('a reference past the sheet');
  return area;
}

/** The range the sheet declares, when it declares one the library would take. */
function declaredRange(head: string): Area | null {
  const at = head.search(/<(?:\w*:)?dimension/);
  if (at <= 0) return null;
  const ref = /"(\w*:\w*)"/.exec(head.slice(at, at + 50));
  if (!ref) return null;
  const m = RANGE.exec(ref[1]);
  if (!m) decline('an unusual dimension');
  const area = areaOf(m);
  return area.top <= area.bottom && area.left <= area.right ? area : null;
}

function mergesOf(tail: string): ReaderMerge[] | undefined {
  const tags = tail.match(MERGE);
  if (!tags) return undefined;
  return tags.map((tag) => {
    const m = MERGE_REF.exec(tag.slice(tag.indexOf('=') + 2));
    if (!m) decline('an unusual merged range');
    const a = areaOf(m);
    return { startRow: a.top, startCol: a.left, endRow: a.bottom, endCol: a.right };
  });
}

// ---- The sheet scanner ----

interface CellTexts {
  rows: number[];
  cols: number[];
  texts: string[];
  heights: (ReaderRow | null)[];
  /** Rows and columns that hold row tags and cells, as the library guesses a range without a declared one. */
  guess: Area;
}

interface ScanContext {
  strings: (string | undefined)[] | null;
  styles: Styles;
  formatOptions: { date1904: boolean };
  cache: Map<string, string>;
}

const LT = 60;
const GT = 62;
const SLASH = 47;
const QUOT = 34;
const APOS = 39;
const EQUALS = 61;

function isSpace(c: number): boolean {
  return c === 32 || c === 10 || c === 13 || c === 9;
}

function skipSpace(x: string, i: number): number {
  while (isSpace(x.charCodeAt(i))) i++;
  return i;
}

function startsAt(x: string, i: number, word: string): boolean {
  return x.startsWith(word, i);
}

/** A number format applied as the library does: General on its own path, any other through the formatter. */
function formatted(value: number | string | boolean, style: number, ctx: ScanContext): string {
  const id = style >= 0 && ctx.styles.formatOfStyle !== null ? (ctx.styles.formatOfStyle[style] ?? 0) : 0;
  if (id === 0) {
    if (typeof value === 'number') return (value | 0) === value ? value.toString(10) : (SSF.format('General', value, ctx.formatOptions) as string);
    if (typeof value === 'boolean') return value ? 'TRUE' : 'FALSE';
    return value;
  }
  // "-0" and "0" print alike but are different values to the formatter.
  const key = `${id}\u0000${typeof value}\u0000${Object.is(value, -0) ? '-0' : String(value)}`;
  const known = ctx.cache.get(key);
  if (known !== undefined) return known;
  const format = ctx.styles.formats.get(id) ?? BUILT_IN_FORMATS[id] ?? IMPLICIT_FORMATS[id] ?? 'General';
  let text: unknown;
  try {
    text = SSF.format(format, value, ctx.formatOptions);
  } catch {
    decline('a value the formatter rejects');
  }
  if (typeof text !== 'string') decline('a formatter result that is not text');
  ctx.cache.set(key, text);
  return text;
}

const ESCAPES_IN_FORMULA_TEXT = /&#(x?)([\da-fA-F]+);|_x([\da-fA-F]{4})_/gi;

/**
 * The library unescapes a formula's text twice, the first time over the raw bytes, so an
 * escape that stands for a character beyond ASCII comes out differently there; such texts go to it.
 */
function hasWideEscape(raw: string): boolean {
  for (const m of raw.matchAll(ESCAPES_IN_FORMULA_TEXT)) {
    const code = m[3] !== undefined ? parseInt(m[3], 16) : parseInt(m[2], m[1] ? 16 : 10);
    if (!(code < 0x80)) return true;
  }
  return false;
}

const TYPE_NONE = 0;
const TYPE_NUMBER = 1;
const TYPE_SHARED = 2;
const TYPE_FORMULA_TEXT = 3;
const TYPE_INLINE = 4;
const TYPE_BOOLEAN = 5;
const TYPE_ERROR = 6;
const TYPE_OTHER = 7;

function cellType(x: string, from: number, to: number): number {
  const length = to - from;
  const first = x.charCodeAt(from);
  if (length === 1) {
    if (first === 110 /* n */) return TYPE_NUMBER;
    if (first === 115 /* s */) return TYPE_SHARED;
    if (first === 98 /* b */) return TYPE_BOOLEAN;
    if (first === 101 /* e */) return TYPE_ERROR;
    return TYPE_OTHER;
  }
  if (length === 3 && x.startsWith('str', from)) return TYPE_FORMULA_TEXT;
  if (length === 9 && x.startsWith('inlineStr', from)) return TYPE_INLINE;
  return TYPE_OTHER;
}

/** The 0-based column of a reference such as "AB12", which must lie in `row`. */
function cellColumn(x: string, from: number, to: number, row: number): number {
  let col = 0;
  let k = from;
  for (; k < to; k++) {
    const c = x.charCodeAt(k) - 64;
    if (c < 1 || c > 26) break;
    col = col * 26 + c;
  }
  if (k === from || k - from > 3 || k === to) decline('an unusual cell reference');
  let number = 0;
  for (; k < to; k++) {
    const d = x.charCodeAt(k) - 48;
    if (d < 0 || d > 9) decline('an unusual cell reference');
    number = number * 10 + d;
  }
  if (number !== row) decline('a cell outside its row');
  if (col > MAX_COLUMN) decline('a column past the sheet');
  return col - 1;
}

function styleNumber(x: string, from: number, to: number): number {
  if (to === from || to - from > 9) decline('an unusual style index');
  let n = 0;
  for (let k = from; k < to; k++) {
    const d = x.charCodeAt(k) - 48;
    if (d < 0 || d > 9) decline('an unusual style index');
    n = n * 10 + d;
  }
  return n;
}

const HAS_AMPERSAND = 1;
const HAS_UNDERSCORE = 2;
const HAS_CR = 4;

function specialCharacters(s: string): number {
  let found = 0;
  for (let k = 0; k < s.length; k++) {
    const c = s.charCodeAt(k);
    if (c === 38) found |= HAS_AMPERSAND;
    else if (c === 95) found |= HAS_UNDERSCORE;
    else if (c === 13) found |= HAS_CR;
  }
  return found;
}

/**
 * Scans the rows and cells between `from` and `to` (the content of sheetData) without building
 * a tree. Accepts the shapes spreadsheet programs write — rows of cells with values, formulas
 * and inline strings — and declines anything else.
 */
function scanCells(x: string, from: number, to: number, ctx: ScanContext): CellTexts {
  const out: CellTexts = { rows: [], cols: [], texts: [], heights: [], guess: { top: 2_000_000, left: 2_000_000, bottom: 0, right: 0 } };
  const { guess } = out;
  let rowNumber = 0;
  let i = from;
  for (;;) {
    i = skipSpace(x, i);
    if (i >= to) break;
    if (!startsAt(x, i, '<row') || !(isSpace(x.charCodeAt(i + 4)) || x.charCodeAt(i + 4) === GT || x.charCodeAt(i + 4) === SLASH)) decline('something other than a row');
    const close = x.indexOf('>', i);
    if (close < 0 || close >= to) decline('an open row tag');
    const selfClosing = x.charCodeAt(close - 1) === SLASH;
    const a = attributesOf(x.slice(i, close + 1));
    rowNumber = a.r !== undefined ? parseInt(a.r, 10) : rowNumber + 1;
    if (!(rowNumber >= 1 && rowNumber <= MAX_ROW)) decline('an unusual row number');
    if (a.ht || (a.hidden && xmlBool(a.hidden)) || a.outlineLevel !== undefined) {
      const points = a.ht ? parseFloat(a.ht) : undefined;
      out.heights[rowNumber - 1] =
        points === undefined ? {} : { points: finite(points), pixels: finite((points * 96) / 96) };
    }
    i = close + 1;
    if (selfClosing) continue;
    if (guess.top > rowNumber - 1) guess.top = rowNumber - 1;
    if (guess.bottom < rowNumber - 1) guess.bottom = rowNumber - 1;
    for (;;) {
      i = skipSpace(x, i);
      if (i >= to) decline('an open row');
      if (startsAt(x, i, '</row>')) {
        i += 6;
        break;
      }
      if (x.charCodeAt(i) !== LT || x.charCodeAt(i + 1) !== 99 /* c */ || !(isSpace(x.charCodeAt(i + 2)) || x.charCodeAt(i + 2) === GT || x.charCodeAt(i + 2) === SLASH)) {
        decline('something other than a cell in a row');
      }
      i += 2;
      // Attributes: only r, s and t matter, read in place without taking substrings.
      let col = -1;
      let style = -1;
      let type = TYPE_NONE;
      let empty = false;
      for (;;) {
        i = skipSpace(x, i);
        if (i >= to) decline('an open cell tag');
        const c = x.charCodeAt(i);
        if (c === GT) {
          i++;
          break;
        }
        if (c === SLASH && x.charCodeAt(i + 1) === GT) {
          i += 2;
          empty = true;
          break;
        }
        const nameStart = i;
        while (i < to) {
          const n = x.charCodeAt(i);
          if (n === EQUALS || isSpace(n) || n === GT || n === SLASH) break;
          i++;
        }
        const nameEnd = i;
        if (nameEnd === nameStart) decline('an attribute without a name');
        i = skipSpace(x, i);
        if (x.charCodeAt(i) !== EQUALS) decline('an attribute without a value');
        i = skipSpace(x, i + 1);
        const quote = x.charCodeAt(i);
        if (quote !== QUOT && quote !== APOS) decline('an unquoted attribute');
        const valueStart = i + 1;
        const valueEnd = x.indexOf(quote === QUOT ? '"' : "'", valueStart);
        if (valueEnd < 0 || valueEnd >= to) decline('an open attribute');
        if (nameEnd - nameStart === 1) {
          const name = x.charCodeAt(nameStart);
          if (name === 114 /* r */) col = cellColumn(x, valueStart, valueEnd, rowNumber);
          else if (name === 115 /* s */) style = styleNumber(x, valueStart, valueEnd);
          else if (name === 116 /* t */) type = cellType(x, valueStart, valueEnd);
        } else {
          // The library drops prefixes, so "x:r" would count as the reference.
          const last = x.charCodeAt(nameEnd - 1);
          if (x.charCodeAt(nameEnd - 2) === 58 /* : */ && (last === 114 || last === 115 || last === 116)) decline('a prefixed cell attribute');
        }
        i = valueEnd + 1;
      }
      // Children: the first value, an inline string; formulas are skipped.
      let valueStart = -1;
      let valueEnd = -1;
      let sawValue = false;
      let inline: string | null = null;
      if (!empty) {
        for (;;) {
          i = skipSpace(x, i);
          if (i >= to || x.charCodeAt(i) !== LT) decline('an open cell');
          const next = x.charCodeAt(i + 1);
          const after = x.charCodeAt(i + 2);
          if (next === SLASH) {
            if (after !== 99 /* c */ || x.charCodeAt(i + 3) !== GT) decline('an unusual end of a cell');
            i += 4;
            break;
          }
          if (next === 118 /* v */ && (after === GT || isSpace(after) || after === SLASH)) {
            const open = x.indexOf('>', i);
            if (open < 0 || open >= to || x.charCodeAt(open - 1) === SLASH) decline('an unusual value');
            const end = x.indexOf('<', open + 1);
            if (end < 0 || end >= to || !x.startsWith('</v>', end)) decline('markup inside a value');
            // Only the first value counts, even when it is empty.
            if (!sawValue && end > open + 1) {
              valueStart = open + 1;
              valueEnd = end;
            }
            sawValue = true;
            i = end + 4;
          } else if (next === 102 /* f */ && (after === GT || isSpace(after) || after === SLASH)) {
            const open = x.indexOf('>', i);
            if (open < 0 || open >= to) decline('an open formula');
            if (x.charCodeAt(open - 1) === SLASH) i = open + 1;
            else {
              const end = x.indexOf('<', open + 1);
              if (end < 0 || end >= to || !x.startsWith('</f>', end)) decline('an unusual formula');
              i = end + 4;
            }
          } else if (next === 105 /* i */ && after === 115 /* s */ && x.charCodeAt(i + 3) === GT) {
            const end = x.indexOf('</is>', i);
            if (end < 0 || end >= to) decline('an open inline string');
            if (inline === null) inline = x.slice(i + 4, end);
            i = end + 5;
          } else {
            decline('an unusual cell child');
          }
        }
      }
      if (col < 0) decline('a cell without a reference');
      if (guess.left > col) guess.left = col;
      if (guess.right < col) guess.right = col;

      const value = valueStart < 0 ? null : x.slice(valueStart, valueEnd);
      let text = '';
      switch (type) {
        case TYPE_NONE:
        case TYPE_NUMBER:
          if (value !== null) {
            const number = parseFloat(value.indexOf('&') >= 0 || value.indexOf('_x') >= 0 ? unescapeXml(value) : value);
            text = formatted(number, style, ctx);
          }
          break;
        case TYPE_SHARED: {
          if (value !== null) {
            const strings = ctx.strings;
            const index = parseInt(value.indexOf('&') >= 0 ? unescapeXml(value) : value, 10);
            if (strings === null || !(index >= 0 && index < strings.length)) decline('a shared string that is not there');
            const shared = strings[index];
            text = shared === undefined ? '' : formatted(shared, style, ctx);
          }
          break;
        }
        case TYPE_FORMULA_TEXT: {
          let s = '';
          if (value !== null) {
            const special = specialCharacters(value);
            if (special & (HAS_AMPERSAND | HAS_UNDERSCORE)) {
              if (hasWideEscape(value)) decline('an escaped character beyond ASCII in a formula text');
              s = unescapeXml(unescapeXml(value), true);
            } else {
              s = special & HAS_CR ? value.replace(/\r\n/g, '\n') : value;
            }
          }
          text = formatted(s, style, ctx);
          break;
        }
        case TYPE_INLINE: {
          const s = inline === null ? '' : stringItemText(inline);
          text = s === undefined ? '' : formatted(s, style, ctx);
          break;
        }
        case TYPE_BOOLEAN:
          text = formatted(xmlBool(value === null ? undefined : unescapeXml(value)), style, ctx);
          break;
        case TYPE_ERROR:
          break;
        default:
          decline('an unusual cell type');
      }
      out.rows.push(rowNumber - 1);
      out.cols.push(col);
      out.texts.push(text);
    }
  }
  return out;
}

// ---- Parts ----

const WORKBOOK_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml';
const SHARED_STRINGS_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml';
const STYLES_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml';
const WORKSHEET_RELATION = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet';
/** Containers the full reader treats as other formats. */
const OTHER_CONTAINERS = ['meta-inf/manifest.xml', 'objectdata.xml', 'index/document.iwa'];

class Parts {
  private readonly decoder = new TextDecoder('utf-8', { fatal: true });
  constructor(
    private readonly bytes: Uint8Array,
    private readonly entries: Map<string, ZipEntry>,
  ) {}

  has(path: string): boolean {
    return this.entries.has(path.replace(/^\//, '').toLowerCase());
  }

  async text(path: string): Promise<string | null> {
    const entry = this.entries.get(path.replace(/^\//, '').toLowerCase());
    if (entry === undefined) return null;
    const bytes = await entryBytes(this.bytes, entry);
    if (bytes === null) decline(`an unreadable part ${path}`);
    try {
      return this.decoder.decode(bytes);
    } catch {
      return decline(`a part that is not UTF-8: ${path}`);
    }
  }
}

function overridesOf(contentTypes: string): Map<string, string[]> {
  const byType = new Map<string, string[]>();
  for (const tag of contentTypes.match(/<(?:\w+:)?Override\b[^>]*>/g) ?? []) {
    const a = attributesOf(tag);
    const type = a.ContentType ?? '';
    const list = byType.get(type) ?? [];
    list.push(a.PartName ?? '');
    byType.set(type, list);
  }
  return byType;
}

function onePart(types: Map<string, string[]>, type: string): string | null {
  const parts = types.get(type) ?? [];
  if (parts.length > 1) decline(`several parts of type ${type}`);
  return parts[0] ?? null;
}

interface SheetPart {
  name: string;
  path: string;
}

function sheetsOf(workbook: string, relations: string): SheetPart[] {
  const targets = new Map<string, { type: string; target: string }>();
  for (const tag of relations.match(/<(?:\w+:)?Relationship\b[^>]*>/g) ?? []) {
    const a = attributesOf(tag);
    if (a.Id !== undefined) targets.set(a.Id, { type: a.Type ?? '', target: a.Target ?? '' });
  }
  const sheets: SheetPart[] = [];
  for (const tag of workbook.match(/<(?:\w+:)?sheet\b[^>]*>/g) ?? []) {
    if (tag.startsWith('</')) continue;
    if (!tag.startsWith('<sheet')) decline('a prefixed sheet');
    const a = attributesOf(tag);
    const relation = a.id === undefined ? undefined : targets.get(a.id);
    if (a.name === undefined || relation === undefined) decline('a sheet without its relation');
    if (relation.type !== WORKSHEET_RELATION) decline('a sheet that is not a worksheet');
    const m = /^(?:\/xl\/)?(worksheets\/[^/]+\.xml)$/.exec(relation.target);
    if (!m) decline('a worksheet in an unusual place');
    sheets.push({ name: unescapeXml(a.name), path: `xl/${m[1]}` });
  }
  return sheets;
}

function sheetOf(name: string, xml: string, ctx: ScanContext, scale: WidthScale): ReaderSheet {
  const open = /<(?:\w+:)?sheetData\b[^<>]*>/g;
  const start = open.exec(xml);
  let head = xml;
  let tail = xml;
  let body: [number, number] | null = null;
  if (start) {
    if (!/^<sheetData[\s/>]/.test(start[0])) decline('a prefixed sheetData');
    // A plain search: a pattern run over a large sheet's whole text costs more than the scan's rows.
    const end = xml.indexOf('</sheetData>', open.lastIndex);
    if (end >= 0) {
      head = xml.slice(0, start.index);
      tail = xml.slice(end + '</sheetData>'.length);
      body = [open.lastIndex, end];
    }
  }
  if (!/<worksheet[\s>]/.test(head)) decline('not a worksheet');
  const declared = declaredRange(head);
  const columns = columnsOf(head, scale);
  const merges = mergesOf(tail);
  // Heights live on the row tags, so a sheet is scanned as it is read; its grid is built on demand.
  const cells: CellTexts =
    body === null ? { rows: [], cols: [], texts: [], heights: [], guess: { top: 2_000_000, left: 2_000_000, bottom: 0, right: 0 } } : scanCells(xml, body[0], body[1], ctx);
  const g = cells.guess;
  const range = declared ?? (g.right >= g.left && g.bottom >= g.top ? g : null);
  return {
    name,
    usedRange: range === null ? null : { rows: range.bottom - range.top + 1, cols: range.right - range.left + 1 },
    displayedRows() {
      if (range === null) return [];
      const height = range.bottom - range.top + 1;
      const width = range.right - range.left + 1;
      const grid: string[][] = new Array<string[]>(height);
      for (let r = 0; r < height; r++) grid[r] = new Array<string>(width).fill('');
      const { rows, cols, texts } = cells;
      for (let k = 0; k < texts.length; k++) {
        const r = rows[k] - range.top;
        const c = cols[k] - range.left;
        if (r >= 0 && r < height && c >= 0 && c < width) grid[r][c] = texts[k];
      }
      return grid;
    },
    columns,
    rows: cells.heights.length > 0 ? Array.from(cells.heights, (h) => h ?? null) : undefined,
    merges,
  };
}

async function readParts(bytes: Uint8Array, entries: Map<string, ZipEntry>): Promise<ReaderSheet[] | null> {
  const parts = new Parts(bytes, entries);
  if (!parts.has('[Content_Types].xml') || OTHER_CONTAINERS.some((p) => parts.has(p))) return null;
  const types = overridesOf((await parts.text('[Content_Types].xml')) ?? '');
  for (const type of types.keys()) if (/\.main(\+xml)?$/.test(type) && type !== WORKBOOK_TYPE) decline('a workbook of another kind');
  if (onePart(types, WORKBOOK_TYPE)?.toLowerCase() !== '/xl/workbook.xml') decline('a workbook in an unusual place');
  const sstPath = onePart(types, SHARED_STRINGS_TYPE);
  const stylesPath = onePart(types, STYLES_TYPE);
  const [workbook, relations, sst, styles] = await Promise.all([
    parts.text('xl/workbook.xml'),
    parts.text('xl/_rels/workbook.xml.rels'),
    sstPath === null ? null : parts.text(sstPath),
    stylesPath === null ? null : parts.text(stylesPath),
  ]);
  if (workbook === null || relations === null) decline('a workbook without its relations');
  if (workbook.includes('purl.oclc.org/ooxml')) decline('strict OOXML');
  const sheets = sheetsOf(workbook, relations);
  if (sheets.length === 0) decline('a workbook without sheets');
  for (const sheet of sheets) {
    if (!parts.has(sheet.path)) decline('a missing worksheet');
    const sheetRelations = await parts.text(sheet.path.replace(/^(.*)\/([^/]*)$/, '$1/_rels/$2.rels'));
    // Comments add cells of their own to a sheet.
    if (sheetRelations !== null && /comment/i.test(sheetRelations)) decline('a sheet with comments');
  }
  const workbookProperties = /<(?:\w+:)?workbookPr\b[^>]*>/.exec(workbook);
  const ctx: ScanContext = {
    strings: sstPath === null ? null : sst === null ? [] : sharedStrings(sst),
    styles: stylesOf(styles),
    formatOptions: { date1904: workbookProperties !== null && xmlBool(attributesOf(workbookProperties[0]).date1904) },
    cache: new Map(),
  };
  const scale = new WidthScale();
  // One sheet at a time: only one sheet's text is held while it is scanned.
  const out: ReaderSheet[] = [];
  for (const sheet of sheets) out.push(sheetOf(sheet.name, (await parts.text(sheet.path)) ?? '', ctx, scale));
  return out;
}

/**
 * The sheets of a plain .xlsx, or null when the file needs the full reader. A sheet's rows may
 * still throw PlainReaderDeclined when they are taken.
 */
export async function readPlainXlsx(bytes: Uint8Array): Promise<ReaderSheet[] | null> {
  if (!canInflate()) return null;
  const entries = zipEntries(bytes);
  if (entries === null) return null;
  try {
    return await readParts(bytes, entries);
  } catch (thrown) {
    if (thrown instanceof PlainReaderDeclined) return null;
    throw thrown;
  }
}
