// Folders beyond the page's limits in the desktop program: both chosen through the shell's folder
// dialog (its test mode answers from a file), compared by the backend with 大容量フォルダとして比較,
// the list shown and filtered, a small pair opened as a file comparison and a big one in the
// large-text view.
import { closeSync, mkdirSync, mkdtempSync, openSync, rmSync, symlinkSync, writeFileSync, ftruncateSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktop, type DesktopSession } from './harness';

const work = mkdtempSync(join(tmpdir(), 'velmaris-large-folder-desktop-'));
const answers = join(work, 'dialog-answers.txt');

function tree(root: string, files: Record<string, string | Buffer>) {
  for (const [path, content] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), content);
  }
}

/** A file of `bytes` zero bytes that takes no disk space. */
function sparse(path: string, bytes: number) {
  mkdirSync(dirname(path), { recursive: true });
  const fd = openSync(path, 'w');
  ftruncateSync(fd, bytes);
  closeSync(fd);
}

/** About 21 MiB of text lines: one file more than the page holds. */
function bigText(edit: string): Buffer {
  const line = 'ログの行 0123456789 abcdefghijklmnopqrstuvwxyz\n';
  const lines = Math.ceil((21 * 1024 * 1024) / Buffer.byteLength(line));
  const parts = Array.from({ length: lines }, (_, i) => (i === Math.floor(lines / 2) ? edit : line));
  return Buffer.from(parts.join(''));
}

const ROWS = `return JSON.stringify(Array.from(document.querySelectorAll('.ws-panel:not([hidden]) .fv-large .fv-row[data-name]'), (e) => e.getAttribute('data-status') + ':' + e.getAttribute('data-name')));`;

