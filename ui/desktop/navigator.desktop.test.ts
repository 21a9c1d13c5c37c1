// The workspace's navigator in the desktop program: two folders named on the command line,
// their files drawn in the navigator under WebKitGTK, a click and the keyboard moving the preview.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { sheetFrom, workbookBytes } from '../structured/spreadsheet/testWorkbooks';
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

/** Builds the files in the page and drops them on the left slot, as a file manager would. */
const DROP = `
  const [files, done] = [arguments[0], arguments[arguments.length - 1]];
  const transfer = new DataTransfer();
  for (const f of files) transfer.items.add(new File([Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))], f.name));
  const slot = document.querySelector('.ws-panel:not([hidden]) .ws-slot[data-side="left"]');
  slot.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  slot.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  done(true);
`;

const book = (rows: unknown[][]) => Buffer.from(workbookBytes([{ name: '売上', sheet: sheetFrom(rows) }, { name: '同じ', sheet: sheetFrom([['x']]) }])).toString('base64');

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

  it('lists a workbook pair by sheet and selects a changed cell in the grid when it is clicked', async () => {
    await session!.click('button.ws-tab-add');
    await session!.executeAsync(DROP, [
      [
        { name: '前.xlsx', base64: book([['品目', '数量'], ['りんご', 3]]) },
        { name: '後.xlsx', base64: book([['品目', '数量'], ['りんご', 4]]) },
      ],
    ]);
    await session!.waitFor(`return ${PANEL}.querySelector('.ws-slot[data-side="right"]')?.textContent.includes('後.xlsx')`, 15_000);
    await session!.click('.ws-panel:not([hidden]) .ws-intake-actions .ws-button-primary');
    // The navigator was closed in the folder tab: the choice holds for every tab.
    await session!.waitFor(`return ${PANEL}.querySelector('.nav-rail') !== null`, 15_000);
    await session!.click('.ws-panel:not([hidden]) .nav-rail button');
    await session!.waitFor(`return (() => { ${ROWS} })().join() === 'modified:売上,same:同じ'`);
    await session!.click('.ws-panel:not([hidden]) .nav-row[data-id="sheet:%E5%A3%B2%E4%B8%8A"] .nav-twisty');
    await session!.click('.ws-panel:not([hidden]) .nav-row[data-id="sheet:%E5%A3%B2%E4%B8%8A:cell:1:1"]');
    await session!.waitFor(`return ${PANEL}.querySelector('.ss-cell[data-selected="true"]')?.getAttribute('data-cell') === 'B2'`);
  });
});
