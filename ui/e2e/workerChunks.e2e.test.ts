// The built bundle's workers: no chunk imports a worker's entry. WebKit does not find a worker's
// own script in its module map, so a chunk importing it evaluates the whole worker a second time
// (a second message loop in the same worker); the build gives shared modules a chunk of their own.
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const ASSETS = resolve(__dirname, '..', 'dist', 'assets');

/** "{chunk} → {worker entry}" for every import of a worker entry by another chunk. */
function importsOfWorkerEntries(files: Record<string, string>): string[] {
  const entries = Object.keys(files).filter((name) => /Worker-[\w-]+\.js$/.test(name));
  const found: string[] = [];
  for (const [name, code] of Object.entries(files)) {
    for (const entry of entries) {
      if (entry === name) continue;
      if (code.includes(`"./${entry}"`) || code.includes(`'./${entry}'`)) found.push(`${name} → ${entry}`);
    }
  }
  return found;
}

describe('the worker chunks of the build', () => {
  it('finds an import of a worker entry where there is one', () => {
    expect(
      importsOfWorkerEntries({
        'textDiffWorker-A1.js': 'export{a as t}',
        'normalize-B2.js': 'import{t as i}from"./textDiffWorker-A1.js";',
        'shared-C3.js': 'export{}',
      }),
    ).toEqual(['normalize-B2.js → textDiffWorker-A1.js']);
  });

  it('has no chunk that imports a worker entry', () => {
    const files = Object.fromEntries(
      readdirSync(ASSETS)
        .filter((name) => name.endsWith('.js'))
        .map((name) => [name, readFileSync(join(ASSETS, name), 'utf8')]),
    );
    expect(Object.keys(files).some((name) => name.startsWith('textDiffWorker-'))).toBe(true);
    expect(importsOfWorkerEntries(files)).toEqual([]);
  });
});
