// Where each line of a canonical JSON or YAML text sits in its document, as a path such as
// `$.dependencies.react` or `$.items[2].name`, so that a changed row can say where it is
// without the user counting braces. Read from the canonical layout the comparison writes
// (two-space indents, one member or item per line), never by parsing the text again.
import type { StructuredKind } from './structuredKind';

export type PathSegment = string | number;

const IDENTIFIER = /^[A-Za-z_$][\w$]*$/;

export function formatPath(segments: readonly PathSegment[]): string {
  let out = '$';
  for (const segment of segments) {
    if (typeof segment === 'number') out += `[${segment}]`;
    else out += IDENTIFIER.test(segment) ? `.${segment}` : `[${JSON.stringify(segment)}]`;
  }
  return out;
}

interface Container {
  segments: PathSegment[];
  kind: 'object' | 'array';
  next: number;
}

/** The end (exclusive) of the JSON string literal starting at `start`, or -1. */
function stringEnd(line: string, start: number): number {
  for (let i = start + 1; i < line.length; i++) {
    const c = line.charCodeAt(i);
    if (c === 92) i++;
    else if (c === 34) return i + 1;
  }
  return -1;
}

/** Which lines (from 0) a caller wants the paths of; every line when absent. */
export type WantedLines = (index: number) => boolean;

const everyLine: WantedLines = () => true;

/**
 * The path of every wanted line of canonical JSON (as written with an indent of two); the
 * others are left out. Only containers and wanted lines have their keys read and their paths
 * built, so asking for a few lines of a long document costs one light pass over it.
 */
export function jsonLinePaths(lines: readonly string[], wanted: WantedLines = everyLine): string[] {
  const paths: string[] = [];
  drain(jsonLinePathSteps(lines, wanted, paths));
  return paths;
}

/** Lines read between two pauses of the page when the paths are built in slices. */
export const PATH_SLICE_LINES = 100_000;

/** Runs a stepped reading to its end at once. */
function drain(steps: Generator<void>): void {
  for (let step = steps.next(); !step.done; step = steps.next());
}

/** `jsonLinePaths` into `paths`, stopping after every `PATH_SLICE_LINES` lines. */
function* jsonLinePathSteps(lines: readonly string[], wanted: WantedLines, paths: string[]): Generator<void> {
  const stack: Container[] = [];
  for (let n = 0; n < lines.length; n++) {
    if (n % PATH_SLICE_LINES === PATH_SLICE_LINES - 1) yield;
    const line = lines[n];
    let indent = 0;
    while (line.charCodeAt(indent) === 32) indent++;
    const depth = indent >> 1;
    const first = line.charCodeAt(indent);
    if (first === 125 /* } */ || first === 93 /* ] */) {
      if (wanted(n)) paths[n] = formatPath(stack[depth]?.segments ?? []);
      if (stack.length > depth) stack.length = depth;
      continue;
    }
    // Setting the length is a call into the engine: only when it shortens the stack.
    if (stack.length > depth) stack.length = depth;
    const parent = depth > 0 ? stack[depth - 1] : undefined;
    const member = parent?.kind === 'object' && first === 34; /* " */
    // Where the value starts: after `"key": ` for a member (an unclosed key leaves one character).
    const keyEnd = member ? stringEnd(line, indent) : -1;
    const valueAt = member ? indent + (keyEnd < 0 ? 1 : keyEnd - indent + 2) : indent;
    const opens = line.length === valueAt + 1 && (line.charCodeAt(valueAt) === 123 /* { */ || line.charCodeAt(valueAt) === 91); /* [ */
    if (!opens && !wanted(n)) {
      if (!member && parent) parent.next++;
      continue;
    }
    let segments: PathSegment[] = [];
    if (member) {
      const literal = keyEnd < 0 ? line.slice(indent, -1) : line.slice(indent, keyEnd);
      let key = '';
      try {
        key = JSON.parse(literal) as string;
      } catch {
        key = keyEnd < 0 ? line.slice(indent + 1, Math.max(indent + 1, line.length - 2)) : line.slice(indent + 1, keyEnd - 1);
      }
      segments = [...parent!.segments, key];
    } else if (parent) {
      segments = [...parent.segments, parent.next++];
    }
    if (wanted(n)) paths[n] = formatPath(segments);
    if (opens) stack[depth] = { segments, kind: line.charCodeAt(valueAt) === 123 ? 'object' : 'array', next: 0 };
  }
}

interface YamlContainer {
  /** The column its keys or dashes start at. */
  column: number;
  kind: 'map' | 'seq';
  segments: PathSegment[];
  next: number;
}

