// Benchmark of the workbook reader, run only with VELMARIS_BENCH=1:
//   cd ui && VELMARIS_BENCH=1 npx vitest run structured/spreadsheet/bench/reader
// Reads the drop-to-grid pair (two workbooks just under the 5 MiB limit) with the fast reader
// and with the workbook library in one run, in alternation, and checks that both give the same
// record text for each.
import { describe, expect, it } from 'vitest';
import { workbookRecordText, workbookRecordTextOf } from '../xlsxParse';
import { workbookPair } from './dropToGrid';

const RUNS = 5;

function median(times: number[]): number {
  return [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];
}

describe.skipIf(!process.env.VELMARIS_BENCH)('workbook reader benchmark', () => {
  it(
    'reads the drop-to-grid pair with the fast reader and with the library',
    async () => {
      const { left, right, rows } = workbookPair();
      const fast: number[] = [];
      const library: number[] = [];
      for (let run = 0; run < RUNS; run++) {
        for (const file of [left, right]) {
          const bytes = new Uint8Array(file);
          let started = performance.now();
          const quick = await workbookRecordTextOf(bytes);
          fast.push(performance.now() - started);
          started = performance.now();
          const full = workbookRecordText(bytes);
          library.push(performance.now() - started);
          expect(quick).toBe(full);
        }
      }
      const f = median(fast);
      const l = median(library);
      console.log(
        `reader of a ${(left.length / 1048576).toFixed(2)} MiB workbook, ${rows.toLocaleString('en-US')} rows × 20 (median of ${fast.length}): fast ${f.toFixed(0)} ms, library ${l.toFixed(0)} ms, ratio ${(f / l).toFixed(2)}`,
      );
    },
    600_000,
  );
});
