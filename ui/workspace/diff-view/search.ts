// Finding text in a comparison. The rows are virtualised, so the browser's own find sees only the
// rows on screen; this searches every row of the result.
import type { DiffLine } from '../../diff_engine';
import type { HighlightRange } from './displayRows';

/** Matching rows counted at most; beyond this the count is shown as a lower bound. */
export const MAX_SEARCH_ROWS = 10_000;

function foldCase(text: string): string | null {
  const lower = text.toLowerCase();
  // Lower-casing that changes the length would shift offsets; such text is searched as it is.
  return lower.length === text.length ? lower : null;
}

/** How letters of different case compare: any script, ASCII letters only (as the large-text engine does), or not at all. */
export type CaseFolding = 'full' | 'ascii' | 'none';

function foldAscii(text: string): string {
  return text.replace(/[A-Z]+/g, (run) => run.toLowerCase());
}

/** Occurrences of `query` in `text`, ignoring case where that keeps offsets. */
export function findRanges(text: string, query: string, folding: CaseFolding = 'full'): HighlightRange[] {
  if (query.length === 0 || text.length < query.length) return [];
  let hay = text;
  let needle = query;
  if (folding === 'ascii') {
    hay = foldAscii(text);
    needle = foldAscii(query);
  } else if (folding === 'full') {
    const t = foldCase(text);
    const q = foldCase(query);
    if (t !== null && q !== null) [hay, needle] = [t, q];
  }
  const out: HighlightRange[] = [];
  let at = hay.indexOf(needle);
  while (at >= 0) {
    out.push([at, at + needle.length]);
    at = hay.indexOf(needle, at + needle.length);
  }
  return out;
}

function rowMatches(line: DiffLine, query: string): boolean {
  return (
    (line.leftContent !== null && findRanges(line.leftContent, query).length > 0) ||
    (line.rightContent !== null && line.rightContent !== line.leftContent && findRanges(line.rightContent, query).length > 0)
  );
}

export interface SearchResult {
  /** Source rows holding the query, in order. */
  rows: number[];
  /** More rows match than were collected. */
  capped: boolean;
}

/** Rows of the result holding the query; `changesOnly` keeps to the rows that view shows. */
export function searchRows(lines: readonly DiffLine[], query: string, changesOnly: boolean): SearchResult {
  const rows: number[] = [];
  if (query.length === 0) return { rows, capped: false };
  for (let i = 0; i < lines.length; i++) {
    if (changesOnly && lines[i].type === 'equal') continue;
    if (!rowMatches(lines[i], query)) continue;
    if (rows.length === MAX_SEARCH_ROWS) return { rows, capped: true };
    rows.push(i);
  }
  return { rows, capped: false };
}

/** Index into `rows` of the match after (or before) source row `from`, wrapping around; -1 when none. */
export function nextMatch(rows: readonly number[], from: number, direction: 'next' | 'previous'): number {
  if (rows.length === 0) return -1;
  let lo = 0;
  let hi = rows.length;
  if (direction === 'next') {
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (rows[mid] > from) hi = mid;
      else lo = mid + 1;
    }
    return lo < rows.length ? lo : 0;
  }
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (rows[mid] < from) lo = mid + 1;
    else hi = mid;
  }
  return lo > 0 ? lo - 1 : rows.length - 1;
}
