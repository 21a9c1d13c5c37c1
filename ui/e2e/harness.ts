// Browser test harness: serves the built interface on loopback and opens it in
// Debian's Chromium through playwright-core. Never downloads a browser.
import { spawn } from 'node:child_process';
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';

const UI_ROOT = resolve(__dirname, '..');
const CONTENT_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.wasm': 'application/wasm',
  '.map': 'application/json',
};

/**
 * A time the page must keep within. The goal itself is a benchmark's to hold
 * (`VELMARIS_BENCH=1`): the ordinary run shares a small machine with other
 * work, so there it only catches a page that froze or a search that ran away.
 */
const ORDINARY_RUN_SLACK = 10;
export function timeLimitMs(goalMs: number): number {
  return process.env.VELMARIS_BENCH ? goalMs : goalMs * ORDINARY_RUN_SLACK;
}

export function chromiumPath(): string {
  const fromEnv = process.env.VELMARIS_CHROMIUM;
  if (fromEnv) return fromEnv;
  for (const dir of (process.env.PATH ?? '').split(':')) {
    const candidate = join(dir, 'chromium');
    if (dir && existsSync(candidate)) return candidate;
  }
  return '/usr/bin/chromium';
}

/** Serves `mounts` (URL prefix → folder) on 127.0.0.1; only files inside a mount are served. */
export async function serveStatic(mounts: Record<string, string>): Promise<{ url: string; close(): Promise<void> }> {
  const entries = Object.entries(mounts).sort((a, b) => b[0].length - a[0].length);
  const server: Server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://127.0.0.1').pathname);
    for (const [prefix, folder] of entries) {
      if (!path.startsWith(prefix)) continue;
      const relative = path.slice(prefix.length) || 'index.html';
      const file = normalize(join(folder, relative));
      if (!file.startsWith(resolve(folder) + sep) || !existsSync(file) || !statSync(file).isFile()) break;
      response.writeHead(200, {
        'Content-Type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      createReadStream(file).pipe(response);
      return;
    }
    response.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
    response.end('見つかりません');
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}

export async function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

export interface WebBuildSession {
  page: Page;
  context: BrowserContext;
  browser: Browser;
  baseUrl: string;
  /** Console errors and uncaught page errors seen so far. */
  errors: string[];
  close(): Promise<void>;
}

export interface WebBuildOptions {
  dist?: string;
  distTest?: string;
}

/** Serves the product build at / and the test pages at /__test/, and opens `path` in a new page. */
export async function openWebBuild(path = 'index.html', options: WebBuildOptions = {}): Promise<WebBuildSession> {
  const dist = resolve(options.dist ?? process.env.VELMARIS_DIST ?? join(UI_ROOT, 'dist'));
  const distTest = resolve(options.distTest ?? process.env.VELMARIS_DIST_TEST ?? join(UI_ROOT, 'dist-test'));
  const server = await serveStatic({ '/__test/': distTest, '/': dist });
  const browser = await launchChromium();
  const context = await browser.newContext({ locale: 'ja-JP', viewport: { width: 1400, height: 900 } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await page.goto(server.url + path.replace(/^\//, ''));
  return {
    page,
    context,
    browser,
    baseUrl: server.url,
    errors,
    close: async () => {
      await browser.close().catch(() => {});
      await server.close();
    },
  };
}

export interface KillableChromium {
  page: Page;
  /** Kills every process of the browser at once, as a crash or a power cut would. */
  kill(): Promise<void>;
}

/**
 * Chromium started here rather than by playwright, on a profile folder of the caller's, so that
 * it can be killed with SIGKILL and started again on the same profile and origin. With `url`
 * the workspace is opened and waited for; without, the page stays blank.
 */
export async function launchKillableChromium(profile: string, url?: string): Promise<KillableChromium> {
  const child = spawn(
    chromiumPath(),
    [
      '--headless=new',
      '--no-sandbox',
      '--remote-debugging-port=0',
      `--user-data-dir=${profile}`,
      '--no-first-run',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      'about:blank',
    ],
    { detached: true, stdio: ['ignore', 'ignore', 'pipe'] },
  );
  const endpoint = await new Promise<string>((done, fail) => {
    let seen = '';
    const timer = setTimeout(() => fail(new Error(`Chromium gave no DevTools endpoint: ${seen}`)), 20_000);
    child.stderr!.on('data', (chunk: Buffer) => {
      seen += chunk.toString();
      const match = /DevTools listening on (ws:\/\/\S+)/.exec(seen);
      if (match) {
        clearTimeout(timer);
        done(match[1]);
      }
    });
  });
  const browser = await chromium.connectOverCDP(endpoint);
  const context = browser.contexts()[0];
  const page = context.pages()[0] ?? (await context.newPage());
  if (url !== undefined) {
    await page.goto(url);
    await page.waitForSelector('html[data-velmaris-ready="true"]');
  }
  return {
    page,
    kill: async () => {
      process.kill(-child.pid!, 'SIGKILL');
      await new Promise<void>((done) => (child.exitCode !== null || child.signalCode !== null ? done() : child.once('exit', () => done())));
      await browser.close().catch(() => {});
    },
  };
}

/** Waits until the page has painted and the workspace's tabs are there. */
export async function workspaceReady(page: Page): Promise<void> {
  await page.waitForSelector('html[data-velmaris-ready="true"]');
  await page.getByRole('tablist', { name: '比較セッション' }).waitFor();
}

/** Sets both text areas at once, as a paste would; typing long texts through the driver takes minutes. */
export async function pasteTexts(page: Page, left: string, right: string): Promise<void> {
  await page.evaluate(
    ([l, r]) => {
      const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
      for (const [side, text] of [['left', l], ['right', r]]) {
        const area = document.querySelector<HTMLTextAreaElement>(`textarea[data-side="${side}"]`)!;
        setter.call(area, text);
        area.dispatchEvent(new Event('input', { bubbles: true }));
      }
    },
    [left, right],
  );
}