/** A mapping key at `at`: its text and where its value starts, or null when the line holds none there. */
function yamlKey(line: string, at: number): { key: string; valueAt: number } | null {
  const first = line[at];
  let end: number;
  let key: string;
  if (first === "'") {
    end = at + 1;
    for (;;) {
      end = line.indexOf("'", end);
      if (end < 0) return null;
      if (line[end + 1] === "'") end += 2;
      else break;
    }
    key = line.slice(at + 1, end).replace(/''/g, "'");
    end++;
  } else if (first === '"') {
    end = stringEnd(line, at);
    if (end < 0) return null;
    try {
      key = JSON.parse(line.slice(at, end)) as string;
    } catch {
      key = line.slice(at + 1, end - 1);
    }
  } else {
    const colon = line.indexOf(': ', at);
    end = colon >= 0 ? colon : line.endsWith(':') ? line.length - 1 : -1;
    if (end < 0 || end === at) return null;
    key = line.slice(at, end);
  }
  if (line[end] !== ':' || (end + 1 < line.length && line[end + 1] !== ' ')) return null;
  return { key, valueAt: Math.min(line.length, end + 2) };
}

/** The path of every wanted line of canonical YAML (as written with an indent of two, no folding); the others are left out. */
export function yamlLinePaths(lines: readonly string[], wanted: WantedLines = everyLine): string[] {
  const paths: string[] = [];
  drain(yamlLinePathSteps(lines, wanted, paths));
  return paths;
}

/** `yamlLinePaths` into `paths`, stopping after every `PATH_SLICE_LINES` lines. */
function* yamlLinePathSteps(lines: readonly string[], wanted: WantedLines, paths: string[]): Generator<void> {
  const stack: YamlContainer[] = [];
  let n = -1;
  const put = (segments: readonly PathSegment[]) => {
    if (wanted(n)) paths[n] = formatPath(segments);
  };
  /** The value whose block starts on a later line: a key ending its line, or a block scalar. */
  let pending: { segments: PathSegment[]; column: number; scalar: boolean } | null = null;
  for (const line of lines) {
    n++;
    if (n % PATH_SLICE_LINES === PATH_SLICE_LINES - 1) yield;
    let column = 0;
    while (line.charCodeAt(column) === 32) column++;
    if (pending?.scalar) {
      if (column > pending.column || line.trim() === '') {
        put(pending.segments);
        continue;
      }
      pending = null;
    }
    if (line.trim() === '') {
      put(stack[stack.length - 1]?.segments ?? []);
      continue;
    }
    while (stack.length > 0 && stack[stack.length - 1].column > column) stack.pop();
    // What a container opened on this line belongs to.
    let owner: PathSegment[] = pending && column > pending.column ? pending.segments : (stack[stack.length - 1]?.segments ?? []);
    pending = null;
    let segments: PathSegment[] = owner;
    let at = column;
    for (;;) {
      const top = stack[stack.length - 1];
      if (line.startsWith('- ', at) || (line[at] === '-' && at === line.length - 1)) {
        let seq = top && top.column === at && top.kind === 'seq' ? top : undefined;
        if (!seq) {
          seq = { column: at, kind: 'seq', segments: owner, next: 0 };
          stack.push(seq);
        }
        segments = [...seq.segments, seq.next++];
        owner = segments;
        at += 2;
        if (/^[|>][-+0-9]*$/.test(line.slice(at))) {
          pending = { segments, column: at - 2, scalar: true };
          break;
        }
        continue;
      }
      const key = yamlKey(line, at);
      if (key) {
        let map = top && top.column === at && top.kind === 'map' ? top : undefined;
        if (!map) {
          map = { column: at, kind: 'map', segments: owner, next: 0 };
          stack.push(map);
        }
        segments = [...map.segments, key.key];
        const value = line.slice(key.valueAt);
        if (value === '') pending = { segments, column: at, scalar: false };
        else if (/^[|>][-+0-9]*$/.test(value)) pending = { segments, column: at, scalar: true };
      }
      break;
    }
    put(segments);
  }
}

export function linePaths(text: string, kind: StructuredKind): string[] {
  const lines = text.split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  return kind === 'json' ? jsonLinePaths(lines) : yamlLinePaths(lines);
}

/** The minimum of a comparison result the row titles read. */
interface ComparedLines {
  /** A row whose type is "equal" carries no title, so the paths of its lines are never built. */
  lines: readonly { type?: string; leftLineNo: number | null; rightLineNo: number | null; leftContent: string | null; rightContent: string | null }[];
  structured?: { left: { ok: boolean }; right: { ok: boolean } };
}

