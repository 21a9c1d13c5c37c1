// Desktop test harness: runs the real build/velmaris under Xvfb and drives its
// web view through WebKitWebDriver (plain WebDriver over HTTP). Every process
// it starts is stopped by close(), also when a test fails.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const REPO_ROOT = resolve(__dirname, '..', '..');
const STARTUP_TIMEOUT_MS = 20_000;
const COMMAND_TIMEOUT_MS = 60_000;
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export interface DesktopOptions {
  /** XDG data/cache home of the program: a later launch with the same folder sees the same local storage. */
  dataHome?: string;
  /** Test mode of the native dialogs: each answers with the first line of this file. */
  dialogAnswersFile?: string;
  binary?: string;
  extraArgs?: string[];
  env?: Record<string, string>;
}

export interface DesktopSession {
  dataHome: string;
  /** Runs a synchronous script in the page; `arguments` holds args. */
  execute<T = unknown>(script: string, args?: unknown[]): Promise<T>;
  /** Runs a script whose last argument is a callback to call with the result. */
  executeAsync<T = unknown>(script: string, args?: unknown[]): Promise<T>;
  /** Polls a script (returning a truthy value when done) until it succeeds; returns that value. */
  waitFor<T = unknown>(script: string, timeoutMs?: number, args?: unknown[]): Promise<T>;
  click(css: string): Promise<void>;
  /** Moves the pointer over the element's centre, as a user's hover. */
  hover(css: string): Promise<void>;
  typeInto(css: string, text: string): Promise<void>;
  findElement(css: string): Promise<string>;
  title(): Promise<string>;
  /** Titles of the program's top-level windows as the X server has them (what a window manager shows). */
  windowTitles(): Promise<string[]>;
  url(): Promise<string>;
  screenshot(path: string): Promise<void>;
  close(): Promise<void>;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(data: Buffer): number {
  let c = 0xffffffff;
  for (const byte of data) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** Converts Xvfb's 24-bit ZPixmap XWD frame buffer to a PNG. */
function xwdToPng(xwd: Buffer): Buffer {
  const headerSize = xwd.readUInt32BE(0);
  const width = xwd.readUInt32BE(16);
  const height = xwd.readUInt32BE(20);
  const bitsPerPixel = xwd.readUInt32BE(44);
  const bytesPerLine = xwd.readUInt32BE(48);
  const colourCount = xwd.readUInt32BE(76);
  const littleEndian = xwd.readUInt32BE(28) === 0;
  const pixels = headerSize + colourCount * 12;
  const bytes = bitsPerPixel / 8;
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const out = y * (width * 3 + 1);
    for (let x = 0; x < width; x++) {
      const at = pixels + y * bytesPerLine + x * bytes;
      const value = littleEndian ? xwd.readUIntLE(at, 3) : xwd.readUIntBE(at + bytes - 3, 3);
      raw[out + 1 + x * 3] = (value >> 16) & 0xff;
      raw[out + 2 + x * 3] = (value >> 8) & 0xff;
      raw[out + 3 + x * 3] = value & 0xff;
    }
  }
  const chunk = (kind: string, data: Buffer) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(kind, 'ascii'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => done(port));
    });
  });
}

function stop(child: ChildProcess | undefined): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
    }, 3000);
    child.once('exit', () => {
      clearTimeout(timer);
      done();
    });
    child.kill('SIGTERM');
  });
}

/** The UTF-8 names (_NET_WM_NAME) of the root window's mapped children, read with xwininfo and xprop. */
function x11WindowTitles(display: string): string[] {
  const env = { ...process.env, DISPLAY: display, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' };
  const tree = execFileSync('xwininfo', ['-root', '-children'], { env, encoding: 'utf8' });
  const titles: string[] = [];
  for (const [, id] of tree.matchAll(/^\s+(0x[0-9a-f]+) /gm)) {
    const prop = execFileSync('xprop', ['-id', id, '_NET_WM_NAME'], { env, encoding: 'utf8' });
    const name = /= "(.*)"$/m.exec(prop);
    if (name) titles.push(JSON.parse(`"${name[1]}"`) as string);
  }
  return titles;
}

async function startXvfb(frameBufferDir: string): Promise<{ display: string; process: ChildProcess }> {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp', '-fbdir', frameBufferDir], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise<string>((done, fail) => {
    const timer = setTimeout(() => fail(new Error('Xvfb did not start')), STARTUP_TIMEOUT_MS);
    let text = '';
    child.stdio[3]?.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) {
        clearTimeout(timer);
        done(':' + text.trim());
      }
    });
    child.once('exit', (code) => fail(new Error(`Xvfb exited with ${code}`)));
  });
  return { display, process: child };
}

