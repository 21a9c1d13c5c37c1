import { readdirSync } from 'node:fs';
import { resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';

// Pages used only by the browser tests; built apart from the product into dist-test/.
const pages = Object.fromEntries(
  readdirSync(resolve(__dirname, 'test-pages'))
    .filter((name) => name.endsWith('.html'))
    .map((name) => [name.replace(/\.html$/, ''), resolve(__dirname, 'test-pages', name)]),
);

export default defineConfig({
  base: './',
  root: resolve(__dirname, 'test-pages'),
  plugins: [react()],
  build: { outDir: resolve(__dirname, 'dist-test'), emptyOutDir: true, target: 'es2022', rollupOptions: { input: pages } },
  worker: { format: 'es' },
});
