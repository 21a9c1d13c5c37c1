import { describe, expect, it } from 'vitest';
import { formatPath, linePaths, structuredRowTitles } from './structuredPaths';
import { normalizeStructured, structuredKindOf } from './structuredNormalize';

/** Each canonical line beside its path, as the tooltip would name it. */
function annotated(content: string, name: string): string[] {
  const { normalized, ok } = normalizeStructured(content, name);
  expect(ok).toBe(true);
  const paths = linePaths(normalized, name.endsWith('.json') ? 'json' : 'yaml');
  return normalized.replace(/\n$/, '').split('\n').map((line, i) => `${paths[i]}  ${line.trim()}`);
}

function valueAt(root: unknown, path: string): unknown {
  const segments = [...path.matchAll(/\.([A-Za-z_$][\w$]*)|\[(\d+)\]|\[("(?:[^"\\]|\\.)*")\]/g)].map((m) => m[1] ?? (m[2] !== undefined ? Number(m[2]) : JSON.parse(m[3])));
  return segments.reduce<unknown>((value, key) => (value as Record<string | number, unknown>)[key], root);
}

const SAMPLE = {
  name: 'app',
  dependencies: { react: '^19.0.0', 'left-pad': '1.0.0' },
  scripts: [],
  meta: {},
  items: [{ id: 1, tags: ['a', 'b'] }, [1, [2, 3]], 'x', null],
  'a "quoted" key': { '10': true, '2': false },
  text: 'line one\nline two',
};

describe('formatPath', () => {
  it.each([
    [[], '$'],
    [['dependencies', 'react'], '$.dependencies.react'],
    [['items', 2, 'name'], '$.items[2].name'],
    [['left-pad'], '$["left-pad"]'],
    [['a "b"', 0], '$["a \\"b\\""][0]'],
    [['10'], '$["10"]'],
  ])('%j is %s', (segments, path) => {
    expect(formatPath(segments)).toBe(path);
  });
});

describe('paths of canonical lines', () => {
  it('names every JSON line by its member or item, closers by their container', () => {
    expect(annotated(JSON.stringify({ b: { y: [1, { z: 2 }] }, a: [] }), 'x.json')).toEqual([
      '$  {',
      '$.a  "a": [],',
      '$.b  "b": {',
      '$.b.y  "y": [',
      '$.b.y[0]  1,',
      '$.b.y[1]  {',
      '$.b.y[1].z  "z": 2',
      '$.b.y[1]  }',
      '$.b.y  ]',
      '$.b  }',
      '$  }',
    ]);
  });

  it('names YAML mappings, sequences, items holding mappings and block text', () => {
    expect(annotated('b:\n  y: [1, {z: 2, w: 3}]\na: []\nc: |\n  one\n  two\nd: [[1, 2]]\n', 'x.yaml')).toEqual([
      '$.a  a: []',
      '$.b  b:',
      "$.b.y  'y':",
      '$.b.y[0]  - 1',
      "$.b.y[1].w  - w: 3",
      '$.b.y[1].z  z: 2',
      '$.c  c: |',
      '$.c  one',
      '$.c  two',
      '$.d  d:',
      '$.d[0][0]  - - 1',
      '$.d[0][1]  - 2',
    ]);
  });

  it.each([
    ['JSON', 'x.json'],
    ['YAML', 'x.yaml'],
  ])('every %s line holding a value names where that value is', (_kind, name) => {
    // JSON text is YAML too; the YAML side is written back by the YAML dumper.
    const text = JSON.stringify(SAMPLE);
    const { normalized } = normalizeStructured(text, name);
    const paths = linePaths(normalized, name.endsWith('.json') ? 'json' : 'yaml');
    const lines = normalized.replace(/\n$/, '').split('\n');
    expect(paths).toHaveLength(lines.length);
    for (const [i, line] of lines.entries()) {
      const value = valueAt(SAMPLE, paths[i]);
      expect(value, `${paths[i]} for ${line}`).not.toBeUndefined();
      const scalar = /^\s*(?:"(?:[^"\\]|\\.)*": |- |[^\s:'"-][^:]*: )?(-?\d+|true|false|null|"[^"]*")(,)?$/.exec(line);
      if (scalar && name.endsWith('.json')) expect(JSON.stringify(value), line).toBe(scalar[1]);
    }
  });
});

describe('row titles of a key-order-free comparison', () => {
  /** Rows pairing the two canonical texts line by line, as a diff of equal-length texts would. */
  const compare = (leftText: string, rightText: string, names: [string, string], leftOk = true) => {
    const [left, right] = [normalizeStructured(leftText, names[0]), normalizeStructured(rightText, names[1])].map((side) => side.normalized.replace(/\n$/, '').split('\n'));
    const lines = Array.from({ length: Math.max(left.length, right.length) }, (_, i) => ({
      leftLineNo: i < left.length ? i + 1 : null,
      rightLineNo: i < right.length ? i + 1 : null,
      leftContent: left[i] ?? null,
      rightContent: right[i] ?? null,
    }));
    return { result: { lines, structured: { left: { ok: leftOk }, right: { ok: true } } }, kinds: { left: structuredKindOf(names[0]), right: structuredKindOf(names[1]) } };
  };

  it('names the path of each row, both paths when the sides differ', () => {
    const { result, kinds } = compare('{"dependencies":{"react":"18","vite":"5"},"name":"a"}', '{"name":"a","dependencies":{"vite":"5","react":"19"},"private":true}', ['a.json', 'b.json']);
    const titles = structuredRowTitles(result, kinds)!;
    expect(result.lines.map(titles)).toEqual([
      'パス: $',
      'パス: $.dependencies',
      'パス: $.dependencies.react',
      'パス: $.dependencies.vite',
      'パス: $.dependencies',
      'パス: $.name',
      'パス: 左 $ / 右 $.private',
      'パス: $',
    ]);
  });

  it('gives none for a side compared as raw text, nor for a comparison with key order kept', () => {
    const broken = compare('{"a":1,}', '{"a":2}', ['a.json', 'b.json'], false);
    const titles = structuredRowTitles(broken.result, broken.kinds)!;
    expect(titles({ leftLineNo: 1, rightLineNo: null })).toBeUndefined();
    expect(titles({ leftLineNo: null, rightLineNo: 2 })).toBe('パス: $.a');
    const { structured: _dropped, ...plain } = compare('a: 1\n', 'a: 2\n', ['a.yaml', 'b.yaml']).result;
    expect(structuredRowTitles(plain, { left: 'yaml', right: 'yaml' })).toBeNull();
  });
});
