// The text projection "text-projection-v3": applies a profile's ignore options and normalisation rules to a
// text and keeps, for every projected offset, where a range starting or ending there lies in the source.
import { createDateMatcher } from './dateNormalization';
import { TextIgnorePatternError, TextNormalizationRuleError, TextProjectionLimitError } from './errors';
import { forEachGraphemeCluster } from './graphemes';
import { isHorizontalWhitespace } from './lexicalTokenizer';
import { lowerCaseOf } from './unicodeProperties';
import type { ProfileSettings } from './profiles';
import { compileUserRegex } from './regexSafety';

export const TEXT_PROJECTION_VERSION = 'text-projection-v3';
export const PROJECTION_MAX_CODE_UNITS = 8_388_608;
export const PROJECTION_MAX_NORMALIZATION_REPLACEMENTS = 1_000_000;
export const PROJECTION_MAX_PATTERN_MATCHES = 1_000_000;
export const PROJECTION_MAX_SEGMENTS = 2_000_000;
/** Unicode normalisation runs on chunks of this many clusters; a cluster never changes across chunks. */
export const UNICODE_NORMALIZATION_CHUNK_CLUSTERS = 64;
const MASK = '\uffff';

export interface ProjectionCounts {
  sourceLength: number;
  projectedLength: number;
  lineEndingsUnified: number;
  blankLinesRemoved: number;
  whitespaceRunsChanged: number;
  caseFoldedCodePoints: number;
  patternSpansMasked: number;
  normalizationReplacements: number;
}

export interface SideProjection {
  text: string;
  /** Source offset of a range starting at each projected offset (length projectedLength + 1). */
  mapStart: Int32Array;
  /** Source offset of a range ending at each projected offset. */
  mapEnd: Int32Array;
  counts: ProjectionCounts;
}

export interface TextProjection {
  version: typeof TEXT_PROJECTION_VERSION;
  left: SideProjection;
  right: SideProjection;
}

interface Edit {
  start: number;
  end: number;
  replacement: string;
}

interface State {
  text: string;
  mapStart: Int32Array;
  mapEnd: Int32Array;
  segments: number;
}

function checkLength(length: number): void {
  if (length > PROJECTION_MAX_CODE_UNITS) throw new TextProjectionLimitError('projectedCodeUnits', length, PROJECTION_MAX_CODE_UNITS);
}

/** Applies ordered, non-overlapping edits, composing the offset maps through them. */
function applyEdits(state: State, edits: Edit[]): void {
  if (edits.length === 0) return;
  state.segments += edits.length;
  if (state.segments > PROJECTION_MAX_SEGMENTS) throw new TextProjectionLimitError('segments', state.segments, PROJECTION_MAX_SEGMENTS);
  const { text, mapStart, mapEnd } = state;
  let length = text.length;
  for (const e of edits) length += e.replacement.length - (e.end - e.start);
  checkLength(length);
  const pieces: string[] = [];
  const nextStart = new Int32Array(length + 1);
  const nextEnd = new Int32Array(length + 1);
  let src = 0;
  let t = 0;
  // At a deletion point a range ending there stops before the deleted text, whatever follows.
  let deletedFrom = -1;
  const put = (start: number, end: number) => {
    nextStart[t] = start;
    nextEnd[t] = deletedFrom >= 0 ? Math.min(end, deletedFrom) : end;
    deletedFrom = -1;
  };
  const copyTo = (until: number) => {
    if (until > src) pieces.push(text.slice(src, until));
    for (; src < until; src++, t++) put(mapStart[src], mapEnd[src]);
  };
  for (const e of edits) {
    copyTo(e.start);
    pieces.push(e.replacement);
    if (e.replacement.length === 0) {
      if (deletedFrom < 0) deletedFrom = mapEnd[e.start];
    } else {
      put(mapStart[e.start], mapEnd[e.start]);
      for (let k = 1; k < e.replacement.length; k++) {
        nextStart[t + k] = mapStart[e.start];
        nextEnd[t + k] = mapEnd[e.end];
      }
      t += e.replacement.length;
    }
    src = e.end;
  }
  copyTo(text.length);
  put(mapStart[src], mapEnd[src]);
  state.text = pieces.join('');
  state.mapStart = nextStart;
  state.mapEnd = nextEnd;
}

