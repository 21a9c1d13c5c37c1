import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import mammoth from 'mammoth';
import { describe, expect, it } from 'vitest';
import { pageTextOf, PAGES_IN_FLIGHT, type OpenPdf } from './pdfText';
import { extractRichFile, isRichFile, richFileKindOf, UNSUPPORTED_FORMAT_MESSAGE, type ExtractorLibraries } from './richFileExtractor';
import { RichFileParseError } from './richFileErrors';
import { decodeWithDetection } from '../../workspace/intake/encoding';
import { makeDocx, makePdf } from './testDocuments';

const libraries: ExtractorLibraries = {
  openPdf: async () => (bytes) => pdfjs.getDocument({ data: bytes, isEvalSupported: false, useWasm: false, verbosity: 0 }),
  extractWordText: async (bytes) => (await mammoth.extractRawText({ buffer: Buffer.from(bytes) })).value,
  readWorkbookText: async () => 'sheet records',
  decodeText: (bytes) => decodeWithDetection(bytes).text,
};

function file(name: string, bytes: Uint8Array | string) {
  const data = typeof bytes === 'string' ? new TextEncoder().encode(bytes) : bytes;
  return { name, arrayBuffer: async () => data.slice().buffer as ArrayBuffer };
}

async function failure(promise: Promise<unknown>): Promise<[string, string]> {
  try {
    await promise;
  } catch (error) {
    return [(error as RichFileParseError).code, (error as Error).message];
  }
  throw new Error('expected a failure');
}

describe('rich file kinds', () => {
  it.each([
    ['a.pdf', 'pdf'],
    ['A.PDF', 'pdf'],
    ['b.docx', 'docx'],
    ['report.doc', null],
    ['c.xlsx', 'spreadsheet'],
    ['c.xls', 'spreadsheet'],
    ['d.csv', 'csv'],
    ['d.tsv', 'csv'],
    ['notes.txt', null],
    ['pdf', null],
  ])('%s is %s', (name, kind) => {
    expect(richFileKindOf(name)).toBe(kind);
    expect(isRichFile(name)).toBe(kind !== null);
  });
});

describe('page text', () => {
  it.each([
    ['items joined by spaces', [{ str: 'a' }, { str: 'b' }], 'a b'],
    ['a whitespace run ending in a break becomes the break', [{ str: 'a  ' }, { str: '\n' }, { str: 'b' }], 'a\n b'],
    ['items without a string count as empty', [{ str: 'a' }, { type: 'beginMarkedContent' }, { str: 'b' }], 'a  b'],
    ['trimmed', [{ str: '  x ' }], 'x'],
    ['an item that ends a line ends with a break', [{ str: 'a', hasEOL: true }, { str: '', hasEOL: true }, { str: 'b' }], 'a\nb'],
  ])('%s', (_why, items, text) => {
    expect(pageTextOf(items)).toBe(text);
  });
});

describe('PDF text', () => {
  it('puts every page under its header, pages apart by an empty line, with progress', async () => {
    const progress: [number, string][] = [];
    const text = await extractRichFile(file('a.pdf', makePdf(['First page', 'Second\nlines', 'Third'])), libraries, (f, m) => progress.push([f, m]));
    expect(JSON.stringify(text)).toBe(JSON.stringify('━━━ Page 1 ━━━\nFirst page\n\n━━━ Page 2 ━━━\nSecond\nlines\n\n━━━ Page 3 ━━━\nThird'));
    expect(progress).toEqual([
      [0, 'PDF を開いています…'],
      [1 / 3, '1 / 3 ページ'],
      [2 / 3, '2 / 3 ページ'],
      [1, '3 / 3 ページ'],
    ]);
  });

  it.each([
    ['a page without a text layer fails the whole document', makePdf(['One', '', 'Three']), 'PDF_TEXT_LAYER_MISSING', 'PDFの2ページ目に抽出可能なテキスト層がありません。OCRが必要なため文書全体は未検査です。'],
    ['every empty page is named', makePdf(['', 'Two', '']), 'PDF_TEXT_LAYER_MISSING', 'PDFの1, 3ページ目に抽出可能なテキスト層がありません。OCRが必要なため文書全体は未検査です。'],
    ['bytes that are no PDF', new TextEncoder().encode('not a pdf at all'), 'PDF_DECODE_FAILED', 'PDFをデコードできなかったため未検査です。ファイルが破損している可能性があります。'],
  ])('%s', async (_why, bytes, code, message) => {
    expect(await failure(extractRichFile(file('a.pdf', bytes), libraries))).toEqual([code, message]);
  });

  it('refuses a password-protected PDF without asking for the password', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'velmaris-pdf-'));
    writeFileSync(join(dir, 'plain.pdf'), makePdf(['secret']));
    execFileSync('qpdf', ['--encrypt', 'user', 'owner', '256', '--', join(dir, 'plain.pdf'), join(dir, 'locked.pdf')]);
    const locked = new Uint8Array(readFileSync(join(dir, 'locked.pdf')));
    expect(await failure(extractRichFile(file('locked.pdf', locked), libraries))).toEqual(['PDF_PASSWORD_REQUIRED', '暗号化PDFはパスワード入力に未対応のため未検査です。']);
  });

  it('ends as cancelled, not as a PDF error, when aborted', async () => {
    const controller = new AbortController();
    const extraction = extractRichFile(file('a.pdf', makePdf(['a', 'b'])), libraries, () => controller.abort(), controller.signal);
    await expect(extraction).rejects.toMatchObject({ name: 'AbortError' });
  });
});

