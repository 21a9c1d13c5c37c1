// A 500-page PDF and a 300-page DOCX pair in the desktop program, from 比較する to the first rows,
// against pdftotext and pandoc -t plain on the same files in the same run.
// Run with VELMARIS_BENCH=1 npx vitest run --config vitest.desktop.config.ts desktop/bench/documents
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, it } from 'vitest';
import { makeDocx, makePdf } from '../../structured/document/testDocuments';
import { launchDesktop, type DesktopSession } from '../harness';

const PDF_PAGES = 500;
const DOCX_PARAGRAPHS = 300 * 30;

function peerSeconds(command: string, args: string[]): string {
  const start = Date.now();
  const run = spawnSync(command, args, { stdio: 'ignore' });
  if (run.error) return 'not installed';
  return `${((Date.now() - start) / 1000).toFixed(2)} s`;
}

/**
 * Milliseconds from the files' arrival to the comparison's counts, and the part of it spent reading
 * them. The page clicks 比較する itself the moment it is enabled and notes when the counts appear,
 * so that the driver's polling is not counted.
 */
async function timeToRows(session: DesktopSession, names: [string, string], files: [Uint8Array, Uint8Array], needle: string): Promise<{ total: number; reading: number }> {
  await session.execute(
    `const [names, datas] = arguments;
     const input = document.querySelector('[data-testid="file-input-left"]');
     const transfer = new DataTransfer();
     names.forEach((name, i) => transfer.items.add(new File([Uint8Array.from(atob(datas[i]), (c) => c.charCodeAt(0))], name)));
     window.__timing = {};
     const compareButton = () => [...document.querySelectorAll('button')].find((b) => b.textContent === '比較する' && !b.disabled);
     const observer = new MutationObserver(() => {
       const timing = window.__timing;
       if (timing.reading === undefined) {
         const button = compareButton();
         if (!button) return;
         timing.reading = performance.now() - window.__started;
         button.click();
       }
       // The rows are drawn only where the view is; the counts tell that the whole comparison is done.
       if (document.querySelector('.ws-results .dv-summary .dv-stat')) {
         timing.total = performance.now() - window.__started;
         observer.disconnect();
       }
     });
     observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['disabled'] });
     window.__started = performance.now();
     input.files = transfer.files;
     input.dispatchEvent(new Event('change', { bubbles: true }));`,
    [names, files.map((f) => Buffer.from(f).toString('base64'))],
  );
  const timing = await session.waitFor<{ total: number; reading: number }>(`return window.__timing.total !== undefined ? window.__timing : null`, 120_000);
  const counts = await session.execute<string>(`return document.querySelector('.ws-results .dv-summary').textContent`);
  if (!/追加 0 行.*削除 0 行.*変更 1 行/.test(counts)) throw new Error(`expected one changed line and nothing else (${needle}), got ${counts}`);
  return timing;
}

const seconds = (ms: number) => `${(ms / 1000).toFixed(2)} s`;

describe.skipIf(!process.env.VELMARIS_BENCH)('document benchmark', () => {
  let session: DesktopSession;
  beforeAll(async () => {
    session = await launchDesktop();
  }, 60_000);
  afterAll(async () => {
    await session?.close();
  });

  it('500-page PDF and 300-page DOCX pairs', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'velmaris-doc-bench-'));
    const pages = Array.from({ length: PDF_PAGES }, (_, i) => Array.from({ length: 30 }, (_, l) => `Page ${i + 1} line ${l + 1} of the benchmark document`).join('\n'));
    const changed = pages.slice();
    changed[250] = changed[250].replace('line 5 ', 'line five ');
    const leftPdf = makePdf(pages);
    const rightPdf = makePdf(changed);
    writeFileSync(join(dir, 'a.pdf'), leftPdf);
    const paragraphs = Array.from({ length: DOCX_PARAGRAPHS }, (_, i) => `段落 ${i + 1}: 比較のための文章です。`);
    const leftDocx = await makeDocx(paragraphs);
    const rightDocx = await makeDocx(paragraphs.map((p, i) => (i === 4500 ? `${p}（改）` : p)));
    writeFileSync(join(dir, 'a.docx'), leftDocx);

    const pdfMs = await timeToRows(session, ['a.pdf', 'b.pdf'], [leftPdf, rightPdf], 'line five');
    const pdftotext = peerSeconds('pdftotext', [join(dir, 'a.pdf'), join(dir, 'a.txt')]);
    await session.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent === '入力へ戻る' || b.textContent === '編集に戻る')?.click()`);
    await session.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent === '比較をクリア')?.click()`);
    const docxMs = await timeToRows(session, ['a.docx', 'b.docx'], [leftDocx, rightDocx], '（改）');
    const pandoc = peerSeconds('pandoc', ['-t', 'plain', '-o', join(dir, 'b.txt'), join(dir, 'a.docx')]);
    console.log(
      `documents in the desktop program: PDF ${PDF_PAGES} pages × 2 ${seconds(pdfMs.total)} (reading ${seconds(pdfMs.reading)}; goal 3.5 s; pdftotext on one side ${pdftotext}); ` +
        `DOCX 300 pages × 2 ${seconds(docxMs.total)} (reading ${seconds(docxMs.reading)}; goal 0.6 s; pandoc -t plain on one side ${pandoc})`,
    );
  }, 300_000);
});