function expandReplacement(template: string, match: RegExpExecArray, input: string): string {
  if (!template.includes('$')) return template;
  return template.replace(/\$(\$|&|`|'|\d{1,2}|<([^>]*)>)/g, (whole, token: string, name: string | undefined) => {
    if (token === '$') return '$';
    if (token === '&') return match[0];
    if (token === '`') return input.slice(0, match.index);
    if (token === "'") return input.slice(match.index + match[0].length);
    if (name !== undefined) return match.groups ? (match.groups[name] ?? '') : whole;
    let n = Number(token);
    if (token.length === 2 && n >= match.length) {
      n = Number(token[0]);
      if (n >= 1 && n < match.length) return (match[n] ?? '') + token[1];
      return whole;
    }
    return n >= 1 && n < match.length ? (match[n] ?? '') : whole;
  });
}

function regexEdits(text: string, re: RegExp, budget: { used: number }, replace: (m: RegExpExecArray) => string | null): Edit[] {
  const edits: Edit[] = [];
  re.lastIndex = 0;
  for (let m = re.exec(text); m !== null; m = re.exec(text)) {
    const start = m.index;
    const end = start + m[0].length;
    if (end === start) re.lastIndex = end + (re.unicode && text.codePointAt(end)! > 0xffff ? 2 : 1);
    const replacement = replace(m);
    if (replacement === null || replacement === m[0]) continue;
    if (++budget.used > PROJECTION_MAX_NORMALIZATION_REPLACEMENTS) {
      throw new TextProjectionLimitError('normalizationReplacements', budget.used, PROJECTION_MAX_NORMALIZATION_REPLACEMENTS);
    }
    edits.push({ start, end, replacement });
  }
  return edits;
}

function unicodeEdits(text: string, form: 'NFC' | 'NFD' | 'NFKC' | 'NFKD', budget: { used: number }): Edit[] {
  const edits: Edit[] = [];
  const bounds: number[] = [];
  forEachGraphemeCluster(text, (s) => {
    bounds.push(s);
  });
  bounds.push(text.length);
  for (let c = 0; c + 1 < bounds.length; c += UNICODE_NORMALIZATION_CHUNK_CLUSTERS) {
    const from = bounds[c];
    const to = bounds[Math.min(c + UNICODE_NORMALIZATION_CHUNK_CLUSTERS, bounds.length - 1)];
    const chunk = text.slice(from, to);
    const normalized = chunk.normalize(form);
    if (normalized === chunk) continue;
    // Record per cluster when clusters normalise independently, so a change maps to its own cluster.
    const local: Edit[] = [];
    let joined = '';
    for (let k = c; k < Math.min(c + UNICODE_NORMALIZATION_CHUNK_CLUSTERS, bounds.length - 1); k++) {
      const cluster = text.slice(bounds[k], bounds[k + 1]);
      const n = cluster.normalize(form);
      joined += n;
      if (n !== cluster) local.push({ start: bounds[k], end: bounds[k + 1], replacement: n });
    }
    const chunkEdits = joined === normalized ? local : [{ start: from, end: to, replacement: normalized }];
    budget.used += chunkEdits.length;
    if (budget.used > PROJECTION_MAX_NORMALIZATION_REPLACEMENTS) {
      throw new TextProjectionLimitError('normalizationReplacements', budget.used, PROJECTION_MAX_NORMALIZATION_REPLACEMENTS);
    }
    edits.push(...chunkEdits);
  }
  return edits;
}

function escapeLiteral(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
}

