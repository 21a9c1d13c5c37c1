// A new user's large-text comparison in the real program: both files picked
// through the native dialog, the job's progress, the summary and rows, the next
// change, and closing the tab releasing the backend's handles.
import { createWriteStream, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { once } from 'node:events';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktop, type DesktopSession } from './harness';

const LINES = 2_000_000;
/** Every this many lines the right file has its own text. */
const CHANGE_EVERY = 250_000;
const FIRST_CHANGE = 1_000;
const NATIVE_BUTTON = (side: 'left' | 'right') => `.ws-slot[data-side="${side}"] button[title="とても大きなファイルを、ウィンドウに読み込まずに比較します"]`;

async function writeLines(path: string, line: (i: number) => string, count: number): Promise<void> {
  const out = createWriteStream(path);
  let chunk = '';
  for (let i = 0; i < count; i++) {
    chunk += line(i) + '\n';
    if (chunk.length > 1 << 20) {
      if (!out.write(chunk)) await once(out, 'drain');
      chunk = '';
    }
  }
  out.end(chunk);
  await once(out, 'finish');
}

const isChangedLine = (i: number) => i % CHANGE_EVERY === FIRST_CHANGE;
/** A line of 300,000 bytes on both sides, longer than a page cell may carry. */
const LONG_LINE = 3;
const longLine = `行 ${LONG_LINE} ${'長'.repeat(100_000)}`;
const unchangedLine = (i: number) => (i === LONG_LINE ? longLine : `行 ${i} 変更前の内容 ${'x'.repeat(i % 17)}`);

