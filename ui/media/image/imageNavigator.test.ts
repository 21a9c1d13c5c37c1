import { describe, expect, it } from 'vitest';
import { resultRevision } from './imageNavigator';

describe('the revision of an image result', () => {
  const region = (x: number) => ({ x, y: 0, width: 4, height: 4, pixels: 16 });
  it('differs between results with the same counts but other regions', () => {
    const first = { changedPixels: 16, regions: [region(0)] };
    const second = { changedPixels: 16, regions: [region(40)] };
    expect(resultRevision(first)).not.toBe(resultRevision(second));
  });

  it('stays the same for one result published again', () => {
    const result = { changedPixels: 16, regions: [region(0)] };
    expect(resultRevision(result)).toBe(resultRevision(result));
  });
});