/**
 * Rows as the comparison packs them for large results: per row a kind code and each side's
 * line number (0 for none), with each side's lines in order. Handed in by the caller, so that
 * this module reads the engine's packing without depending on the engine.
 */
export interface PackedRowLines {
  types: Uint8Array;
  leftLineNos: Int32Array;
  rightLineNos: Int32Array;
  left: readonly string[];
  right: readonly string[];
  /** The kind code of an equal row. */
  equalCode: number;
}

/** What the row titles need of a row: its line on each side. */
interface RowLines {
  leftLineNo: number | null;
  rightLineNo: number | null;
}

export const PATH_TITLE_PREFIX = 'パス: ';

/** The paths of the side's lines that sit in changed rows, the only rows that carry a title. */
function* sidePathSteps(
  result: ComparedLines,
  side: 'left' | 'right',
  kind: StructuredKind | null,
  facts: PackedRowLines | undefined,
): Generator<void, string[] | null> {
  if (kind === null || result.structured?.[side].ok !== true) return null;
  let lines: readonly string[];
  let wanted: Uint8Array;
  if (facts) {
    // Rows unpacked from the worker's arrays: the side's lines and the rows' kinds are at hand.
    lines = side === 'left' ? facts.left : facts.right;
    const numbers = side === 'left' ? facts.leftLineNos : facts.rightLineNos;
    wanted = new Uint8Array(lines.length);
    for (let i = 0; i < numbers.length; i++) if (numbers[i] > 0 && facts.types[i] !== facts.equalCode) wanted[numbers[i] - 1] = 1;
  } else {
    const gathered: string[] = [];
    const changed: number[] = [];
    for (const line of result.lines) {
      const number = side === 'left' ? line.leftLineNo : line.rightLineNo;
      const content = side === 'left' ? line.leftContent : line.rightContent;
      if (number === null || content === null) continue;
      // The rows hold each side's lines in order, each once; pushing keeps the array packed.
      if (number - 1 === gathered.length) gathered.push(content);
      else gathered[number - 1] = content;
      if (line.type !== 'equal') changed.push(number - 1);
    }
    lines = gathered;
    wanted = new Uint8Array(lines.length);
    for (const index of changed) wanted[index] = 1;
  }
  yield;
  const isWanted = (index: number) => wanted[index] === 1;
  const paths: string[] = [];
  yield* kind === 'json' ? jsonLinePathSteps(lines, isWanted, paths) : yamlLinePathSteps(lines, isWanted, paths);
  return paths;
}

type RowTitleOf = (row: RowLines) => string | undefined;

/** Both sides' paths, then the title function over them. */
function* rowTitleSteps(
  result: ComparedLines,
  kinds: { left: StructuredKind | null; right: StructuredKind | null },
  packed: PackedRowLines | undefined,
): Generator<void, RowTitleOf | null> {
  if (!result.structured) return null;
  const left = yield* sidePathSteps(result, 'left', kinds.left, packed);
  const right = yield* sidePathSteps(result, 'right', kinds.right, packed);
  if (!left && !right) return null;
  return (row) => {
    const l = row.leftLineNo !== null ? left?.[row.leftLineNo - 1] : undefined;
    const r = row.rightLineNo !== null ? right?.[row.rightLineNo - 1] : undefined;
    if (l === undefined && r === undefined) return undefined;
    if (l !== undefined && r !== undefined && l !== r) return `${PATH_TITLE_PREFIX}左 ${l} / 右 ${r}`;
    return PATH_TITLE_PREFIX + (l ?? r);
  };
}

/**
 * The tooltip of each changed row of a key-order-free comparison: the path of its line, from
 * the canonical texts the rows hold. Null when neither side was compared by its structure.
 */
export function structuredRowTitles(
  result: ComparedLines,
  kinds: { left: StructuredKind | null; right: StructuredKind | null },
  packed?: PackedRowLines,
): RowTitleOf | null {
  const steps = rowTitleSteps(result, kinds, packed);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

/**
 * As `structuredRowTitles`, with `pause` awaited between slices of lines, for results of
 * millions of rows that would hold the page for seconds.
 */
export async function structuredRowTitlesInSlices(
  result: ComparedLines,
  kinds: { left: StructuredKind | null; right: StructuredKind | null },
  pause: () => Promise<void>,
  packed?: PackedRowLines,
): Promise<RowTitleOf | null> {
  const steps = rowTitleSteps(result, kinds, packed);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
    await pause();
  }
}