describe('large-text comparison in the desktop program', () => {
  let session: DesktopSession | undefined;
  let dir: string;
  let leftPath: string;
  let rightPath: string;
  let answers: string;

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'velmaris-native-'));
    leftPath = join(dir, 'before.log');
    rightPath = join(dir, 'after.log');
    answers = join(dir, 'dialog-answers.txt');
    await writeLines(leftPath, unchangedLine, LINES);
    await writeLines(rightPath, (i) => (i === LINES ? '追加された最後の行' : isChangedLine(i) ? `行 ${i} 変更後の内容` : unchangedLine(i)), LINES + 1);
  });

  afterEach(async () => {
    await session?.close();
    session = undefined;
  });

  async function pickBoth(options: { typedFirst?: boolean } = {}): Promise<DesktopSession> {
    writeFileSync(answers, leftPath + '\n');
    session = await launchDesktop({ dialogAnswersFile: answers });
    const s = session;
    if (options.typedFirst) {
      await s.execute(`
        const area = document.querySelector('textarea[aria-label="変更前のテキスト"]');
        Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, '貼り付けたテキスト');
        area.dispatchEvent(new Event('input', { bubbles: true }));`);
      await s.waitFor("return localStorage.getItem('velmaris.session.v1')");
    }
    await s.click(NATIVE_BUTTON('left'));
    await s.waitFor(`return document.querySelector('.ws-slot[data-side="left"]')?.textContent.includes('before.log')`);
    writeFileSync(answers, rightPath + '\n');
    await s.click(NATIVE_BUTTON('right'));
    await s.waitFor(`return document.querySelector('.ws-slot[data-side="right"]')?.textContent.includes('after.log')`);
    return s;
  }

  const pressCompare = (s: DesktopSession) => s.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '比較する').click()`);

  it('picks both sides natively, shows progress, rows and the next change, and releases everything with the tab', async () => {
    const s = await pickBoth({ typedFirst: true });
    // The text saved a moment ago is dropped, and nothing of a large-text comparison is saved.
    await new Promise((r) => setTimeout(r, 1_000));
    expect(await s.execute("return localStorage.getItem('velmaris.session.v1')")).toBeNull();

    // The job may finish quickly: every state the panel shows is recorded as it appears.
    await s.execute(`
      window.__nativeSeen = [];
      const record = () => {
        const title = document.querySelector('.nv-panel .nv-title')?.textContent;
        const bar = document.querySelector('.nv-panel [role="progressbar"]')?.getAttribute('aria-valuenow');
        const detail = document.querySelector('.nv-panel .nv-detail')?.textContent;
        const last = window.__nativeSeen[window.__nativeSeen.length - 1];
        if (title && (!last || last.title !== title || last.detail !== detail)) window.__nativeSeen.push({ title, bar, detail });
      };
      new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    `);
    await pressCompare(s);

    await s.waitFor(`return document.querySelector('.nv-result .dv-row[data-row="0"]')?.textContent.includes('行 0 変更前の内容')`, 60_000);
    const seen = await s.execute<Array<{ title: string; bar: string | null; detail: string }>>('return window.__nativeSeen');
    const active = seen.filter((x) => /^Korvanで比較(中|待機中)… \d+%$/.test(x.title));
    expect(active.length).toBeGreaterThan(0);
    for (const x of active) {
      expect(x.title.endsWith(`${x.bar}%`)).toBe(true);
      expect(x.detail).toMatch(/^(比較を開始しています|左ファイルを読み込んでいます|右ファイルを読み込んでいます|行差分を計算しています|表示用インデックスを作成しています|比較結果を確定しています)。ファイル全文はウィンドウに読み込みません。$/);
    }

    const truncated = await s.execute<string[]>(
      `return [...document.querySelectorAll('.dv-row[data-row="${LONG_LINE}"] .dv-truncated')].map((e) => getComputedStyle(e, '::after').content)`,
    );
    expect(truncated).toEqual(['"… この行は表示を省略"', '"… この行は表示を省略"']);

    const summary = await s.execute<string>(`return document.querySelector('.nv-result .dv-summary').textContent`);
    expect(summary).toContain('+1');
    expect(summary).toContain('−0');
    expect(summary).toContain(`~${(LINES / CHANGE_EVERY).toLocaleString('ja-JP')}`);
    expect(summary).toContain('改行コード: 変更前 LF・変更後 LF');

    await s.click('button[aria-label="次の変更"]');
    await s.waitFor(`return document.querySelector('.dv-row[data-row="${FIRST_CHANGE}"][data-current="true"]')`);
    await s.click('button[aria-label="次の変更"]');
    const second = FIRST_CHANGE + CHANGE_EVERY;
    const secondRow = await s.waitFor<string>(`return document.querySelector('.dv-row[data-row="${second}"][data-current="true"]')?.textContent`);
    expect(secondRow).toContain(`行 ${second} 変更前の内容`);
    expect(secondRow).toContain(`行 ${second} 変更後の内容`);

    // One column keeps about the same place in view; the change there is the modified pair, its removed line above its added line.
    await s.execute(`[...document.querySelectorAll('.nv-result .dv-segmented button')].find((b) => b.textContent.trim() === '統合').click()`);
    await s.waitFor(`return document.querySelector('.nv-result .dv-row-unified:not(.dv-placeholder)')`);
    await s.click('button[aria-label="次の変更"]');
    const pair = await s.waitFor<Array<{ kind: string; text: string }>>(`
      const rows = [...document.querySelectorAll('.nv-result .dv-row[data-current="true"]')];
      return rows.length === 2 && rows.map((r) => ({ kind: r.classList.contains('dv-removed') ? 'removed' : r.classList.contains('dv-added') ? 'added' : 'other', text: r.textContent }));`);
    expect(pair).toEqual([
      { kind: 'removed', text: expect.stringContaining(`行 ${second} 変更前の内容`) },
      { kind: 'added', text: expect.stringContaining(`行 ${second} 変更後の内容`) },
    ]);

    const handles = await s.execute<{ sessionId: string; left: string; right: string }>(`
      const view = document.querySelector('.nv-view');
      return { sessionId: view.querySelector('.nv-result').dataset.session, left: view.dataset.leftSource, right: view.dataset.rightSource };`);
    expect(handles.sessionId).toMatch(/^session-[0-9a-f]{32}$/);

    await s.click('.ws-tab-close');
    await s.waitFor(`return !document.querySelector('.nv-view')`);
    const bridgeAnswer = (script: string, args: unknown[]) =>
      s.executeAsync<string>(
        `const done = arguments[arguments.length - 1];
         ${script}.then(() => done('resolved'), (e) => done(String(e)));`,
        args,
      );
    const expired = '比較セッションは期限切れです。もう一度比較してください';
    const deadline = Date.now() + 10_000;
    let summaryAnswer = '';
    while (Date.now() < deadline) {
      summaryAnswer = await bridgeAnswer(`window.velmarisBridge.invoke('native_get_comparison_summary', { sessionId: arguments[0] })`, [handles.sessionId]);
      if (summaryAnswer === expired) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    expect(summaryAnswer).toBe(expired);
    expect(
      await bridgeAnswer(
        `window.velmarisBridge.invoke('native_start_comparison', { leftSourceId: arguments[0], rightSourceId: arguments[1], ignoreWhitespace: false })`,
        [handles.left, handles.right],
      ),
    ).toBe('左ファイルのハンドルは期限切れです。選び直してください');
  });

  it('names the pair in the window title, moves change by change with n / N, and finds text near the end of the session', async () => {
    const s = await pickBoth();
    await pressCompare(s);
    await s.waitFor(`return document.querySelector('.nv-result .dv-row[data-row="0"]')`, 60_000);
    // What the window manager shows, not only the document's title.
    await s.waitFor(`return document.title === 'before.log ↔ after.log — velmaris'`);
    expect(await s.windowTitles()).toContain('before.log ↔ after.log — velmaris');

    // Eight modified rows and the added last line: nine runs of changes.
    const runs = LINES / CHANGE_EVERY + 1;
    const position = () => s.execute<string>(`return document.querySelector('.nv-result .dv-position').textContent`);
    expect(await position()).toBe(`変更 – / ${runs}`);
    await s.click('button[aria-label="次の変更"]');
    await s.waitFor(`return document.querySelector('.dv-row[data-row="${FIRST_CHANGE}"][data-current="true"]')`);
    expect(await position()).toBe(`変更 1 / ${runs}`);
    await s.click('button[aria-label="次の変更"]');
    const second = FIRST_CHANGE + CHANGE_EVERY;
    await s.waitFor(`return document.querySelector('.dv-row[data-row="${second}"][data-current="true"]')`);
    expect(await position()).toBe(`変更 2 / ${runs}`);
    // The words that differ on the modified row are marked, computed in the page for the rows drawn.
    const marked = await s.waitFor<string[]>(`
      const hl = [...document.querySelectorAll('.dv-row[data-row="${second}"] .dv-hl')].map((e) => e.textContent);
      return hl.length > 0 && hl;`);
    expect(marked.join('')).toContain('変更前');
    await s.click('button[aria-label="前の変更"]');
    await s.waitFor(`return document.querySelector('.dv-row[data-row="${FIRST_CHANGE}"][data-current="true"]')`);
    expect(await position()).toBe(`変更 1 / ${runs}`);

    // A line near the end, far outside any page the view has loaded: the backend finds and counts it.
    const target = LINES - 10;
    await s.typeInto('input[aria-label="差分内を検索"]', `行 ${target} 変更前`);
    await s.waitFor(`return document.querySelector('.nv-search-status')?.textContent === '1 / 1 件'`, 20_000);
    const found = await s.waitFor<string>(`return document.querySelector('.dv-row[data-row="${target}"][data-match="current"]')?.textContent`, 20_000);
    expect(found).toContain(`行 ${target} 変更前の内容`);
    expect(await s.execute<string>(`return document.querySelector('.dv-row[data-row="${target}"] .dv-found').textContent`)).toBe(`行 ${target} 変更前`);
    // The added last line is on the right only; case matters only when asked.
    await s.execute(`
      const field = document.querySelector('input[aria-label="差分内を検索"]');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, '追加された最後の行');
      field.dispatchEvent(new Event('input', { bubbles: true }));`);
    await s.waitFor(`return document.querySelector('.dv-row[data-row="${LINES}"][data-match="current"]')`, 20_000);
    // The count and the position follow the match: both are scans of their own.
    await s.waitFor(`return document.querySelector('.nv-search-status')?.textContent === '1 / 1 件'`, 20_000);
  });

  it('cancel stops the job while it reads; comparing again from the inputs starts a new job', async () => {
    const s = await pickBoth();
    // Pressed the moment it appears, long before the files are read.
    await s.execute(`
      new MutationObserver((_, observer) => {
        const cancel = document.querySelector('button[aria-label="比較をキャンセル"]');
        if (!cancel) return;
        observer.disconnect();
        cancel.click();
        setTimeout(() => {
          const pressed = document.querySelector('button[aria-label="比較をキャンセル"]');
          window.__cancelLabel = pressed && { text: pressed.textContent, disabled: pressed.disabled };
        }, 0);
      }).observe(document.body, { subtree: true, childList: true });
    `);
    await pressCompare(s);
    const cancelled = await s.waitFor<string>(
      `const panel = document.querySelector('.nv-panel[data-state="cancelled"]'); return panel && panel.textContent;`,
      30_000,
    );
    expect(cancelled).toMatch(/^Korvanでの比較をキャンセルしました進捗 \d+%。比較結果は作成されていません。/);
    expect(await s.execute('return window.__cancelLabel')).toEqual({ text: 'キャンセル要求済み', disabled: true });
    await s.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '入力へ戻る').click()`);
    await s.waitFor(`return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === '比較する' && !b.disabled)`);
    await pressCompare(s);
    await s.waitFor(`return document.querySelector('.nv-result .dv-row[data-row="0"]')?.textContent.includes('行 0 変更前の内容')`, 60_000);
  });
});
