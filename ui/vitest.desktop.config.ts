import { defineConfig } from 'vitest/config';

// Desktop tests: build/velmaris under Xvfb, driven through WebKitWebDriver.
export default defineConfig({
  test: {
    include: ['desktop/**/*.desktop.test.ts'],
    environment: 'node',
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
