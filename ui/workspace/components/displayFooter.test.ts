import { describe, expect, it } from 'vitest';
import { languageOf, lineCount, lineCountText, pairLanguage } from './displayFooter';

describe('display footer', () => {
  it.each([
    ['a.ts', 'TypeScript'],
    ['Main.JAVA', 'Java'],
    ['notes', 'テキスト'],
    ['archive.tar.gz', 'テキスト'],
    ['trailing.', 'テキスト'],
    ['  config.yml ', 'YAML'],
  ])('%s is %s', (name, language) => {
    expect(languageOf(name)).toBe(language);
  });

  it('names both languages only when they differ', () => {
    expect(pairLanguage('a.ts', 'b.ts')).toBe('TypeScript');
    expect(pairLanguage('a.js', 'b.ts')).toBe('JavaScript ↔ TypeScript');
  });

  it.each([
    ['empty', '', 0],
    ['one line without terminator', 'a', 1],
    ['one terminated line', 'a\n', 1],
    ['CRLF and a lone CR each end a line', 'a\r\nb\rc', 3],
    ['an empty line between', 'a\n\nb\n', 3],
  ])('%s', (_why, text, lines) => {
    expect(lineCount(text)).toBe(lines);
  });

  it('says the count once when both sides agree', () => {
    expect(lineCountText(1200, 1200)).toBe('1,200 行');
    expect(lineCountText(3, 4)).toBe('3 行 ↔ 4 行');
  });
});
