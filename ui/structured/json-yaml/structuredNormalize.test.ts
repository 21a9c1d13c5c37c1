import { describe, expect, it } from 'vitest';
import { hasLargeInteger, LARGE_INTEGER_WARNING, normalizeStructured } from './structuredNormalize';

describe('normalizeStructured', () => {
  it.each([
    ['key order disappears', '{"b":1,"a":2}', 'x.json', '{\n  "a": 2,\n  "b": 1\n}\n'],
    ['array-index keys first, ascending, then code-unit order', '{"a":0,"10":1,"2":2}', 'x.json', '{\n  "2": 2,\n  "10": 1,\n  "a": 0\n}\n'],
    ['arrays keep their order, nested objects are sorted', '[{"z":1,"y":[3,1]}]', 'x.JSON', '[\n  {\n    "y": [\n      3,\n      1\n    ],\n    "z": 1\n  }\n]\n'],
    ['a repeated key keeps its last value', '{"a":1,"a":2}', 'x.json', '{\n  "a": 2\n}\n'],
    ['a "__proto__" key stays a key', '{"__proto__":{"x":1},"a":1}', 'x.json', '{\n  "__proto__": {\n    "x": 1\n  },\n  "a": 1\n}\n'],
    ['whitespace-only JSON is the empty text', ' \n\t', 'x.json', ''],
    ['YAML keys in plain code-unit order', '"2": b\n"10": a\nz: c\n', 'x.yaml', "'10': a\n'2': b\nz: c\n"],
    ['YAML merge keys are applied', 'base: &b {x: 1}\nm:\n  <<: *b\n  y: 2\n', 'x.yml', 'base:\n  x: 1\nm:\n  x: 1\n  \'y\': 2\n'],
    ['long YAML strings are not folded', `s: ${'w '.repeat(60)}end\n`, 'x.yaml', `s: ${'w '.repeat(60)}end\n`],
    ['a YAML file of comments only is the empty text', '# nothing here\n', 'x.yaml', ''],
    ['a name that is neither JSON nor YAML is left alone', '{"b":1,"a":2}', 'data.txt', '{"b":1,"a":2}'],
    ['pasted text without a name is left alone', '{"b":1}', '', '{"b":1}'],
  ])('%s', (_reason, content, name, expected) => {
    const side = normalizeStructured(content, name);
    expect(side).toEqual({ normalized: expected, ok: true, error: null, warning: null });
  });

  it.each([
    ['a trailing comma', '{"a":1,}', 'x.json'],
    ['two YAML documents', 'a: 1\n---\nb: 2\n', 'x.yaml'],
    ['a duplicate YAML key', 'a: 1\na: 2\n', 'x.yaml'],
    ['a YAML syntax error', 'a: [1, 2\n', 'x.yaml'],
  ])('%s fails and compares the raw text', (_reason, content, name) => {
    const side = normalizeStructured(content, name);
    expect(side.ok).toBe(false);
    expect(side.normalized).toBe(content);
    expect(side.error).toMatch(/\S/);
  });

  it('gives identical canonical texts for two layouts of one value', () => {
    const left = normalizeStructured('{"b": 1, "a": {"d": [1, 2], "c": null}}', 'l.json');
    const right = normalizeStructured('{\n    "a": {"c": null, "d": [1,2]},\n    "b": 1\n}', 'r.json');
    expect(left.normalized).toBe(right.normalized);
  });

  it('warns of integers beyond 2^53 - 1 in JSON only', () => {
    expect(normalizeStructured('{"n": 12345678901234567890}', 'x.json').warning).toBe(LARGE_INTEGER_WARNING);
    expect(normalizeStructured('n: 12345678901234567890\n', 'x.yaml').warning).toBeNull();
  });
});

describe('hasLargeInteger', () => {
  it.each([
    ['a 20-digit integer', '[12345678901234567890]', true],
    ['a negative one, by magnitude', '[-12345678901234567890]', true],
    ['exactly 2^53 - 1', '[9007199254740991]', false],
    ['2^53', '[9007199254740992]', true],
    ['a fraction', '[12345678901234567890.5]', false],
    ['an exponent', '[1e400, 12345678901234567890E1]', false],
    ['inside a string', '["12345678901234567890"]', false],
    ['after an escaped quote inside a string', '["a\\"12345678901234567890"]', false],
    ['leading zeros keep the value small', '[0000000000000000001]', false],
  ])('%s', (_reason, text, expected) => {
    expect(hasLargeInteger(text)).toBe(expected);
  });
});
