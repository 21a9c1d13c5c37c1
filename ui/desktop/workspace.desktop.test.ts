// The main path of the comparison workspace inside the desktop shell, across a restart.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { launchDesktop, type DesktopSession } from './harness';

const READY = "return document.documentElement.dataset.velmarisReady === 'true' && document.querySelector('[role=tablist]') !== null";

describe('comparison workspace in the desktop shell', () => {
  let session: DesktopSession | undefined;
  afterEach(async () => {
    await session?.close();
    session = undefined;
  });

  it('paste, compare, see the rows, restart and find the comparison restored', async () => {
    const dataHome = mkdtempSync(join(tmpdir(), 'velmaris-workspace-'));
    session = await launchDesktop({ dataHome });
    await session.waitFor(READY, 20_000);
    // The desktop build offers the large-text picker in each slot, with a tooltip that says what it does.
    expect(
      await session.execute<Array<{ text: string; title: string }>>(
        "return [...document.querySelectorAll('.ws-slot-footer button')].map((b) => ({ text: b.textContent, title: b.title }))",
      ),
    ).toContainEqual({ text: '大容量テキスト', title: 'とても大きなファイルを、ウィンドウに読み込まずに比較します' });

    await session.typeInto('textarea[data-side="left"]', '営業時間は 10:00 からです');
    await session.typeInto('textarea[data-side="right"]', '営業時間は 9:30 からです');
    await session.waitFor("return document.querySelector('.ws-preview-counts')?.textContent === '+0 −0 ~1'", 10_000);
    await session.click('.ws-intake-actions .ws-button-primary');
    await session.waitFor("return document.querySelectorAll('.ws-results .dv-row').length > 0", 10_000);
    expect(await session.execute<number>("return document.querySelectorAll('.ws-results .dv-hl').length")).toBeGreaterThan(0);
    await session.waitFor("return (localStorage.getItem('velmaris.session.v1') || '').includes('\"inputStage\":\"results\"')", 5_000);
    await session.close();

    session = await launchDesktop({ dataHome });
    await session.waitFor(READY, 20_000);
    await session.waitFor("return document.querySelectorAll('.ws-results .dv-row').length > 0", 10_000);
    expect(await session.execute<string[]>("return [...document.querySelectorAll('[role=tab]')].map((t) => t.textContent)")).toEqual([
      '変更前.txt ↔ 変更後.txt',
    ]);
    expect(await session.execute<string>("return document.querySelector('.ws-results .dv-cell-right')?.textContent")).toContain('9:30');
  });
});
