// Benchmark of smart profile runs: bundles the scenarios and runs each in a fresh node process.
// Run from ui/: node diff_engine/precision/bench/runBenchmark.mjs
import { execFileSync } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const here = dirname(fileURLToPath(import.meta.url));
const uiRoot = resolve(here, '..', '..', '..');
// Inside node_modules so the bundle resolves the package's own dependencies.
const outDir = join(uiRoot, 'node_modules', '.cache', 'velmaris-precision-bench');

await build({
  configFile: false,
  logLevel: 'warn',
  publicDir: false,
  root: uiRoot,
  build: {
    ssr: join(here, 'smartProfileRunScenarios.ts'),
    outDir,
    emptyOutDir: true,
    target: 'node20',
    rollupOptions: { output: { entryFileNames: 'scenarios.mjs' } },
  },
});

const bundle = join(outDir, 'scenarios.mjs');
const { SCENARIOS } = await import(bundle);
const results = [];
for (const name of Object.keys(SCENARIOS)) {
  const out = execFileSync(process.execPath, ['--expose-gc', '--max-old-space-size=4096', bundle, name], { encoding: 'utf8' });
  const result = JSON.parse(out.trim().split('\n').at(-1));
  results.push(result);
  console.log(`${result.scenario}: ${result.ms} ms, peak RSS ${result.peakRssMiB} MiB, ${result.rows} rows, ${result.outcome}`);
}
console.log(JSON.stringify(results, null, 2));
