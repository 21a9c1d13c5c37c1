// The preview excerpt of one side of a selected file: a window around the first difference, bounded in lines and characters.

/** Lines shown before the first difference, so that it is seen in its context. */
export const PREVIEW_LINES_BEFORE = 5;
export const PREVIEW_MAX_LINES = 28;
export const PREVIEW_MAX_CHARS = 3_200;
export const PREVIEW_CUT_MARK = '…';

export interface PreviewExcerpt {
  text: string;
  firstLine: number;
  lastLine: number;
  totalLines: number;
  truncated: boolean;
}

export function previewExcerpt(text: string, startLine: number): PreviewExcerpt {
  const lines = text.split('\n');
  if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  const total = lines.length;
  if (total === 0) return { text: '', firstLine: 0, lastLine: 0, totalLines: 0, truncated: false };
  const start = Math.min(Math.max(1, Math.floor(startLine) || 1), total);
  const first = Math.max(1, start - PREVIEW_LINES_BEFORE);
  const last = Math.min(total, first + PREVIEW_MAX_LINES - 1);
  let excerpt = lines.slice(first - 1, last).join('\n');
  let cut = false;
  if (excerpt.length > PREVIEW_MAX_CHARS) {
    excerpt = `${excerpt.slice(0, PREVIEW_MAX_CHARS)}\n${PREVIEW_CUT_MARK}`;
    cut = true;
  }
  return { text: excerpt, firstLine: first, lastLine: last, totalLines: total, truncated: first > 1 || last < total || cut };
}
