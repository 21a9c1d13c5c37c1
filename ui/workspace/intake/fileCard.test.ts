import { describe, expect, it } from 'vitest';
import type { InputRecord } from '../model/workspaceRecord';
import { countLines, editingNeedsConfirmation, FILE_CARD_MIN_BYTES, showsFileCard, TEXT_AREA_COMFORT_BYTES } from './fileCard';

const read = (name: string, sizeBytes: number, over: Partial<InputRecord> = {}): InputRecord => ({
  content: 'a\n',
  filename: name,
  sourceMetadata: { name, sizeBytes, modifiedAt: null, picker: 'web' },
  ...over,
});

describe('file card', () => {
  it.each<[string, InputRecord, boolean]>([
    ['a text file just above 1 MiB', read('big.txt', FILE_CARD_MIN_BYTES + 1), true],
    ['a text file of exactly 1 MiB stays in the text area', read('edge.txt', FILE_CARD_MIN_BYTES), false],
    ['a large file the user opened in the editor', read('big.txt', 9_000_000, { editorOpened: true }), false],
    ['pasted text, however long, has no file to stand for', { content: 'x'.repeat(2_000_000), filename: '' }, false],
    ['a restored or typed-over side has no file size', { content: 'x'.repeat(2_000_000), filename: 'big.txt', edited: true }, false],
    ['a native source is not text of the page', read('big.log', 9_000_000, { content: '', nativeSource: { sourceId: 's', filename: 'big.log', size: 9_000_000, modifiedMs: null } }), false],
    ['an image is not text', read('photo.png', 3_000_000, { content: 'data:image/png;base64,AAAA' }), false],
  ])('%s', (_reason, input, card) => {
    expect(showsFileCard(input)).toBe(card);
  });

  it('asks before loading only above the comfort size', () => {
    expect([TEXT_AREA_COMFORT_BYTES, TEXT_AREA_COMFORT_BYTES + 1].map((size) => editingNeedsConfirmation(read('a.txt', size)))).toEqual([false, true]);
  });

  it.each([
    ['', 0],
    ['one', 1],
    ['one\n', 1],
    ['one\ntwo', 2],
    ['a\r\nb\r\n', 2],
    ['a\rb\rc', 3],
    ['\n\n', 2],
    ['a\r\r\nb\r', 3],
    ['\r\n\r', 2],
  ])('counts the lines of %j as the comparison splits them', (text, lines) => {
    expect(countLines(text)).toBe(lines);
  });
});
