// Building the link of a 500 KB pair (two 250 KB sides of source text) with the compression
// streams, against Node's own zlib deflate of the same bytes as a floor.
import { deflateRawSync } from 'node:zlib';
import { bench, describe } from 'vitest';
import { pageShareCodec } from '../shareCodec';
import { buildShareLink, type SharePayload } from '../shareLink';

function source(bytes: number, seed: number): string {
  const lines: string[] = [];
  let size = 0;
  let state = seed;
  while (size < bytes) {
    state = (state * 1103515245 + 12345) >>> 0;
    const line = `  const value${state % 997} = compute(${state % 89}, "項目${state % 31}");`;
    lines.push(line);
    size += line.length + 1;
  }
  return `${lines.join('\n')}\n`;
}

const payload: SharePayload = { leftFilename: 'a.ts', rightFilename: 'b.ts', leftContent: source(250_000, 1), rightContent: source(250_000, 2) };
const codec = pageShareCodec();

describe('share link of a 500 KB pair (goal 60 ms)', () => {
  bench('velmaris buildShareLink', async () => {
    await buildShareLink('https://velmaris.torvanell.jp/app/', payload, codec);
  });
  bench('zlib deflateRawSync (floor)', () => {
    deflateRawSync(JSON.stringify(payload));
  });
});
