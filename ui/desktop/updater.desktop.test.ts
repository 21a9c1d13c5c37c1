// The updater in the real program against a local HTTPS server with a key and certificate made
// here: the check at start, the offer, the download with its install, and the connection log.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktop, type DesktopSession } from './harness';

const REPO = resolve(__dirname, '..', '..');
const SERVER = join(REPO, 'backend/app/updater/tests/https_test_server.py');

describe('updater in the desktop program', () => {
  let dir: string;
  let install: string;
  let server: ChildProcess;
  let port: number;
  let session: DesktopSession | undefined;

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'velmaris-update-'));
    install = join(dir, 'install');
    const serve = join(dir, 'serve');
    const pkg = join(dir, 'pkg');
    for (const d of [install, serve, pkg]) mkdirSync(d);
    // The program runs from a copy, so that installing replaces the copy and not the build.
    for (const name of ['velmaris', 'libvelmaris_desktop.so']) copyFileSync(join(REPO, 'build', name), join(install, name));
    execFileSync('chmod', ['755', join(install, 'velmaris')]);
    execFileSync('minisign', ['-G', '-W', '-f', '-p', join(dir, 'k.pub'), '-s', join(dir, 'k.key')], { stdio: 'ignore' });
    writeFileSync(join(pkg, 'velmaris'), '#!/bin/sh\necho 0.9.0\n');
    writeFileSync(join(pkg, 'libvelmaris_desktop.so'), 'module 0.9.0');
    execFileSync('tar', ['-czf', join(serve, 'velmaris.tar.gz'), '-C', pkg, 'velmaris', 'libvelmaris_desktop.so']);
    execFileSync('minisign', ['-S', '-s', join(dir, 'k.key'), '-m', join(serve, 'velmaris.tar.gz'), '-x', join(dir, 'p.minisig'), '-t', 'velmaris 0.9.0'], { stdio: 'ignore' });
    execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=localhost', '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem')], { stdio: 'ignore' });
    server = spawn('python3', [SERVER, serve, join(dir, 'cert.pem'), join(dir, 'key.pem')], { stdio: ['ignore', 'pipe', 'ignore'] });
    port = await new Promise<number>((done) => createInterface({ input: server.stdout! }).once('line', (line) => done(Number(line))));
    const signature = readFileSync(join(dir, 'p.minisig')).toString('base64');
    writeFileSync(
      join(serve, 'latest.json'),
      JSON.stringify({ version: '0.9.0', notes: '大きな\n\n更新', platforms: { 'linux-x86_64': { url: `https://127.0.0.1:${port}/velmaris.tar.gz`, signature } } }),
    );
    session = await launchDesktop({
      binary: join(install, 'velmaris'),
      extraArgs: [
        `--updater-endpoint=https://127.0.0.1:${port}/latest.json`,
        `--updater-public-key=${readFileSync(join(dir, 'k.pub')).toString('base64')}`,
        `--updater-ca-file=${join(dir, 'cert.pem')}`,
      ],
    });
  }, 60_000);

  afterAll(async () => {
    await session?.close();
    server?.kill();
  });

  const log = () =>
    session!.executeAsync<{ entries: { purpose: string; host: string }[] }>(
      `const done = arguments[arguments.length - 1];
       window.velmarisBridge.invoke('app_connection_log', {}).then(done, (e) => done({ error: String(e) }));`,
    );

  it('checks at start, logs only that connection, and installs the signed package with progress', async () => {
    const offer = await session!.waitFor<string>(
      `const t = [...document.querySelectorAll('.toast')].find((n) => n.textContent.includes('velmaris 0.9.0 を利用できます'));
       return t ? t.textContent : null;`,
    );
    expect(offer).toContain('大きな 更新');
    expect((await log()).entries).toEqual([expect.objectContaining({ purpose: 'update-check', host: `127.0.0.1:${port}` })]);

    await session!.execute(`[...document.querySelectorAll('.toast-action')].find((b) => b.textContent === '更新').click();`);
    await session!.waitFor(`return [...document.querySelectorAll('.toast-title')].some((n) => n.textContent === '更新をインストールしました。再起動します…')`, 15_000);
    expect(readFileSync(join(install, 'velmaris'), 'utf8')).toBe('#!/bin/sh\necho 0.9.0\n');
    expect(readFileSync(join(install, 'libvelmaris_desktop.so'), 'utf8')).toBe('module 0.9.0');
  }, 60_000);
});
