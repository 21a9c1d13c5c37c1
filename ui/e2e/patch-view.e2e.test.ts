import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openWebBuild, type WebBuildSession } from './harness';

const PATCH = [
  'diff --git a/営業時間.txt b/営業時間.txt',
  'index 1111111..2222222 100644',
  '--- a/営業時間.txt',
  '+++ b/営業時間.txt',
  '@@ -1,4 +1,3 @@',
  ' 営業時間のお知らせ',
  '-平日: 9:00 〜 18:00',
  '-土曜: 10:00 〜 17:00',
  '+平日: 10:00 〜 18:00',
  ' 定休日: 日曜',
  '@@ -20,2 +19,3 @@',
  ' ご予約はお電話で',
  '+またはウェブで',
  ' 承ります。',
  'diff --git a/旧名.md b/新名.md',
  'similarity index 100%',
  'rename from 旧名.md',
  'rename to 新名.md',
  'diff --git a/logo.png b/logo.png',
  'index 3333333..4444444 100644',
  'Binary files a/logo.png and b/logo.png differ',
  'diff --git a/削除.txt b/削除.txt',
  'deleted file mode 100644',
  '--- a/削除.txt',
  '+++ /dev/null',
  '@@ -1 +0,0 @@',
  '-さようなら',
  '',
].join('\n');

describe('patch viewer on a pasted patch', () => {
  let session: WebBuildSession;
  beforeAll(async () => {
    session = await openWebBuild();
    await session.page.waitForSelector('html[data-velmaris-ready="true"]');
  });
  afterAll(async () => {
    await session?.close();
  });

  it('opens from the left text area and lists the files with counts and status words', async () => {
    const { page } = session;
    const left = page.getByLabel('変更前のテキスト');
    await left.click();
    // Pasting: the text arrives at once, as from the clipboard.
    await page.keyboard.insertText(PATCH);
    await page.getByRole('button', { name: '比較する', exact: true }).click();

    const files = page.locator('.gp-files');
    await files.waitFor();
    expect(await page.locator('.gp-files-totals').textContent()).toBe('4 ファイル +2 −3');
    const entries = await page.locator('.gp-file').evaluateAll((buttons) =>
      buttons.map((b) => [b.getAttribute('title'), b.querySelector('.gp-file-counts')?.textContent]),
    );
    expect(entries).toEqual([
      ['変更: 営業時間.txt', '+2 −2'],
      ['リネーム: 旧名.md → 新名.md', '+0 −0'],
      ['バイナリ: logo.png', 'bin'],
      ['削除: 削除.txt', '+0 −1'],
    ]);
    expect(await page.locator('.gp-file[aria-current="true"]').getAttribute('title')).toBe('変更: 営業時間.txt');
    expect(session.errors).toEqual([]);
  });

  it('shows the first file paired row by row with a separator before the second hunk', async () => {
    const { page } = session;
    await page.locator('.gp-file-view .dv-row.dv-row-split').first().waitFor();
    const rows = await page.locator('.gp-file-view .dv-row.dv-row-split').evaluateAll((els) =>
      els.map((row) => {
        const cells = row.querySelectorAll('.dv-num, .dv-cell');
        const kind = ['dv-modified', 'dv-removed', 'dv-added'].find((c) => row.classList.contains(c))?.slice(3) ?? 'equal';
        return [kind, ...Array.from(cells, (c) => c.textContent ?? '')].join('|');
      }),
    );
    expect(rows).toEqual([
      'equal|1|営業時間のお知らせ|1|営業時間のお知らせ',
      'modified|2|平日: 9:00 〜 18:00|2|平日: 10:00 〜 18:00',
      'removed|3|土曜: 10:00 〜 17:00||',
      'equal|4|定休日: 日曜|3|定休日: 日曜',
      'equal||@@ -20,2 +19,3 @@||@@ -20,2 +19,3 @@',
      'equal|20|ご予約はお電話で|19|ご予約はお電話で',
      'added|||20|またはウェブで',
      'equal|21|承ります。|21|承ります。',
    ]);
  });

  it('switches files: a binary file has its notice, a deleted file its rows', async () => {
    const { page } = session;
    await page.locator('.gp-file', { hasText: 'logo.png' }).click();
    await page.getByText('logo.png はバイナリファイルです。').waitFor();
    expect(await page.getByText('パッチには変更後の内容が含まれていないため、差分を表示できません。').isVisible()).toBe(true);

    await page.locator('.gp-file', { hasText: '削除.txt' }).click();
    await page.locator('.gp-file-view .dv-row-split.dv-removed').first().waitFor();
    expect(await page.locator('.gp-file-view .dv-row-split.dv-removed .dv-cell-left').textContent()).toBe('さようなら');
    expect(await page.locator('.gp-file[aria-current="true"]').getAttribute('title')).toBe('削除: 削除.txt');
    expect(session.errors).toEqual([]);
  });

  it('a patch file saved with CR LF shows rows without carriage returns; an unreadable patch is explained in Japanese', async () => {
    // A page of its own: the first one restores its pasted patch.
    const context = await session.browser.newContext({ locale: 'ja-JP', viewport: { width: 1400, height: 900 } });
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto(session.baseUrl);
    await page.waitForSelector('html[data-velmaris-ready="true"]');
    await page.evaluate(() => {
      const transfer = new DataTransfer();
      const crlf = '--- a/x.txt\r\n+++ b/x.txt\r\n@@ -1,2 +1,2 @@\r\n 同じ\r\n-前\r\n+後\r\n';
      transfer.items.add(new File([crlf], 'fix.patch'));
      const slot = document.querySelector('.ws-slot[data-side="left"]')!;
      slot.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    });
    await page.locator('.gp-file-view .dv-row-split.dv-modified').waitFor();
    const cells = await page.locator('.gp-file-view .dv-cell .dv-text').allTextContents();
    expect(cells).toEqual(['同じ', '同じ', '前', '後']);

    await page.getByRole('button', { name: '編集に戻る' }).click();
    await page.getByLabel('変更前のテキスト').fill('--- a/x\n+++ b/x\n@@ -1,3 +1,2 @@\n a\n-b\n');
    await page.getByRole('button', { name: '比較する', exact: true }).click();
    await page.getByText('パッチに読み取れる差分がありませんでした。').waitFor();
    expect(await page.getByText('パッチの 3 行目を読み取れませんでした。').isVisible()).toBe(true);
    expect(errors).toEqual([]);
    await context.close();
  });
});
