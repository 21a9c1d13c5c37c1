import { describe, expect, it } from 'vitest';
import { levelFor, maskLevelFor, placement } from './imageViewport';

describe('image viewport', () => {
  const image = { width: 8000, height: 6000 };
  it.each([
    ['the whole image fitted into the pane', { zoom: 0.1, x: 0, y: 0 }, image, { sx: 0, sy: 0, sw: 8000, sh: 6000, dx: 0, dy: 0, dw: 800, dh: 600 }],
    ['a quarter-size copy at the same zoom', { zoom: 0.1, x: 0, y: 0 }, { width: 2000, height: 1500 }, { sx: 0, sy: 0, sw: 2000, sh: 1500, dx: 0, dy: 0, dw: 800, dh: 600 }],
    // Panned 100.5 image pixels in: the source starts at the pixel partly shown, drawn half off the pane.
    ['100 % panned into the image', { zoom: 1, x: -100.5, y: -50 }, image, { sx: 100, sy: 50, sw: 1001, sh: 600, dx: -0.5, dy: 0, dw: 1001, dh: 600 }],
    ['a smaller copy panned to a cell boundary', { zoom: 0.25, x: -100, y: 0 }, { width: 2000, height: 1500 }, { sx: 100, sy: 0, sw: 1000, sh: 600, dx: 0, dy: 0, dw: 1000, dh: 600 }],
  ])('%s', (_why, view, bitmap, expected) => {
    expect(placement(view, { width: 1000, height: 600 }, image, bitmap)).toEqual(expected);
  });

  it('draws nothing when the image is panned out of the pane', () => {
    expect(placement({ zoom: 1, x: 1000, y: 0 }, { width: 1000, height: 600 }, image, image)).toBeNull();
    expect(placement({ zoom: 1, x: -8000, y: 0 }, { width: 1000, height: 600 }, image, image)).toBeNull();
  });

  it.each([
    [1, 1, 0],
    [0.5, 1, 0],
    [0.25, 1, 1],
    [0.1, 1, 1],
    [0.05, 1, 2],
    [0.2, 2, 0],
    [4, 1, 0],
  ])('at zoom %s and device pixel ratio %s draws copy %s', (zoom, dpr, level) => {
    expect(levelFor([1, 4, 16], zoom, dpr)).toBe(level);
  });

  it.each([
    [2, 0],
    [1, 0],
    [0.5, 1],
    [0.3, 2],
    [0.001, 3],
  ])('at zoom %s highlights from mask level %s', (zoom, level) => {
    expect(maskLevelFor([1, 2, 4, 8], zoom)).toBe(level);
  });
});
