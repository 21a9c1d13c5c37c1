// PDF and Word pairs in the real program (WebKitGTK): text extraction in pdf.js's and the Word
// reader's workers under the program's content-security policy, the change under its page
// header, and the pages drawn.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeDocx, makePdf, makeRichDocx } from '../structured/document/testDocuments';
import { launchDesktop, policyViolations, recordPolicyViolations, type DesktopSession } from './harness';

/** Both Word files picked at once on the left input, 比較する, and the summary once a row shows `rowText`. */
async function compareWordPair(
  session: DesktopSession,
  left: { name: string; base64: string },
  right: { name: string; base64: string },
  rowText: string,
): Promise<string> {
  await session.execute(
    `const [l, r] = arguments;
     const file = (f) => new File([Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))], f.name);
     const input = document.querySelector('[data-testid="file-input-left"]');
     const transfer = new DataTransfer();
     transfer.items.add(file(l));
     transfer.items.add(file(r));
     input.files = transfer.files;
     input.dispatchEvent(new Event('change', { bubbles: true }));`,
    [left, right],
  );
  await session.waitFor(`return [...document.querySelectorAll('button')].some((b) => b.textContent === '比較する' && !b.disabled)`, 30_000);
  await session.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent === '比較する').click()`);
  return session.waitFor<string>(
    `return [...document.querySelectorAll('.ws-results .dv-row')].some((r) => r.textContent.includes(${JSON.stringify(rowText)})) ? document.querySelector('.ws-results .dv-summary').textContent : null`,
    30_000,
  );
}

describe('PDF comparison in the desktop program', () => {
  let session: DesktopSession;
  beforeAll(async () => {
    session = await launchDesktop();
    await recordPolicyViolations(session);
  }, 60_000);
  afterAll(async () => {
    await session?.close();
  });

  it('extracts both PDFs, shows the page-3 change under its header and draws the pages, with no policy violation', async () => {
    const left = Buffer.from(makePdf(['Opening words', 'Middle part', 'Closing words here'])).toString('base64');
    const right = Buffer.from(makePdf(['Opening words', 'Middle part', 'Closing lines here', 'An extra page'])).toString('base64');
    await session.execute(
      `const [l, r] = arguments;
       const file = (name, b64) => new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name, { type: 'application/pdf' });
       const input = document.querySelector('[data-testid="file-input-left"]');
       const transfer = new DataTransfer();
       transfer.items.add(file('old.pdf', l));
       transfer.items.add(file('new.pdf', r));
       input.files = transfer.files;
       input.dispatchEvent(new Event('change', { bubbles: true }));`,
      [left, right],
    );
    await session.waitFor(`return [...document.querySelectorAll('button')].some((b) => b.textContent === '比較する' && !b.disabled)`, 30_000);
    await session.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent === '比較する').click()`);
    const rows = await session.waitFor<string[]>(
      `const rows = [...document.querySelectorAll('.ws-results .dv-row')].map((r) => r.textContent);
       return rows.some((t) => t.includes('Closing lines here')) ? rows : null;`,
      30_000,
    );
    const header3 = rows.findIndex((t) => t.includes('━━━ Page 3 ━━━'));
    expect(header3).toBeGreaterThanOrEqual(0);
    expect(rows.findIndex((t) => t.includes('Closing lines here'))).toBe(header3 + 1);

    await session.execute(`[...document.querySelectorAll('[role="radio"]')].find((b) => b.textContent === 'ビジュアル').click()`);
    await session.waitFor(`return document.body.textContent.includes('ページ数が異なります（左 3 / 右 4）')`, 30_000);
    // Pages drawn by pdf.js, decoded and compared in the image worker: page 1 is the same,
    // page 3 differs; 612 × 792 points are drawn at twice their size.
    const same = await session.waitFor<string>(`return document.querySelector('.img-summary')?.textContent.match(/左 \\d+×\\d+/)?.[0] ?? null`, 30_000);
    expect(same).toBe('左 1224×1584');
    expect(await session.waitFor(`return document.querySelector('.img-count')?.textContent ?? null`, 30_000)).toBe('変更 0 ピクセル (0.00%)');
    for (let i = 0; i < 2; i++) await session.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent === '次のページ').click()`);
    const changed = await session.waitFor<string>(
      `const t = document.querySelector('.img-count')?.textContent ?? '';
       return document.body.textContent.includes('3 / 4 ページ') && /^変更 [1-9]/.test(t) ? t : null;`,
      30_000,
    );
    expect(changed).toMatch(/ピクセル/);
    expect(await policyViolations(session)).toEqual([]);
  }, 90_000);
  it('reads two Word files in their workers and shows the changed paragraph, with no policy violation', async () => {
    const session = await launchDesktop();
    try {
      await recordPolicyViolations(session);
      const left = Buffer.from(await makeDocx(['第一段落', '第二段落', '第三段落'])).toString('base64');
      const right = Buffer.from(await makeDocx(['第一段落', '第二段落（改）', '第三段落'])).toString('base64');
      const summary = await compareWordPair(session, { name: 'old.docx', base64: left }, { name: 'new.docx', base64: right }, '第二段落（改）');
      expect(summary).toContain('変更 1 行');
      expect(await policyViolations(session)).toEqual([]);
    } finally {
      await session.close();
    }
  }, 90_000);

  it('reads a Word file with tables, notes and text boxes as mammoth does: against one that mammoth reads whole, only the edited paragraph differs', async () => {
    const session = await launchDesktop();
    try {
      await recordPolicyViolations(session);
      // A symbol character is beyond the quick reading, so the right side goes through mammoth alone.
      const left = Buffer.from((await makeRichDocx()).bytes).toString('base64');
      const right = Buffer.from((await makeRichDocx((xml) => xml.replace('<w:t>commented</w:t>', '<w:t>commented</w:t><w:sym w:font="Wingdings" w:char="F04A"/>'))).bytes).toString('base64');
      const summary = await compareWordPair(session, { name: 'quick.docx', base64: left }, { name: 'whole.docx', base64: right }, 'commented☺');
      expect(summary).toMatch(/追加 0 行.*削除 0 行.*変更 1 行/);
      expect(await policyViolations(session)).toEqual([]);
    } finally {
      await session.close();
    }
  }, 90_000);
});
