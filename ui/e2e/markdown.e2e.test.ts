// A Markdown pair rendered in the browser: safe display, blocked outside images, linked panes.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openWebBuild, type WebBuildSession } from './harness';

const DOT = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

describe('Markdown viewer in the browser', () => {
  let session: WebBuildSession;
  const outside: string[] = [];
  beforeAll(async () => {
    session = await openWebBuild();
    await session.page.waitForSelector('html[data-velmaris-ready="true"]');
    session.page.on('request', (request) => {
      if (!request.url().startsWith(session.baseUrl) && !request.url().startsWith('data:') && !request.url().startsWith('blob:')) outside.push(request.url());
    });
  });
  afterAll(async () => {
    await session?.close();
  });

  it('renders both sides with outside images blocked, data images shown and scripts inert', async () => {
    const { page } = session;
    const left = `# 手順\n\n![図](https://images.example/diagram.png)\n\n<script>window.__ran = true</script>\n<img src=x onerror="window.__ran = true">\n\n[危険](javascript:window.__ran=true)\n\n${'段落\n\n'.repeat(80)}`;
    const right = `# 手順（改）\n\n![点](${DOT})\n\n\`\`\`mermaid\ngraph TD; A-->B\n\`\`\`\n\n${'段落\n\n'.repeat(80)}`;
    await page.getByTestId('file-input-left').setInputFiles([
      { name: 'a.md', mimeType: 'text/markdown', buffer: Buffer.from(left) },
      { name: 'b.md', mimeType: 'text/markdown', buffer: Buffer.from(right) },
    ]);
    await page.getByRole('button', { name: '比較する', exact: true }).click();
    await page.getByRole('radio', { name: 'レンダリング' }).click();
    const leftPane = page.getByRole('region', { name: '左: a.md' });
    const rightPane = page.getByRole('region', { name: '右: b.md' });
    await leftPane.getByRole('heading', { name: '手順' }).waitFor();
    expect(await leftPane.getByRole('img', { name: '外部画像はブロックされました: 図' }).textContent()).toBe('外部画像はブロックされました（図）');
    expect(await rightPane.locator('img[alt="点"]').evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(1);
    expect(await rightPane.locator('code.language-text').textContent()).toContain('graph TD');
    expect(await leftPane.textContent()).toContain('<script>');
    await leftPane.getByText('[危険](javascript:window.__ran=true)').waitFor();
    expect(await page.evaluate(() => (window as unknown as { __ran?: boolean }).__ran)).toBeUndefined();

    // Scrolling one pane takes the other to the same place.
    await leftPane.locator('.md-body').evaluate((pane) => (pane.scrollTop = (pane.scrollHeight - pane.clientHeight) / 2));
    await page.waitForFunction(() => {
      const [a, b] = [...document.querySelectorAll<HTMLElement>('.md-body')];
      const fa = a.scrollTop / (a.scrollHeight - a.clientHeight);
      const fb = b.scrollTop / (b.scrollHeight - b.clientHeight);
      return Math.abs(fa - fb) < 0.02 && fb > 0.3;
    });
    expect(outside).toEqual([]);
  });
});
