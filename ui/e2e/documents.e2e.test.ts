// PDF and Word pairs in the browser: compared by their text (PDFs page by page), PDFs also as pages.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeDocx, makePdf, makeRichDocx } from '../structured/document/testDocuments';
import { openWebBuild, type WebBuildSession } from './harness';

describe('PDF comparison in the browser', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild();
    await session.page.waitForSelector('html[data-velmaris-ready="true"]');
  });
  afterAll(async () => {
    await session?.close();
  });

  it('shows a change on page 3 under its header, then the pages side by side', async () => {
    const { page, errors } = session;
    const left = makePdf(['Opening words', 'Middle part', 'Closing words here']);
    const right = makePdf(['Opening words', 'Middle part', 'Closing lines here', 'An extra page']);
    await page.getByTestId('file-input-left').setInputFiles([
      { name: 'old.pdf', mimeType: 'application/pdf', buffer: Buffer.from(left) },
      { name: 'new.pdf', mimeType: 'application/pdf', buffer: Buffer.from(right) },
    ]);
    await page.getByRole('button', { name: '比較する', exact: true }).click();
    await page.locator('.ws-results .dv-row').first().waitFor();
    const rows = await page.locator('.ws-results .dv-row').allTextContents();
    const header3 = rows.findIndex((text) => text.includes('━━━ Page 3 ━━━'));
    const changed = rows.findIndex((text) => text.includes('Closing lines here'));
    expect(header3).toBeGreaterThanOrEqual(0);
    expect(changed).toBe(header3 + 1);

    await page.getByRole('radio', { name: 'ビジュアル' }).click();
    await page.getByText('ページ数が異なります（左 3 / 右 4）。 片側にしか無いページは「このページはありません」と表示されます。').waitFor();
    // Page 1 is the same on both sides; page 3 differs, and the image comparison counts it.
    await page.getByText('変更 0 ピクセル (0.00%)').waitFor();
    expect(await page.getByText('1 / 4 ページ').isVisible()).toBe(true);
    for (let i = 0; i < 2; i++) await page.getByRole('button', { name: '次のページ' }).click();
    await page.getByText('3 / 4 ページ').waitFor();
    await page.locator('.img-count', { hasText: /^変更 [1-9][\d,]* ピクセル/ }).waitFor();
    await page.getByRole('button', { name: '次のページ' }).click();
    await page.getByText('左の PDF に 4 ページ目はありません（全 3 ページ）。').waitFor();
    await page.getByRole('img', { name: 'new.pdf (p.4)' }).waitFor();
    expect(await page.getByRole('button', { name: '次のページ' }).isDisabled()).toBe(true);
    expect(errors.filter((e) => !e.includes('Warning'))).toEqual([]);
  });
});

describe('Word comparison in the browser', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild();
    await session.page.waitForSelector('html[data-velmaris-ready="true"]');
  });
  afterAll(async () => {
    await session?.close();
  });

  it('compares two Word files by their paragraphs, each read in its own worker', async () => {
    const { page, errors } = session;
    const paragraphs = ['第一段落', '第二段落', '第三段落'];
    await page.getByTestId('file-input-left').setInputFiles([
      { name: 'old.docx', mimeType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', buffer: Buffer.from(await makeDocx(paragraphs)) },
      { name: 'new.docx', mimeType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', buffer: Buffer.from(await makeDocx(['第一段落', '第二段落（改）', '第三段落'])) },
    ]);
    await page.getByRole('button', { name: '比較する', exact: true }).click();
    await page.locator('.ws-results .dv-row', { hasText: '第二段落（改）' }).waitFor();
    expect(await page.locator('.ws-results .dv-summary').textContent()).toContain('変更 1 行');
    expect(errors.filter((e) => !e.includes('Warning'))).toEqual([]);
  });

  it('reads tables, notes and text boxes as mammoth does: against a file mammoth reads whole, only the edited paragraph differs', async () => {
    const { page, errors } = session;
    await page.evaluate(() => [...document.querySelectorAll('button')].find((b) => b.textContent === '入力へ戻る' || b.textContent === '編集に戻る')?.click());
    await page.getByRole('button', { name: '比較をクリア' }).click();
    // A symbol character is beyond the quick reading, so the right side goes through mammoth alone.
    const left = (await makeRichDocx()).bytes;
    const right = (await makeRichDocx((xml) => xml.replace('<w:t>commented</w:t>', '<w:t>commented</w:t><w:sym w:font="Wingdings" w:char="F04A"/>'))).bytes;
    await page.getByTestId('file-input-left').setInputFiles([
      { name: 'quick.docx', mimeType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', buffer: Buffer.from(left) },
      { name: 'whole.docx', mimeType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', buffer: Buffer.from(right) },
    ]);
    await page.getByRole('button', { name: '比較する', exact: true }).click();
    await page.locator('.ws-results .dv-row', { hasText: 'commented☺' }).waitFor();
    expect(await page.locator('.ws-results .dv-summary').textContent()).toMatch(/追加 0 行.*削除 0 行.*変更 1 行/);
    expect(errors.filter((e) => !e.includes('Warning'))).toEqual([]);
  });
});
