import { mkdtempSync } from 'node:fs';
import { createServer, type Socket } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { launchDesktop, type DesktopSession } from './harness';

const EXPECTED_POLICY =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; " +
  "connect-src 'self' ipc: http://ipc.localhost https://api.anthropic.com http://localhost:11434 " +
  "http://127.0.0.1:11434 http://[::1]:11434; img-src 'self' data: blob:; media-src 'self' data: blob:; " +
  "worker-src 'self' blob:; object-src 'none'; frame-ancestors 'none'; base-uri 'self'; form-action 'self'";

describe('desktop shell', () => {
  let session: DesktopSession | undefined;
  afterEach(async () => {
    await session?.close();
    session = undefined;
  });

  it('serves the embedded interface with its policy and answers the bridge', async () => {
    session = await launchDesktop();
    expect(await session.title()).toBe('velmaris');
    expect(await session.url()).toBe('app://localhost/index.html');
    expect(await session.execute("return document.querySelector('.app-frame').dataset.desktop")).toBe('true');

    const document = await session.executeAsync<{ status: number; policy: string | null }>(
      `const done = arguments[arguments.length - 1];
       fetch(location.href).then((r) => done({ status: r.status, policy: r.headers.get('Content-Security-Policy') }),
                                 (e) => done({ status: -1, policy: String(e) }));`,
    );
    expect(document).toEqual({ status: 200, policy: EXPECTED_POLICY });

    const missing = await session.executeAsync<number>(
      `const done = arguments[arguments.length - 1];
       fetch('app://localhost/no/such/file.js').then((r) => done(r.status), () => done(-1));`,
    );
    expect(missing).toBe(404);

    const inline = await session.executeAsync<{ ran: boolean; violation: string | null }>(
      `const done = arguments[arguments.length - 1];
       let violation = null;
       document.addEventListener('securitypolicyviolation', (e) => { violation = e.violatedDirective; });
       const script = document.createElement('script');
       script.textContent = 'window.__inlineRan = true;';
       document.body.appendChild(script);
       setTimeout(() => done({ ran: window.__inlineRan === true, violation }), 200);`,
    );
    expect(inline.ran).toBe(false);
    expect(inline.violation).toMatch(/^script-src/);

    const bridge = await session.executeAsync<{ unknown: string; info: unknown; badArgs: string }>(
      `const done = arguments[arguments.length - 1];
       const b = window.velmarisBridge;
       Promise.all([
         b.invoke('no_such_command', {}).then(() => 'resolved', (e) => e),
         b.invoke('app_get_info', {}),
         b.invoke('native_get_diff_page', { sessionId: 's', layout: 'diagonal', start: 0 }).then(() => 'resolved', (e) => e),
       ]).then(([unknown, info, badArgs]) => done({ unknown, info, badArgs }), (e) => done({ unknown: String(e) }));`,
    );
    expect(bridge.unknown).toBe('不明なコマンドです: no_such_command');
    expect(bridge.info).toEqual({ productName: 'velmaris', version: '0.3.1', identifier: 'jp.torvanell.velmaris' });
    expect(typeof bridge.badArgs).toBe('string');

    // Raw messages that skip the bridge script are refused, and the program keeps answering.
    const raw = await session.executeAsync<string[]>(
      `const done = arguments[arguments.length - 1];
       const handler = window.webkit.messageHandlers.velmaris;
       Promise.all([handler.postMessage(42), handler.postMessage('{"command":'), handler.postMessage('{"command":"app_get_info","args":[1]}')])
         .then((replies) => done(replies.map((r) => JSON.parse(r).ok)), (e) => done([String(e)]));`,
    );
    expect(raw).toEqual([false, false, false]);
    expect(await session.title()).toBe('velmaris');
  });

  it('refuses a deeply nested raw message and keeps answering', async () => {
    session = await launchDesktop();
    const replies = await session.executeAsync<unknown[]>(
      `const done = arguments[arguments.length - 1];
       const handler = window.webkit.messageHandlers.velmaris;
       const deep = '{"command":"app_get_info","args":' + '{"a":['.repeat(50000) + ']}'.repeat(50000) + '}';
       handler.postMessage(deep)
         .then((reply) => Promise.all([reply, window.velmarisBridge.invoke('app_get_info', {})]))
         .then(([reply, info]) => done([JSON.parse(reply), info]), (e) => done([String(e)]));`,
    );
    expect(replies).toEqual([
      { ok: false, error: 'コマンド app_get_info の引数が深すぎます（64 段まで）' },
      { productName: 'velmaris', version: '0.3.1', identifier: 'jp.torvanell.velmaris' },
    ]);
  });

  it('opens no connection for preconnect, prefetch, hover or a click on an outside link', async () => {
    const seen: Socket[] = [];
    const listener = createServer((socket) => {
      seen.push(socket);
      socket.destroy();
    });
    await new Promise<void>((done) => listener.listen(0, '127.0.0.1', done));
    const address = listener.address();
    const port = typeof address === 'object' && address ? address.port : 0;
    const outside = `http://127.0.0.1:${port}`;
    try {
      session = await launchDesktop();
      await session.execute(
        `const outside = arguments[0];
         for (const rel of ['preconnect', 'dns-prefetch', 'prefetch', 'preload']) {
           const link = document.createElement('link');
           link.rel = rel;
           link.href = outside + '/' + rel;
           if (rel === 'preload') link.as = 'image';
           document.head.appendChild(link);
         }
         const style = 'position:fixed;left:10px;width:200px;height:40px;z-index:99999;background:#fff';
         for (const [id, target, top] of [['outside-new-window', '_blank', 10], ['outside-same-window', '', 60]]) {
           const a = document.createElement('a');
           a.id = id;
           a.href = outside + '/' + id;
           if (target) a.target = target;
           a.textContent = id;
           a.setAttribute('style', style + ';top:' + top + 'px');
           document.body.appendChild(a);
         }`,
        [outside],
      );
      await session.hover('#outside-new-window');
      await session.click('#outside-new-window');
      await session.hover('#outside-same-window');
      await session.click('#outside-same-window');
      await session.execute("window.open(arguments[0] + '/open', '_blank')", [outside]);
      // Give a speculative connection time to arrive; the page must stay where it is.
      await new Promise((r) => setTimeout(r, 1500));
      expect(await session.url()).toBe('app://localhost/index.html');
      expect(await session.execute('return window.velmarisBridge.invoke("app_get_info", {}).then((i) => i.productName)')).toBe('velmaris');
      expect(seen.length).toBe(0);
    } finally {
      listener.close();
    }
  });

  it('keeps local storage across a restart', async () => {
    const dataHome = mkdtempSync(join(tmpdir(), 'velmaris-restart-'));
    session = await launchDesktop({ dataHome });
    await session.execute("localStorage.setItem('velmaris.test.v1', '保存された値')");
    await session.close();
    session = await launchDesktop({ dataHome });
    expect(await session.execute("return localStorage.getItem('velmaris.test.v1')")).toBe('保存された値');
  });
});