describe('large-folder comparison on the desktop', () => {
  let session: DesktopSession;
  beforeAll(async () => {
    const old = join(work, 'old');
    const fresh = join(work, 'new');
    tree(old, { 'src/app.ts': 'const a = 1;\n', 'gone.txt': 'x\n', 'logs/big.log': bigText('元の行\n') });
    tree(fresh, { 'src/app.ts': 'const a = 2;\n', 'added.txt': 'y\n', 'logs/big.log': bigText('変えた行\n') });
    // Beyond the page's 500 MiB a side, and no disk taken.
    sparse(join(old, 'data/disk.img'), 501 * 1024 * 1024);
    sparse(join(fresh, 'data/disk.img'), 501 * 1024 * 1024);
    writeFileSync(join(work, 'outside.txt'), 'outside\n');
    symlinkSync(join(work, 'outside.txt'), join(fresh, 'link.txt'));
    session = await launchDesktop({ dialogAnswersFile: answers });
  });
  afterAll(async () => {
    await session?.close();
    rmSync(work, { recursive: true, force: true });
  });

  async function clickButton(text: string) {
    const clicked = await session.execute<boolean>(
      `const b = Array.from(document.querySelectorAll('.ws-panel:not([hidden]) button')).find((e) => e.textContent.trim() === arguments[0] && !e.disabled);
       if (b) b.click();
       return Boolean(b);`,
      [text],
    );
    expect(clicked, text).toBe(true);
  }

  async function waitForButton(text: string) {
    await session.waitFor(
      `return Array.from(document.querySelectorAll('.ws-panel:not([hidden]) button')).some((b) => b.textContent.trim() === arguments[0] && !b.disabled)`,
      15_000,
      [text],
    );
  }

  it('offers the backend comparison for folders beyond the page, lists the result and opens pairs', async () => {
    await clickButton('フォルダを比較');
    await session.waitFor("return document.querySelector('.fv-root') !== null");
    writeFileSync(answers, join(work, 'old') + '\n');
    await session.click('.fv-selector[data-side=left]');
    await session.waitFor("return document.querySelector('.fv-selector[data-side=left] .fv-selector-beyond')?.textContent === '全 4 ファイル'");
    writeFileSync(answers, join(work, 'new') + '\n');
    await session.click('.fv-selector[data-side=right]');
    await waitForButton('大容量フォルダとして比較');
    // The page reads what it can hold of both meanwhile; the offer stands beside that.
    await session.waitFor("return Array.from(document.querySelectorAll('.fv-selector-name'), (e) => e.textContent).join('|') === 'old|new'");
    await clickButton('大容量フォルダとして比較');
    await session.waitFor("return document.querySelector('.fv-large .fv-stats') !== null", 60_000);

    const stats = await session.execute<string[]>("return Array.from(document.querySelectorAll('.fv-large .fv-stats span'), (e) => e.textContent)");
    expect(stats.slice(0, 5)).toEqual(['対象 5 / 除外 0', '2 差分', '1 同一', '1 左のみ', '1 右のみ']);
    await session.waitFor("return document.querySelectorAll('.fv-large .fv-row[data-name]').length === 5");
    // The link is neither followed nor listed.
    expect(JSON.parse(await session.execute<string>(ROWS))).toEqual([
      'different:logs/big.log',
      'different:src/app.ts',
      'left-only:gone.txt',
      'right-only:added.txt',
      'same:data/disk.img',
    ]);

    // F7 in the list: the next file that is not identical; Shift+F7 twice goes back past the first to the last of them.
    const selectedName = "return document.querySelector('.fv-large .fv-row[aria-selected=true]')?.getAttribute('data-name')";
    await session.waitFor(`${selectedName} === 'logs/big.log'`);
    const pressF7 = (shift: boolean) =>
      session.execute(
        `document.querySelector('.fv-large .fv-rows').dispatchEvent(new KeyboardEvent('keydown', { key: 'F7', shiftKey: arguments[0], bubbles: true })); return true;`,
        [shift],
      );
    await pressF7(false);
    await session.waitFor(`${selectedName} === 'src/app.ts'`);
    await pressF7(true);
    await pressF7(true);
    await session.waitFor(`${selectedName} === 'added.txt'`);

    await clickButton('差分 2');
    await session.waitFor("return document.querySelectorAll('.fv-large .fv-row[data-name]').length === 2");
    await session.execute(
      `const input = document.querySelector('.fv-large .fv-search');
       const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
       set.call(input, 'APP');
       input.dispatchEvent(new Event('input', { bubbles: true }));`,
    );
    await session.waitFor("return document.querySelectorAll('.fv-large .fv-row[data-name]').length === 1");
    expect(JSON.parse(await session.execute<string>(ROWS))).toEqual(['different:src/app.ts']);

    // A pair the page can hold: the ordinary file comparison, and back.
    await session.click('.fv-large .fv-row[data-name="src/app.ts"]');
    await clickButton('ファイル比較で開く');
    await waitForButton('フォルダ一覧へ');
    await session.waitFor("return document.querySelector('.ws-panel:not([hidden])').textContent.includes('const a = 2;')");
    await clickButton('フォルダ一覧へ');
    await session.waitFor("return document.querySelector('.fv-large .fv-row[data-name=\"src/app.ts\"]') !== null");

    // A pair beyond the page: the large-text view over the files the backend registered.
    await session.execute(
      `const input = document.querySelector('.fv-large .fv-search');
       const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
       set.call(input, 'big');
       input.dispatchEvent(new Event('input', { bubbles: true }));`,
    );
    await session.waitFor("return document.querySelector('.fv-large .fv-row[data-name=\"logs/big.log\"]') !== null");
    await session.click('.fv-large .fv-row[data-name="logs/big.log"]');
    await clickButton('ファイル比較で開く');
    await session.waitFor("return document.querySelector('[aria-label=\"大容量テキストの差分\"]') !== null", 60_000);
    await session.waitFor("return document.querySelector('[aria-label=\"大容量テキストの差分\"]').textContent.includes('ログの行')", 60_000);
  });
});
