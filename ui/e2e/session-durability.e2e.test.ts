// Typing that autosave wrote survives the browser being killed right after: Chromium writes local
// storage to disk seconds late, the session's IndexedDB copy is on disk when its write completes.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchKillableChromium, serveStatic } from './harness';

const COPY_HAS = `([mark]) => new Promise((done) => {
  const open = indexedDB.open('velmaris.session-copy.v1');
  open.onerror = () => done(false);
  open.onsuccess = () => {
    if (!open.result.objectStoreNames.contains('records')) return done(false);
    const get = open.result.transaction('records').objectStore('records').get('velmaris.session.v1');
    get.onsuccess = () => done(String(get.result ?? '').includes(mark));
    get.onerror = () => done(false);
  };
})`;

describe('the autosaved session after a killed browser', () => {
  let server: { url: string; close(): Promise<void> };
  let profile = '';
  beforeAll(async () => {
    server = await serveStatic({ '/': resolve(process.env.VELMARIS_DIST ?? join(__dirname, '..', 'dist')) });
    profile = mkdtempSync(join(tmpdir(), 'velmaris-killed-'));
  });
  afterAll(async () => {
    await server?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it('comes back when the browser is killed just after autosave wrote it', async () => {
    const marker = `停電の直前 ${Date.now()}`;
    let browser = await launchKillableChromium(profile, server.url);
    try {
      await browser.page.getByLabel('変更前のテキスト').fill(`${marker}\n左の行`);
      await browser.page.getByLabel('変更後のテキスト').fill(`${marker}\n右の行`);
      await browser.page.waitForFunction((mark) => (localStorage.getItem('velmaris.session.v1') ?? '').includes(mark), marker, { polling: 10 });
      await browser.page.waitForFunction(COPY_HAS, [marker], { polling: 10, timeout: 5_000 });
    } finally {
      await browser.kill();
    }

    browser = await launchKillableChromium(profile, server.url);
    try {
      const left = browser.page.getByLabel('変更前のテキスト');
      await browser.page.waitForFunction((mark) => (document.querySelector('textarea[data-side="left"]') as HTMLTextAreaElement | null)?.value.includes(mark), marker, { timeout: 10_000 });
      expect(await left.inputValue()).toBe(`${marker}\n左の行`);
      expect(await browser.page.getByLabel('変更後のテキスト').inputValue()).toBe(`${marker}\n右の行`);
      // Local storage holds the record again, in its own format.
      const stored = JSON.parse((await browser.page.evaluate(() => localStorage.getItem('velmaris.session.v1'))) ?? '{}');
      expect(stored).toMatchObject({ v: 1, leftContent: `${marker}\n左の行`, inputStage: 'editing' });
    } finally {
      await browser.kill();
    }
  });
});
