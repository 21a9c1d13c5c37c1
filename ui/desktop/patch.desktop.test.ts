// A large patch in the desktop shell: read in the patch worker of WebKitGTK, mails decoded there.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktop, type DesktopSession } from './harness';

const READY = "return document.documentElement.dataset.velmarisReady === 'true' && document.querySelector('[role=tablist]') !== null";

// Built in the page: one format-patch mail with an encoded subject and author, then 20,000 files.
const PASTE_LARGE_MAIL = `
  const files = [];
  for (let i = 0; i < 20000; i++) {
    const p = 'src/m' + i;
    files.push('diff --git a/' + p + ' b/' + p + '\\nindex 1234567..89abcde 100644\\n--- a/' + p + '\\n+++ b/' + p + '\\n@@ -1 +1 @@\\n-old ' + i + '\\n+new ' + i + '\\n');
  }
  const text = 'From 0123456789abcdef0123456789abcdef01234567 Mon Sep 17 00:00:00 2001\\n' +
    'From: =?UTF-8?q?=E5=B1=B1=E7=94=B0=20=E5=A4=AA=E9=83=8E?= <taro@example.invalid>\\n' +
    'Date: Fri, 2 Jan 2026 03:04:05 +0900\\n' +
    'Subject: [PATCH] =?UTF-8?q?=E5=A4=A7=E3=81=8D=E3=81=AA=E5=A4=89=E6=9B=B4?=\\n\\n' +
    '本文\\n---\\n 20000 files changed\\n\\n' + files.join('') + '-- \\n2.39.5\\n\\n';
  const area = document.querySelector('textarea[data-side="left"]');
  area.focus();
  const data = new DataTransfer();
  data.setData('text/plain', text);
  area.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  return text.length;`;

describe('patch viewer in the desktop shell', () => {
  let session: DesktopSession;
  beforeAll(async () => {
    session = await launchDesktop({ dataHome: mkdtempSync(join(tmpdir(), 'velmaris-patch-')) });
    await session.waitFor(READY, 20_000);
  });
  afterAll(async () => {
    await session?.close();
  });

  it('a pasted mail of 20,000 files is read in the worker and grouped under its decoded subject', async () => {
    const length = await session.execute<number>(PASTE_LARGE_MAIL);
    expect(length).toBeGreaterThan(131_072);
    // The notice shows while the worker reads (it may already be gone on a fast machine).
    await session.waitFor("return document.querySelector('.gp-progress') !== null || document.querySelector('.gp-files-totals') !== null", 10_000);
    await session.waitFor("return document.querySelector('.gp-files-totals')?.textContent === '20000 ファイル +20000 −20000'", 60_000);
    expect(await session.execute<string>("return document.querySelector('.gp-mail-subject')?.textContent")).toBe('[PATCH] 大きな変更');
    expect(await session.execute<string>("return document.querySelector('.gp-mail-author')?.textContent")).toMatch(/^山田 太郎 · Fri, 2 Jan 2026/);
    expect(await session.execute<number>("return document.querySelectorAll('.gp-file').length")).toBeLessThan(200);
    await session.execute("const l = document.querySelector('.gp-file-list'); l.scrollTop = l.scrollHeight;");
    await session.waitFor("return document.querySelector('.gp-file[title=\"変更: src/m19999\"]') !== null", 5_000);
    await session.click('.gp-file[title="変更: src/m19999"]');
    await session.waitFor("return [...document.querySelectorAll('.gp-file-view .dv-row')].some((r) => r.textContent.includes('new 19999'))", 5_000);
  });
});