function normalizationStep(state: State, settings: ProfileSettings, counts: ProjectionCounts): void {
  const budget = { used: 0 };
  for (const rule of settings.normalizationRules) {
    if (!rule.enabled) continue;
    let edits: Edit[];
    const input = state.text;
    switch (rule.kind) {
      case 'regexReplace': {
        const re = compileUserRegex(rule.pattern, rule.flags);
        if (!re) throw new TextNormalizationRuleError(rule.id, 'invalid regular expression');
        edits = regexEdits(input, re, budget, (m) => expandReplacement(rule.replacement, m, input));
        break;
      }
      case 'literalReplace': {
        const re = new RegExp(escapeLiteral(rule.search), rule.matchCase ? 'g' : 'gi');
        edits = regexEdits(input, re, budget, () => rule.replacement);
        break;
      }
      case 'unicode':
        edits = unicodeEdits(input, rule.form, budget);
        break;
      case 'date': {
        const matcher = createDateMatcher(rule.id, rule.inputFormats, rule.outputFormat);
        edits = regexEdits(input, matcher.regex, budget, (m) => matcher.rewrite(m));
        break;
      }
    }
    applyEdits(state, edits);
  }
  counts.normalizationReplacements = budget.used;
}

function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}
function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

function patternStep(state: State, settings: ProfileSettings, counts: ProjectionCounts): void {
  const text = state.text;
  const spans: Array<[number, number]> = [];
  let matches = 0;
  for (const pattern of settings.ignore.patterns) {
    if (!pattern.enabled || pattern.scope !== 'content') continue;
    const re = compileUserRegex(pattern.pattern, pattern.flags);
    if (!re) throw new TextIgnorePatternError(pattern.id);
    for (let m = re.exec(text); m !== null; m = re.exec(text)) {
      let start = m.index;
      let end = start + m[0].length;
      if (end === start) {
        re.lastIndex = end + 1;
        continue;
      }
      if (++matches > PROJECTION_MAX_PATTERN_MATCHES) {
        throw new TextProjectionLimitError('patternMatches', matches, PROJECTION_MAX_PATTERN_MATCHES);
      }
      if (start > 0 && isLowSurrogate(text.charCodeAt(start)) && isHighSurrogate(text.charCodeAt(start - 1))) start--;
      if (end < text.length && isLowSurrogate(text.charCodeAt(end)) && isHighSurrogate(text.charCodeAt(end - 1))) end++;
      spans.push([start, end]);
    }
  }
  spans.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  const merged: Array<[number, number]> = [];
  for (const s of spans) {
    const last = merged[merged.length - 1];
    if (last && s[0] < last[1]) last[1] = Math.max(last[1], s[1]);
    else merged.push([s[0], s[1]]);
  }
  counts.patternSpansMasked = merged.length;
  applyEdits(
    state,
    merged.map(([start, end]) => ({ start, end, replacement: MASK })),
  );
}

function lineEndingStep(state: State, counts: ProjectionCounts): void {
  const text = state.text;
  const edits: Edit[] = [];
  for (let i = text.indexOf('\r'); i !== -1; i = text.indexOf('\r', i + 1)) {
    const end = text.charCodeAt(i + 1) === 0x0a ? i + 2 : i + 1;
    edits.push({ start: i, end, replacement: '\n' });
  }
  counts.lineEndingsUnified = edits.length;
  applyEdits(state, edits);
}

function isHorizontalWhitespaceUnit(code: number): boolean {
  // Every horizontal whitespace character lies in the Basic Multilingual Plane.
  return isHorizontalWhitespace(code);
}

function blankLineStep(state: State, counts: ProjectionCounts): void {
  const text = state.text;
  const edits: Edit[] = [];
  let lineStart = 0;
  while (lineStart < text.length) {
    let lineEnd = lineStart;
    let blank = true;
    while (lineEnd < text.length && text.charCodeAt(lineEnd) !== 0x0a && text.charCodeAt(lineEnd) !== 0x0d) {
      if (!isHorizontalWhitespaceUnit(text.charCodeAt(lineEnd))) blank = false;
      lineEnd++;
    }
    let next = lineEnd;
    if (text.charCodeAt(next) === 0x0d) next += text.charCodeAt(next + 1) === 0x0a ? 2 : 1;
    else if (text.charCodeAt(next) === 0x0a) next += 1;
    if (blank && next > lineStart) edits.push({ start: lineStart, end: next, replacement: '' });
    lineStart = next;
  }
  counts.blankLinesRemoved = edits.length;
  applyEdits(state, edits);
}

