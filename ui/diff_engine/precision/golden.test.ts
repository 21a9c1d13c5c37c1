// Golden results per fixture: written when missing (or with UPDATE_GOLDEN=1), compared otherwise.
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { computeGolden, GOLDEN_PRECISIONS, type GoldenInput } from './goldenCases';

const FIXTURES = join(import.meta.dirname, 'fixtures');
const update = process.env.UPDATE_GOLDEN === '1';
const cases = readdirSync(FIXTURES, { withFileTypes: true })
  .filter((d) => d.isDirectory())
  .map((d) => d.name)
  .sort();

describe.each(cases)('golden fixture %s', (name) => {
  const input = JSON.parse(readFileSync(join(FIXTURES, name, 'input.json'), 'utf8')) as GoldenInput;
  it.each(GOLDEN_PRECISIONS)('%s', (precision) => {
    const actual = JSON.parse(JSON.stringify(computeGolden(input, precision)));
    const file = join(FIXTURES, name, `expected.${precision}.json`);
    if (update || !existsSync(file)) {
      writeFileSync(file, `${JSON.stringify(actual, null, 2)}\n`);
      return;
    }
    expect(actual).toEqual(JSON.parse(readFileSync(file, 'utf8')));
  });

  it('rows rebuild both texts line by line', () => {
    for (const precision of GOLDEN_PRECISIONS) {
      const { rows } = computeGolden(input, precision) as { rows: { lines: Array<{ leftContent: string | null; rightContent: string | null }> } };
      const side = (key: 'leftContent' | 'rightContent') => rows.lines.map((l) => l[key]).filter((c) => c !== null);
      expect(side('leftContent')).toEqual(input.left.split(/\r\n|\r|\n/).slice(0, input.left.match(/(\r\n|\r|\n)$/) ? -1 : undefined));
      expect(side('rightContent')).toEqual(input.right.split(/\r\n|\r|\n/).slice(0, input.right.match(/(\r\n|\r|\n)$/) ? -1 : undefined));
    }
  });
});
