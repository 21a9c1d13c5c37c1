// Two folders' files paired by relative path and classified pair by pair; pure, it runs in the folder worker.
import { computeLineDiff, type DiffStats } from '../../diff_engine';
import { compareNames, type FolderInputFile } from './folderReader';

export type FolderEntryStatus = 'different' | 'left-only' | 'right-only' | 'same';

export const FOLDER_ENTRY_STATUSES: readonly FolderEntryStatus[] = ['different', 'left-only', 'right-only', 'same'];

/** Differences first, then what one side lacks, identical files last. */
export const STATUS_RANK: Record<FolderEntryStatus, number> = { different: 0, 'left-only': 1, 'right-only': 2, same: 3 };

export interface PreviewStart {
  left: number;
  right: number;
}

export interface FolderCompareEntry {
  name: string;
  status: FolderEntryStatus;
  leftContent?: string;
  rightContent?: string;
  stats?: DiffStats;
  previewStart?: PreviewStart;
}

export interface FolderCompareInput {
  leftFiles: readonly FolderInputFile[];
  rightFiles: readonly FolderInputFile[];
  /** Off by default: then only line-ending style and a final line break are ignored. */
  ignoreWhitespace?: boolean;
  /**
   * False leaves the texts out of the entries: a page that holds them already attaches them
   * itself instead of having hundreds of megabytes copied back to it.
   */
  withContents?: boolean;
}

export interface FolderCompareProgress {
  done: number;
  total: number;
}

/** The relative path without the chosen folder's own name: A/src/x.c and B/src/x.c both pair as src/x.c. */
export function pairingKey(name: string): string {
  const slash = name.indexOf('/');
  return slash < 0 ? name : name.slice(slash + 1);
}

export interface PairStats {
  stats: DiffStats;
  previewStart: PreviewStart;
}

/** Counts line rows of one pair and finds where its first difference starts on each side. */
export function comparePair(leftText: string, rightText: string, ignoreWhitespace = false): PairStats {
  const result = computeLineDiff(leftText, rightText, { ignoreWhitespace });
  const firstChange = result.lines.find((row) => row.type !== 'equal');
  return {
    stats: result.stats,
    previewStart: { left: firstChange?.leftLineNo ?? 1, right: firstChange?.rightLineNo ?? 1 },
  };
}

/** Lines as the line diff splits them: at CR LF, LF or CR, a final break opening no line. */
export function countLines(text: string): number {
  if (text.length === 0) return 0;
  let lines = 0;
  if (text.indexOf('\r') < 0) {
    // The common case, searched with the engine's string search: ten times faster than a loop over the characters.
    for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) lines++;
  } else {
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c === 10) lines++;
      else if (c === 13) {
        lines++;
        if (text.charCodeAt(i + 1) === 10) i++;
      }
    }
  }
  const last = text.charCodeAt(text.length - 1);
  return last !== 10 && last !== 13 ? lines + 1 : lines;
}

/** Equal texts need no diff: every line is an unchanged row. */
function identicalPair(text: string): PairStats {
  const lines = countLines(text);
  return { stats: { added: 0, removed: 0, modified: 0, unchanged: lines, total: lines }, previewStart: { left: 1, right: 1 } };
}

export interface FolderWorkSplit {
  /** The files the worker still has to compare. */
  leftFiles: FolderInputFile[];
  rightFiles: FolderInputFile[];
  /** Pairs whose texts are equal, with their texts: "same" without a diff, every line an unchanged row; in the left files' order. */
  same: FolderCompareEntry[];
}

/**
 * Sets the pairs with equal texts apart before anything is sent to the worker. Most files of
 * two versions of a tree are equal; copying their texts to the worker cost the page most of a
 * second per 100 MB, and an equality test of two texts costs far less than that copy. The
 * entries are the ones the worker would have made (its identical-text path).
 */
export function splitIdenticalPairs(leftFiles: readonly FolderInputFile[], rightFiles: readonly FolderInputFile[]): FolderWorkSplit {
  const splitter = identicalPairSplitter(leftFiles, rightFiles);
  while (!splitter.step(Number.MAX_SAFE_INTEGER));
  return splitter.result();
}

export interface IdenticalPairSplitter {
  /** Tests more left files until about `maxChars` of text were looked at; true once every file was tested. */
  step(maxChars: number): boolean;
  result(): FolderWorkSplit;
}