describe('PDF pages read ahead', () => {
  /** A document whose pages answer later the earlier they are (so out of order); `broken` fails. */
  function slowPdf(count: number, broken: number | null) {
    const seen = { open: 0, most: 0, cleaned: 0 };
    const open: OpenPdf = () => {
      const document = {
        numPages: count,
        getPage: async (n: number) => {
          seen.open++;
          seen.most = Math.max(seen.most, seen.open);
          return {
            getTextContent: () =>
              new Promise<{ items: unknown[] }>((done, fail) =>
                setTimeout(() => (n === broken ? fail(new Error('bad page')) : done({ items: [{ str: `text ${n}` }] })), (count - n) % 7),
              ),
            cleanup: () => {
              seen.open--;
              seen.cleaned++;
            },
          };
        },
        destroy: async () => undefined,
      };
      return { promise: Promise.resolve(document), destroy: async () => undefined };
    };
    return { seen, libraries: { ...libraries, openPdf: async () => open } };
  }

  it('keeps page order, asks several pages at once within the limit and releases each', async () => {
    const { seen, libraries: slow } = slowPdf(40, null);
    const text = await extractRichFile(file('a.pdf', 'x'), slow);
    expect(text.split('\n\n')).toEqual(Array.from({ length: 40 }, (_, i) => `━━━ Page ${i + 1} ━━━\ntext ${i + 1}`));
    expect(seen.most).toBeGreaterThan(1);
    expect(seen.most).toBeLessThanOrEqual(PAGES_IN_FLIGHT);
    expect(seen.cleaned).toBe(40);
  });

  it('names the first failing page even when later pages were already read', async () => {
    const { libraries: slow } = slowPdf(40, 30);
    expect(await failure(extractRichFile(file('a.pdf', 'x'), slow))).toEqual(['PDF_PAGE_DECODE_FAILED', 'PDFの30ページ目を解析できなかったため文書全体は未検査です。']);
  });
});

describe('other rich files', () => {
  it('takes the raw text of a Word document, tabs kept', async () => {
    const text = await extractRichFile(file('a.docx', await makeDocx(['第一段落', 'a\tb'])), libraries);
    expect(text).toBe('第一段落\n\na\tb\n\n');
  });

  it('passes a broken Word file on with the library message', async () => {
    const [code, message] = await failure(extractRichFile(file('a.docx', 'PK not really'), libraries));
    expect(code).toBe('WORD_DECODE_FAILED');
    expect(message).not.toBe('');
  });

  it('decodes CSV in Shift_JIS like any text file', async () => {
    const sjis = new Uint8Array([0x96, 0xbc, 0x91, 0x4f, 0x2c, 0x92, 0x6c, 0x0a, 0x8d, 0xb2, 0x93, 0xa1, 0x2c, 0x31, 0x0a]);
    expect(await extractRichFile(file('a.csv', sjis), libraries)).toBe('名前,値\n佐藤,1\n');
  });

  it('hands workbooks to the spreadsheet reader and refuses other files', async () => {
    expect(await extractRichFile(file('a.xlsx', 'x'), libraries)).toBe('sheet records');
    expect(await failure(extractRichFile(file('a.doc', 'x'), libraries))).toEqual(['UNSUPPORTED', UNSUPPORTED_FORMAT_MESSAGE]);
  });
});
