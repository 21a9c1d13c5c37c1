// Folder comparison in the desktop program: both folders chosen through the shell's folder dialog
// (its test mode answers from a file), the list shown and a pair opened as a file comparison.
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makePdf } from '../structured/document/testDocuments';
import { launchDesktop, type DesktopSession } from './harness';

const work = mkdtempSync(join(tmpdir(), 'velmaris-folder-desktop-'));
const answers = join(work, 'dialog-answers.txt');

function tree(root: string, files: Record<string, string | Uint8Array>) {
  for (const [path, content] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), content);
  }
}

const STATE = `
  const rows = Array.from(document.querySelectorAll('.ws-panel:not([hidden]) .fv-list-pane .fv-row'), (e) => e.getAttribute('data-status') + ':' + e.getAttribute('data-name'));
  const stats = Array.from(document.querySelectorAll('.ws-panel:not([hidden]) .fv-stats span'), (e) => e.textContent);
  const names = Array.from(document.querySelectorAll('.ws-panel:not([hidden]) .fv-selector'), (e) => e.textContent);
  return JSON.stringify({ rows, stats, names });`;

describe('folder comparison on the desktop', () => {
  let session: DesktopSession;
  beforeAll(async () => {
    // The PDFs are read by the document extractor inside WebKit, as the folder reader hands them over.
    tree(join(work, '旧版'), { 'readme.md': '同じ\n', 'src/app.ts': 'const a = 1;\nconst b = 2;\n', 'old.txt': '消えた\n', 'report.pdf': makePdf(['Total 100']) });
    tree(join(work, '新版'), { 'readme.md': '同じ\r\n', 'src/app.ts': 'const a = 1;\nconst b = 3;\n', 'added.txt': '増えた\n', 'report.pdf': makePdf(['Total 120']) });
    writeFileSync(join(work, 'outside.txt'), '外のファイル\n');
    // A link inside the folder is neither followed nor listed.
    symlinkSync(join(work, 'outside.txt'), join(work, '新版', 'link.txt'));
    writeFileSync(answers, join(work, '旧版') + '\n');
    session = await launchDesktop({ dialogAnswersFile: answers });
  });
  afterAll(async () => {
    await session?.close();
    rmSync(work, { recursive: true, force: true });
  });

  async function clickButton(text: string) {
    const clicked = await session.execute<boolean>(
      `const b = Array.from(document.querySelectorAll('.ws-panel:not([hidden]) button')).find((e) => e.textContent.trim() === arguments[0]);
       if (b) b.click();
       return Boolean(b);`,
      [text],
    );
    expect(clicked, text).toBe(true);
  }

  it('chooses both folders through the native dialog, shows the list and opens a pair', async () => {
    await clickButton('フォルダを比較');
    await session.waitFor("return document.querySelector('.fv-root') !== null");
    await session.click('.fv-selector[data-side=left]');
    await session.waitFor("return document.querySelector('.fv-selector[data-side=left] .fv-selector-count')?.textContent === '4 ファイル'");
    writeFileSync(answers, join(work, '新版') + '\n');
    await session.click('.fv-selector[data-side=right]');
    await session.waitFor("return document.querySelector('.fv-selector[data-side=right] .fv-selector-count')?.textContent === '4 ファイル'");
    await clickButton('比較開始');
    await session.waitFor("return document.querySelector('.fv-stats') !== null");
    // The folder screen's own list comes back once the workspace's navigator is closed.
    await session.waitFor("return document.querySelector('.ws-panel:not([hidden]) .nav-panel') !== null");
    await session.click('.ws-panel:not([hidden]) button[aria-label="ナビゲーターを隠す"]');
    const state = JSON.parse(await session.execute<string>(STATE)) as { rows: string[]; stats: string[]; names: string[] };
    expect(state.names[0]).toContain('旧版');
    expect(state.names[1]).toContain('新版');
    expect(state.stats.slice(0, 5)).toEqual(['対象 5 / 除外 0', '2 差分', '1 同一', '1 左のみ', '1 右のみ']);
    expect(state.rows).toEqual(['different:report.pdf', 'different:src/app.ts', 'left-only:old.txt', 'right-only:added.txt', 'same:readme.md']);
    expect(await session.execute("return document.querySelector('.fv-preview-column:last-child .fv-preview-text').textContent")).toContain('Total 120');
    await session.click('.fv-row[data-name="src/app.ts"]');

    await clickButton('ファイル比較で開く');
    await session.waitFor(
      "return Array.from(document.querySelectorAll('.ws-panel:not([hidden]) button')).some((b) => b.textContent.trim() === 'フォルダ一覧へ')",
    );
    await session.waitFor("return document.querySelector('.ws-panel:not([hidden])').textContent.includes('const b = 3;')");
    await clickButton('フォルダ一覧へ');
    await session.waitFor("return document.querySelector('.fv-preview-name')?.textContent === 'src/app.ts'");
  });

  it('a cancelled dialog keeps the side as it was', async () => {
    writeFileSync(answers, '');
    await session.click('.fv-selector[data-side=left]');
    await new Promise((r) => setTimeout(r, 300));
    const state = JSON.parse(await session.execute<string>(STATE)) as { rows: string[] };
    expect(state.rows).toHaveLength(5);
    expect(await session.execute("return document.querySelector('.fv-selector[data-side=left] .fv-selector-name').textContent")).toBe('旧版');
  });

  it('reads texts as the browser decodes them: byte-order mark dropped, bad bytes replaced, NUL kept', async () => {
    tree(join(work, 'bytes-l'), { 'bom.txt': Buffer.from([0xef, 0xbb, 0xbf, 0x78, 0x0a]), 'bad.txt': Buffer.from([0x61, 0xff, 0x0a]), 'nul.txt': 'a\0b\n' });
    tree(join(work, 'bytes-r'), { 'bom.txt': 'x\n', 'bad.txt': 'a\uFFFD\n', 'nul.txt': 'a\0c\n' });
    writeFileSync(answers, join(work, 'bytes-l') + '\n');
    await session.click('.fv-selector[data-side=left]');
    await session.waitFor("return document.querySelector('.fv-selector[data-side=left] .fv-selector-name')?.textContent === 'bytes-l' && document.querySelector('.fv-selector[data-side=left] .fv-selector-count')");
    writeFileSync(answers, join(work, 'bytes-r') + '\n');
    await session.click('.fv-selector[data-side=right]');
    await session.waitFor("return document.querySelector('.fv-selector[data-side=right] .fv-selector-name')?.textContent === 'bytes-r' && document.querySelector('.fv-selector[data-side=right] .fv-selector-count')");
    await clickButton('比較開始');
    await session.waitFor("return document.querySelector('.fv-stats') !== null");
    const state = JSON.parse(await session.execute<string>(STATE)) as { rows: string[] };
    expect(state.rows).toEqual(['different:nul.txt', 'same:bad.txt', 'same:bom.txt']);
  });
});
