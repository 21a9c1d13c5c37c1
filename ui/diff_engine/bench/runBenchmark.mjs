// Benchmark of the default line diff against diff-sequences: bundles the cases and runs each in a
// fresh node process. Run from ui/: node diff_engine/bench/runBenchmark.mjs [case-name-substring]
import { execFileSync } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const here = dirname(fileURLToPath(import.meta.url));
const uiRoot = resolve(here, '..', '..');
// Inside node_modules so the bundle resolves the package's own dependencies.
const outDir = join(uiRoot, 'node_modules', '.cache', 'velmaris-line-diff-bench');
const entries = { peers: join(here, 'lineDiffPeers.ts'), oracle: join(here, 'arrayDiffOracle.ts') };

await build({
  configFile: false,
  logLevel: 'warn',
  publicDir: false,
  root: uiRoot,
  build: { ssr: true, outDir, emptyOutDir: true, target: 'node20', rollupOptions: { input: entries, output: { entryFileNames: '[name].mjs' } } },
});

const filter = process.argv[2] ?? '';
const peers = join(outDir, 'peers.mjs');
const { CASE_NAMES } = await import(peers);
for (const name of CASE_NAMES.filter((n) => n.includes(filter))) {
  process.stdout.write(execFileSync(process.execPath, ['--max-old-space-size=6144', peers, name], { encoding: 'utf8' }));
}
if (filter === '') process.stdout.write(execFileSync(process.execPath, [join(outDir, 'oracle.mjs'), 'run'], { encoding: 'utf8' }));
