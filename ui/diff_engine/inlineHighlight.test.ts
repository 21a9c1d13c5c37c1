import { describe, expect, it } from 'vitest';
import { computeInlineHighlights, INLINE_HIGHLIGHT_MAX_MIDDLE } from './inlineHighlight';

const pick = (text: string, ranges: Array<[number, number]>) => ranges.map(([s, e]) => text.slice(s, e));

describe('computeInlineHighlights', () => {
  it.each([
    ['a changed word', 'const a = 1;', 'const b = 1;', 'word', ['a'], ['b']],
    ['a changed han run is one token in word precision', '今日は良い天気です', '今日は悪い天気です', 'word', ['良'], ['悪']],
    ['character precision narrows to the changed clusters', 'colour value', 'color value', 'char', ['u'], []],
    ['a ZWJ family changes as one cluster', 'x 👨‍👩‍👧 y', 'x 👨‍👩‍👦 y', 'char', ['👨‍👩‍👧'], ['👨‍👩‍👦']],
    ['an inserted word', 'a c', 'a b c', 'word', [], ['b ']],
  ] as const)('%s', (_why, left, right, precision, expectedLeft, expectedRight) => {
    const h = computeInlineHighlights(left, right, { precision });
    expect(pick(left, h.left)).toEqual(expectedLeft);
    expect(pick(right, h.right)).toEqual(expectedRight);
  });

  it('gives nothing for equal contents', () => {
    expect(computeInlineHighlights('same', 'same')).toEqual({ left: [], right: [] });
  });

  it('falls back to the whole differing middle when over budget, without splitting a surrogate pair', () => {
    const filler = 'x'.repeat(INLINE_HIGHLIGHT_MAX_MIDDLE);
    const left = `${filler}\ud83d\ude00 tail`;
    const right = `${filler}\ud83d\ude01 tail`;
    const h = computeInlineHighlights(left, right);
    expect(h).toEqual({ left: [[filler.length, filler.length + 2]], right: [[filler.length, filler.length + 2]] });
  });

  it('falls back instead of throwing when the token edit distance passes its cap', () => {
    const left = Array.from({ length: 5000 }, (_, i) => `a${i}x`).join(' ');
    const right = Array.from({ length: 5000 }, (_, i) => `b${i}y`).join(' ');
    const started = performance.now();
    const h = computeInlineHighlights(left, right);
    // Without the cap the token search is quadratic; the bound leaves room for a busy machine.
    expect(performance.now() - started).toBeLessThan(10_000);
    expect(h.left).toEqual([[0, left.length]]);
    expect(h.right).toEqual([[0, right.length]]);
  });
});