function whitespaceStep(state: State, mode: 'none' | 'changes' | 'all', counts: ProjectionCounts): void {
  if (mode === 'none') return;
  const text = state.text;
  const edits: Edit[] = [];
  let i = 0;
  while (i < text.length) {
    if (!isHorizontalWhitespaceUnit(text.charCodeAt(i))) {
      i++;
      continue;
    }
    const start = i;
    while (i < text.length && isHorizontalWhitespaceUnit(text.charCodeAt(i))) i++;
    const atLineEnd = i === text.length || text.charCodeAt(i) === 0x0a || text.charCodeAt(i) === 0x0d;
    let replacement: string;
    if (mode === 'all' || atLineEnd) replacement = '';
    else if (i - start === 1 && text.charCodeAt(start) === 0x20) continue;
    else replacement = ' ';
    edits.push({ start, end: i, replacement });
  }
  counts.whitespaceRunsChanged = edits.length;
  applyEdits(state, edits);
}

function caseStep(state: State, counts: ProjectionCounts): void {
  const text = state.text;
  // Code point by code point from the generated tables, so neither the neighbours (final sigma) nor the
  // engine's Unicode version change the result.
  const edits: Edit[] = [];
  const pieces: string[] = [];
  let folded = 0;
  let plain = 0;
  for (let i = 0; i < text.length; ) {
    const cp = text.codePointAt(i)!;
    const size = cp > 0xffff ? 2 : 1;
    const low = lowerCaseOf(cp);
    if (low.length !== size || low.codePointAt(0) !== cp) {
      folded++;
      if (low.length !== size) edits.push({ start: i, end: i + size, replacement: low });
      else {
        pieces.push(text.slice(plain, i), low);
        plain = i + size;
      }
    }
    i += size;
  }
  counts.caseFoldedCodePoints = folded;
  if (pieces.length > 0) {
    // Same-length foldings keep every offset; only the text changes.
    pieces.push(text.slice(plain));
    state.text = pieces.join('');
  }
  applyEdits(state, edits);
}

export function projectText(source: string, settings: ProfileSettings): SideProjection {
  if (source.length > PROJECTION_MAX_CODE_UNITS) throw new TextProjectionLimitError('sourceCodeUnits', source.length, PROJECTION_MAX_CODE_UNITS);
  const identity = new Int32Array(source.length + 1);
  for (let i = 0; i <= source.length; i++) identity[i] = i;
  const state: State = { text: source, mapStart: identity, mapEnd: identity, segments: 0 };
  const counts: ProjectionCounts = {
    sourceLength: source.length,
    projectedLength: 0,
    lineEndingsUnified: 0,
    blankLinesRemoved: 0,
    whitespaceRunsChanged: 0,
    caseFoldedCodePoints: 0,
    patternSpansMasked: 0,
    normalizationReplacements: 0,
  };
  normalizationStep(state, settings, counts);
  patternStep(state, settings, counts);
  if (settings.ignore.ignoreLineEndings) lineEndingStep(state, counts);
  if (settings.ignore.ignoreBlankLines) blankLineStep(state, counts);
  whitespaceStep(state, settings.ignore.whitespace, counts);
  if (settings.ignore.ignoreCase) caseStep(state, counts);
  counts.projectedLength = state.text.length;
  return { text: state.text, mapStart: state.mapStart, mapEnd: state.mapEnd, counts };
}

export function projectTexts(leftText: string, rightText: string, settings: ProfileSettings): TextProjection {
  return { version: TEXT_PROJECTION_VERSION, left: projectText(leftText, settings), right: projectText(rightText, settings) };
}

/** Source range of a projected range; an empty projected range stays empty at its start. */
export function mapRangeToSource(side: SideProjection, start: number, end: number): [number, number] {
  const s = side.mapStart[start];
  const e = side.mapEnd[end];
  return [s, Math.max(s, e)];
}