/** The same split in steps, so that a caller on the page can give the page back between them. */
export function identicalPairSplitter(leftFiles: readonly FolderInputFile[], rightFiles: readonly FolderInputFile[]): IdenticalPairSplitter {
  const right = new Map<string, FolderInputFile>();
  for (const file of rightFiles) right.set(pairingKey(file.name), file);
  const leftKeys = new Set<string>();
  for (const file of leftFiles) leftKeys.add(pairingKey(file.name));
  // A key met twice on one side (never from one picked folder) is left to the worker's own rule.
  const duplicates = leftKeys.size !== leftFiles.length || right.size !== rightFiles.length;
  const same: FolderCompareEntry[] = [];
  const sameKeys = new Set<string>();
  let next = duplicates ? leftFiles.length : 0;
  return {
    step(maxChars) {
      let looked = 0;
      for (; next < leftFiles.length && looked < maxChars; next++) {
        const file = leftFiles[next];
        const key = pairingKey(file.name);
        const other = right.get(key);
        looked += file.content.length + 1;
        if (other === undefined || other.content !== file.content) continue;
        sameKeys.add(key);
        same.push({ name: key, status: 'same', ...identicalPair(file.content), leftContent: file.content, rightContent: other.content });
      }
      return next >= leftFiles.length;
    },
    result() {
      return {
        leftFiles: leftFiles.filter((file) => !sameKeys.has(pairingKey(file.name))),
        rightFiles: rightFiles.filter((file) => !sameKeys.has(pairingKey(file.name))),
        same,
      };
    },
  };
}

/** Puts the texts back into entries compared without them, from the files they came from. */
export function attachContents(
  entries: readonly FolderCompareEntry[],
  leftFiles: readonly FolderInputFile[],
  rightFiles: readonly FolderInputFile[],
): FolderCompareEntry[] {
  const left = new Map(leftFiles.map((f) => [pairingKey(f.name), f.content]));
  const right = new Map(rightFiles.map((f) => [pairingKey(f.name), f.content]));
  return entries.map((entry) => {
    const withTexts: FolderCompareEntry = { ...entry };
    if (entry.status !== 'right-only') withTexts.leftContent = left.get(entry.name) ?? '';
    if (entry.status !== 'left-only') withTexts.rightContent = right.get(entry.name) ?? '';
    return withTexts;
  });
}

/** Two lists each in entry order, as one list in entry order. */
export function mergeEntries(a: readonly FolderCompareEntry[], b: readonly FolderCompareEntry[]): FolderCompareEntry[] {
  const out: FolderCompareEntry[] = new Array(a.length + b.length);
  let i = 0;
  let j = 0;
  let k = 0;
  while (i < a.length && j < b.length) out[k++] = compareEntries(a[i], b[j]) <= 0 ? a[i++] : b[j++];
  while (i < a.length) out[k++] = a[i++];
  while (j < b.length) out[k++] = b[j++];
  return out;
}

export function compareEntries(a: FolderCompareEntry, b: FolderCompareEntry): number {
  return STATUS_RANK[a.status] - STATUS_RANK[b.status] || compareNames(a.name, b.name);
}

/**
 * Pairs the files, compares each pair and returns the entries by status rank, then name.
 * `onProgress` hears the total before the first file and the count after each.
 */
export function compareFolders(input: FolderCompareInput, onProgress?: (progress: FolderCompareProgress) => void): FolderCompareEntry[] {
  const left = new Map<string, FolderInputFile>();
  const right = new Map<string, FolderInputFile>();
  for (const file of input.leftFiles) left.set(pairingKey(file.name), file);
  for (const file of input.rightFiles) right.set(pairingKey(file.name), file);
  const keys = [...left.keys()];
  for (const key of right.keys()) if (!left.has(key)) keys.push(key);
  const total = keys.length;
  onProgress?.({ done: 0, total });

  const ignoreWhitespace = input.ignoreWhitespace === true;
  const withContents = input.withContents !== false;
  const entries: FolderCompareEntry[] = [];
  for (let i = 0; i < total; i++) {
    const key = keys[i];
    const l = left.get(key);
    const r = right.get(key);
    if (l && r) {
      const pair = l.content === r.content && !ignoreWhitespace ? identicalPair(l.content) : comparePair(l.content, r.content, ignoreWhitespace);
      const { added, removed, modified } = pair.stats;
      const entry: FolderCompareEntry = {
        name: key,
        status: added > 0 || removed > 0 || modified > 0 ? 'different' : 'same',
        stats: pair.stats,
        previewStart: pair.previewStart,
      };
      if (withContents) {
        entry.leftContent = l.content;
        entry.rightContent = r.content;
      }
      entries.push(entry);
    } else if (l) {
      entries.push(withContents ? { name: key, status: 'left-only', leftContent: l.content } : { name: key, status: 'left-only' });
    } else if (r) {
      entries.push(withContents ? { name: key, status: 'right-only', rightContent: r.content } : { name: key, status: 'right-only' });
    }
    onProgress?.({ done: i + 1, total });
  }
  entries.sort(compareEntries);
  return entries;
}
