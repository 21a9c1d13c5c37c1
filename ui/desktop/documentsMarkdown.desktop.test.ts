// A Markdown pair rendered in the real program (WebKitGTK) under its content-security policy:
// an outside image replaced and never requested, an inline image drawn, and Mermaid, once
// switched on, loaded from the embedded assets and drawing its diagram.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktop, policyViolations, recordPolicyViolations, type DesktopSession } from './harness';

const DOT = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

describe('Markdown rendered in the desktop program', () => {
  let session: DesktopSession;
  beforeAll(async () => {
    session = await launchDesktop();
    await recordPolicyViolations(session);
  }, 60_000);
  afterAll(async () => {
    await session?.close();
  });

  it('blocks the outside image, shows the data: image and draws Mermaid with no policy violation', async () => {
    const left = `# 手順\n\n![図](https://images.example/diagram.png)\n\n<img src=x onerror="window.__ran = true">\n\n\`\`\`mermaid\ngraph TD; 開始-->終了\n\`\`\`\n`;
    const right = `# 手順（改）\n\n![点](${DOT})\n\n\`\`\`mermaid\ngraph TD; 開始-->確認-->終了\n\`\`\`\n`;
    await session.execute(
      `const [l, r] = arguments;
       const input = document.querySelector('[data-testid="file-input-left"]');
       const transfer = new DataTransfer();
       transfer.items.add(new File([l], 'a.md', { type: 'text/markdown' }));
       transfer.items.add(new File([r], 'b.md', { type: 'text/markdown' }));
       input.files = transfer.files;
       input.dispatchEvent(new Event('change', { bubbles: true }));`,
      [left, right],
    );
    await session.waitFor(`return [...document.querySelectorAll('button')].some((b) => b.textContent === '比較する' && !b.disabled)`, 30_000);
    await session.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent === '比較する').click()`);
    await session.waitFor(`return [...document.querySelectorAll('[role="radio"]')].some((b) => b.textContent === 'レンダリング')`, 30_000);
    await session.execute(`[...document.querySelectorAll('[role="radio"]')].find((b) => b.textContent === 'レンダリング').click()`);

    const pane = (side: string) => `document.querySelector('section[aria-label^="${side}: "] .md-body')`;
    const shown = await session.waitFor<{ blocked: string; dot: number; code: string }>(
      `const l = ${pane('左')}, r = ${pane('右')};
       const img = r?.querySelector('img[alt="点"]');
       if (!l || !img || !img.complete) return null;
       return { blocked: l.querySelector('.md-blocked-image')?.textContent ?? '', dot: img.naturalWidth, code: r.querySelector('code.language-text')?.textContent ?? '' };`,
      30_000,
    );
    expect(shown).toEqual({ blocked: '外部画像はブロックされました（図）', dot: 1, code: 'graph TD; 開始-->確認-->終了\n' });

    await session.execute(`[...document.querySelectorAll('label')].find((l) => l.textContent.includes('Mermaid を有効化')).querySelector('input').click()`);
    const labels = await session.waitFor<string[][]>(
      `const sides = [${pane('左')}, ${pane('右')}].map((p) => [...(p?.querySelectorAll('.md-diagram svg') ?? [])]);
       if (sides.some((s) => s.length !== 1)) return null;
       return sides.map(([svg]) => [...svg.querySelectorAll('g.node')].map((n) => n.textContent.trim()).sort());`,
      60_000,
    );
    expect(labels).toEqual([
      ['終了', '開始'].sort(),
      ['確認', '終了', '開始'].sort(),
    ]);
    expect(await session.execute('return window.__ran ?? null')).toBeNull();
    expect(await policyViolations(session)).toEqual([]);
  }, 120_000);
});
