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

// A module that a worker's entry and one of its on-demand chunks both use would be bundled into
// the entry and imported from there by the chunk. WebKit then evaluates the worker's entry a
// second time (a worker's own script is not in its module map), with a second message handler,
// so such modules get a chunk of their own.
type ChunkingContext = { getModuleInfo(id: string): { isEntry: boolean; importers: string[]; dynamicImporters: string[] } | null };
function sharedWithOnDemandChunks(id: string, context: ChunkingContext): string | null {
  const upward = (start: string, found: (info: NonNullable<ReturnType<ChunkingContext['getModuleInfo']>>) => boolean) => {
    const seen = new Set<string>();
    const queue = [start];
    while (queue.length > 0) {
      const next = queue.pop()!;
      if (seen.has(next)) continue;
      seen.add(next);
      const info = context.getModuleInfo(next);
      if (!info) continue;
      if (found(info)) return true;
      queue.push(...info.importers);
    }
    return false;
  };
  const info = context.getModuleInfo(id);
  if (!info || info.isEntry) return null;
  const withEntry = upward(id, (m) => m.isEntry);
  const withOnDemand = upward(id, (m) => m.dynamicImporters.length > 0);
  return withEntry && withOnDemand ? 'worker-shared' : null;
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
  worker: {
    format: 'es',
    rolldownOptions: { output: { codeSplitting: { groups: [{ name: sharedWithOnDemandChunks, debugName: 'worker-shared' }] } } },
  },
  test: {
    include: ['{app,platform,diff_engine,structured,media,workspace,scripts}/**/*.test.{ts,tsx}'],
    // Several suites run whole comparisons at their limits; on a busy machine they take longer
    // than the default five seconds without being wrong.
    testTimeout: 30_000,
    setupFiles: ['./scripts/testSetup.ts'],
    environment: 'node',
  },
});
