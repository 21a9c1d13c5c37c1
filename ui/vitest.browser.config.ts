import { defineConfig } from 'vitest/config';

// Browser tests: the built interface served on loopback, driven in Debian's Chromium.
export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.test.ts'],
    // Timing checks that load the machine themselves run afterwards, one at a time.
    exclude: ['e2e/**/*.alone.e2e.test.ts', '**/node_modules/**'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: true,
    maxWorkers: 4,
  },
});
