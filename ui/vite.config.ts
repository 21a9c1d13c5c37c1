import { readdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import { defineConfig, type Plugin } from 'vite';

// What pdf.js's worker loads by address: the JavaScript image decoders (the policy refuses to
// compile WebAssembly) and the standard fonts. They go into the build under pdfjs/.
function pdfJsAssets(): Plugin {
  const root = resolve(__dirname, 'node_modules/pdfjs-dist');
  return {
    name: 'velmaris-pdfjs-assets',
    apply: 'build',
    generateBundle() {
      for (const folder of ['wasm', 'standard_fonts']) {
        for (const name of readdirSync(resolve(root, folder))) {
          if (folder === 'wasm' && !name.endsWith('.js')) continue;
          if (name.startsWith('LICENSE')) continue;
          this.emitFile({ type: 'asset', fileName: `pdfjs/${folder}/${name}`, source: readFileSync(resolve(root, folder, name)) });
        }
      }
    },
  };
}

// The build runs from app://localhost inside the desktop shell and from any
// static file server, so every URL is relative.
export default defineConfig({
  base: './',
  plugins: [react(), pdfJsAssets()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    sourcemap: false,
    chunkSizeWarningLimit: 4096,
    rollupOptions: { input: { index: resolve(__dirname, 'index.html') } },
  },
  worker: { format: 'es' },
  test: {
    include: ['{app,platform,diff_engine,structured,media,workspace,scripts}/**/*.test.{ts,tsx}'],
    // Several suites run whole comparisons at their limits; on a busy machine they take longer
    // than the default five seconds without being wrong.
    testTimeout: 30_000,
    setupFiles: ['./scripts/testSetup.ts'],
    environment: 'node',
  },
});
