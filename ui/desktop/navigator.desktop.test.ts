// The workspace's navigator in the desktop program: two folders named on the command line,
// their files drawn in the navigator under WebKitGTK, a click and the keyboard moving the preview.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { launchDesktop, type DesktopSession } from './harness';

const work = mkdtempSync(join(tmpdir(), 'velmaris-navigator-desktop-'));

function tree(root: string, files: Record<string, string>): string {
  for (const [path, content] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), content);
  }
  return root;
}

const PANEL = "document.querySelector('.ws-panel:not([hidden])')";
const ROWS = `return Array.from(${PANEL}.querySelectorAll('.nav-row'), (e) => e.getAttribute('data-status') + ':' + e.querySelector('.nav-label').textContent)`;
const PREVIEW = `return ${PANEL}.querySelector('.fv-preview-name')?.textContent ?? null`;
const KEY = `
  const tree = ${PANEL}.querySelector('.nav-tree');
  tree.focus();
  for (const key of arguments[0]) tree.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));`;

describe('the workspace navigator on the desktop', () => {
  let session: DesktopSession | undefined;
  afterAll(async () => {
    await session?.close();
    rmSync(work, { recursive: true, force: true });
  });

  it('draws the files of a folder pair as a tree and moves the preview on a click, Enter and F7', async () => {
    const left = tree(join(work, '旧版'), { 'a.txt': 'one\n', 'sub/b.txt': 'same\n', 'sub/gone.txt': 'x\n' });
    const right = tree(join(work, '新版'), { 'a.txt': 'ONE\n', 'sub/b.txt': 'same\n', 'added.txt': 'y\n' });
    session = await launchDesktop({ extraArgs: [left, right] });
    const rows = await session.waitFor<string[]>(`const rows = (() => { ${ROWS} })(); return rows.length > 0 && rows`, 30_000);
    expect(rows).toEqual(['modified:a.txt', 'same:sub', 'removed:gone.txt', 'same:b.txt', 'added:added.txt']);
    expect(await session.execute<number>(`return ${PANEL}.querySelectorAll('.fv-list-pane').length`)).toBe(0);

    await session.click('.ws-panel:not([hidden]) .nav-row[data-id="file:sub/gone.txt"]');
    await session.waitFor(`return (() => { ${PREVIEW} })() === 'sub/gone.txt'`);
    await session.execute(KEY, [['ArrowDown', 'Enter']]);
    await session.waitFor(`return (() => { ${PREVIEW} })() === 'sub/b.txt'`);
    await session.execute(KEY, [['F7']]);
    await session.waitFor(`return (() => { ${PREVIEW} })() === 'added.txt'`);
    expect(await session.execute<string>(`return ${PANEL}.querySelector('.nav-row[aria-selected="true"]').getAttribute('data-id')`)).toBe('file:added.txt');

    // Closed, the navigator gives the folder screen its own list back.
    await session.click('.ws-panel:not([hidden]) button[aria-label="ナビゲーターを隠す"]');
    await session.waitFor(`return ${PANEL}.querySelector('.fv-list-pane') !== null`);
  });
});
