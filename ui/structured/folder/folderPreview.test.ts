import { describe, expect, it } from 'vitest';
import { previewExcerpt, PREVIEW_MAX_CHARS } from './folderPreview';

const numbered = (n: number) => Array.from({ length: n }, (_, i) => `line ${i + 1}`).join('\n') + '\n';

describe('preview excerpt', () => {
  it.each([
    ['a short file from its start', numbered(10), 1, { firstLine: 1, lastLine: 10, totalLines: 10, truncated: false }],
    ['five lines of context before the difference', numbered(100), 40, { firstLine: 35, lastLine: 62, totalLines: 100, truncated: true }],
    ['a start near the top does not go before line 1', numbered(100), 3, { firstLine: 1, lastLine: 28, truncated: true }],
    ['a start beyond the end is clamped to the last line', numbered(10), 99, { firstLine: 5, lastLine: 10, truncated: true }],
    ['a start below 1 is clamped to 1', numbered(3), 0, { firstLine: 1, lastLine: 3, truncated: false }],
    ['no final line break keeps the last line', 'a\nb', 1, { firstLine: 1, lastLine: 2, totalLines: 2 }],
    ['an empty text has no lines', '', 1, { totalLines: 0, text: '', truncated: false }],
  ])('%s', (_label, text, start, expected) => {
    expect(previewExcerpt(text, start)).toMatchObject(expected);
  });

  it('cuts a long excerpt at 3,200 characters and marks it with a line of its own', () => {
    const long = Array.from({ length: 5 }, () => 'x'.repeat(1000)).join('\n');
    const excerpt = previewExcerpt(long, 1);
    expect(excerpt.text).toBe(long.slice(0, PREVIEW_MAX_CHARS) + '\n…');
    expect(excerpt).toMatchObject({ firstLine: 1, lastLine: 5, truncated: true });
  });
});
