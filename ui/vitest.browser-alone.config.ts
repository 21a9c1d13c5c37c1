import { defineConfig } from 'vitest/config';

// Browser tests that time the page under a heavy load of their own (a 100,000-file patch): run
// after the others, one file at a time, so that they neither slow the other timing checks nor are
// slowed by them. One retry absorbs a pause of the shared machine rather than of the page.
export default defineConfig({
  test: {
    include: ['e2e/**/*.alone.e2e.test.ts'],
    environment: 'node',
    testTimeout: 120_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    retry: 1,
  },
});