async function request(base: string, method: string, path: string, body?: unknown): Promise<unknown> {
  const response = await fetch(base + path, {
    method,
    headers: { 'Content-Type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(COMMAND_TIMEOUT_MS),
  });
  const answer = (await response.json().catch(() => ({}))) as { value?: unknown };
  const value = answer.value as { error?: string; message?: string } | undefined;
  if (!response.ok || (value && typeof value === 'object' && 'error' in value && value.error)) {
    throw new Error(`WebDriver ${method} ${path}: ${value?.error ?? response.status} ${value?.message ?? ''}`);
  }
  return answer.value;
}

async function waitForDriver(base: string): Promise<void> {
  const deadline = Date.now() + STARTUP_TIMEOUT_MS;
  while (Date.now() < deadline) {
    try {
      await request(base, 'GET', '/status');
      return;
    } catch {
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  throw new Error('WebKitWebDriver did not answer');
}

export async function launchDesktop(options: DesktopOptions = {}): Promise<DesktopSession> {
  const binary = resolve(options.binary ?? process.env.VELMARIS_BINARY ?? join(REPO_ROOT, 'build', 'velmaris'));
  if (!existsSync(binary)) throw new Error(`${binary} is missing: build the program first`);
  const dataHome = options.dataHome ?? mkdtempSync(join(tmpdir(), 'velmaris-desktop-'));
  const started: ChildProcess[] = [];
  const cleanup = async () => {
    for (const child of started.reverse()) await stop(child);
  };
  try {
    const frameBufferDir = mkdtempSync(join(tmpdir(), 'velmaris-fb-'));
    const xvfb = await startXvfb(frameBufferDir);
    started.push(xvfb.process);
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      stdio: ['ignore', 'ignore', process.env.VELMARIS_DESKTOP_DEBUG ? 'inherit' : 'ignore'],
      env: {
        ...process.env,
        DISPLAY: xvfb.display,
        XDG_DATA_HOME: join(dataHome, 'data'),
        XDG_CACHE_HOME: join(dataHome, 'cache'),
        XDG_CONFIG_HOME: join(dataHome, 'config'),
        NO_AT_BRIDGE: '1',
        GTK_A11Y: 'none',
        // Software compositing under Xvfb paints nothing; the plain path paints the real page.
        WEBKIT_DISABLE_COMPOSITING_MODE: '1',

        ...options.env,
      },
    });
    started.push(driver);
    const base = `http://127.0.0.1:${port}`;
    await waitForDriver(base);
    const args = ['--automation'];
    if (options.dialogAnswersFile) args.push(`--dialog-answers=${options.dialogAnswersFile}`);
    args.push(...(options.extraArgs ?? []));
    const created = (await request(base, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    })) as { sessionId: string };
    const s = `/session/${created.sessionId}`;

    const session: DesktopSession = {
      dataHome,
      execute: async <T>(script: string, scriptArgs: unknown[] = []) =>
        (await request(base, 'POST', `${s}/execute/sync`, { script, args: scriptArgs })) as T,
      executeAsync: async <T>(script: string, scriptArgs: unknown[] = []) =>
        (await request(base, 'POST', `${s}/execute/async`, { script, args: scriptArgs })) as T,
      waitFor: async <T>(script: string, timeoutMs = 15_000, scriptArgs: unknown[] = []) => {
        const deadline = Date.now() + timeoutMs;
        let last: unknown;
        for (;;) {
          try {
            last = await session.execute(script, scriptArgs);
            if (last) return last as T;
          } catch (error) {
            last = error;
          }
          if (Date.now() > deadline) throw new Error(`timed out waiting for: ${script} (last: ${String(last)})`);
          await new Promise((r) => setTimeout(r, 100));
        }
      },
      findElement: async (css: string) => {
        const found = (await request(base, 'POST', `${s}/element`, { using: 'css selector', value: css })) as Record<string, string>;
        return found[ELEMENT_KEY];
      },
      click: async (css: string) => {
        const id = await session.findElement(css);
        await request(base, 'POST', `${s}/element/${id}/click`, {});
      },
      hover: async (css: string) => {
        const id = await session.findElement(css);
        await request(base, 'POST', `${s}/actions`, {
          actions: [
            {
              type: 'pointer',
              id: 'mouse',
              parameters: { pointerType: 'mouse' },
              actions: [{ type: 'pointerMove', duration: 0, origin: { [ELEMENT_KEY]: id }, x: 0, y: 0 }],
            },
          ],
        });
      },
      typeInto: async (css: string, text: string) => {
        const id = await session.findElement(css);
        await request(base, 'POST', `${s}/element/${id}/value`, { text });
      },
      title: async () => (await request(base, 'GET', `${s}/title`)) as string,
      windowTitles: async () => x11WindowTitles(xvfb.display),
      url: async () => (await request(base, 'GET', `${s}/url`)) as string,
      // Taken from the X server's frame buffer: what a person at that screen would see.
      screenshot: async (path: string) => {
        writeFileSync(path, xwdToPng(readFileSync(join(frameBufferDir, 'Xvfb_screen0'))));
      },
      close: async () => {
        await request(base, 'DELETE', s).catch(() => {});
        await cleanup();
      },
    };
    await session.waitFor("return document.documentElement.dataset.velmarisReady === 'true'", STARTUP_TIMEOUT_MS);
    return session;
  } catch (error) {
    await cleanup();
    throw error;
  }
}

/** Starts recording the page's content-security policy violations; `policyViolations` reads them. */
export async function recordPolicyViolations(session: DesktopSession): Promise<void> {
  await session.execute(`window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));`);
}

/** Each violation recorded since `recordPolicyViolations`, as "{directive} {blocked address}". */
export function policyViolations(session: DesktopSession): Promise<string[]> {
  return session.execute<string[]>('return window.__violations');
}
