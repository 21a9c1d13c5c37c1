import { resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';

// The build runs from app://localhost inside the desktop shell and from any
// static file server, so every URL is relative.
export default defineConfig({
  base: './',
  plugins: [react()],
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
    include: ['{app,platform,diff_engine,structured,workspace}/**/*.test.{ts,tsx}'],
    environment: 'node',
  },
});
