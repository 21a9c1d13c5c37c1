import { describe, expect, it } from 'vitest';
import { fakeId } from './fakeNativeBackend';
import { pickNativeSource, releaseNativeSource } from './nativePicking';

describe('picking a large-text file', () => {
  it('outside the desktop picking yields nothing and releasing does not fail', async () => {
    expect(await pickNativeSource('left')).toBeNull();
    await expect(releaseNativeSource(fakeId('source', 5))).resolves.toBeUndefined();
  });
});
