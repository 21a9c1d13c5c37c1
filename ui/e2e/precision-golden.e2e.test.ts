// The precision golden fixtures computed in Chromium must equal the expected files written under node.
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openWebBuild, type WebBuildSession } from './harness';

const FIXTURES = resolve(__dirname, '..', 'diff_engine', 'precision', 'fixtures');
const cases = readdirSync(FIXTURES, { withFileTypes: true })
  .filter((d) => d.isDirectory())
  .map((d) => d.name)
  .sort();

let session: WebBuildSession;
let computed: { results: Record<string, Record<string, unknown>>; errors: string[] };

beforeAll(async () => {
  session = await openWebBuild('__test/precision-golden.html');
  await session.page.waitForSelector('html[data-ready="true"]');
  computed = (await session.page.evaluate(() => window.precisionGolden))!;
});

afterAll(async () => {
  await session?.close();
});

describe('precision golden fixtures in Chromium', () => {
  it('computes every fixture without errors', () => {
    expect(computed.errors).toEqual([]);
    expect(Object.keys(computed.results).sort()).toEqual(cases);
  });

  it.each(cases.flatMap((name) => ['smart', 'word', 'character'].map((precision) => [name, precision])))('%s %s', (name, precision) => {
    const expected = JSON.parse(readFileSync(join(FIXTURES, name, `expected.${precision}.json`), 'utf8'));
    expect(computed.results[name][precision]).toEqual(expected);
  });
});
