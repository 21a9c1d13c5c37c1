// Runs the precision golden fixtures in the browser; the e2e test compares them with the expected files.
import { computeGolden, GOLDEN_PRECISIONS, type GoldenInput } from '../diff_engine/precision/goldenCases';

declare global {
  interface Window {
    precisionGolden?: { results: Record<string, Record<string, unknown>>; errors: string[] };
  }
}

const inputs = import.meta.glob<GoldenInput>('../diff_engine/precision/fixtures/*/input.json', { eager: true, import: 'default' });
const results: Record<string, Record<string, unknown>> = {};
const errors: string[] = [];
for (const [path, input] of Object.entries(inputs)) {
  const name = path.split('/').at(-2)!;
  results[name] = {};
  for (const precision of GOLDEN_PRECISIONS) {
    try {
      results[name][precision] = JSON.parse(JSON.stringify(computeGolden(input, precision)));
    } catch (error) {
      errors.push(`${name}/${precision}: ${String(error)}`);
    }
  }
}
window.precisionGolden = { results, errors };
document.getElementById('status')!.textContent = errors.length === 0 ? '完了' : 'エラーがあります';
document.documentElement.dataset.ready = 'true';
