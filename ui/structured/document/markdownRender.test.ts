// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { isAllowedImage, renderMarkdown, withMermaidAsText } from './markdownRender';

const PAGE = 'app://localhost/index.html';
const render = (source: string, mermaid = false) => renderMarkdown(source, { mermaid, pageAddress: 'http://127.0.0.1:5000/index.html' }) ?? '';

describe('safe rendering', () => {
  it.each([
    ['a script element is shown as text', '<script>window.hacked = 1</script>', '&lt;script&gt;'],
    ['an event attribute is shown as text', '<img src=x onerror="alert(1)">', '&lt;img src=x onerror='],
    ['a javascript: link stays text', '[click](javascript:alert(1))', '[click](javascript:alert(1))'],
  ])('%s', (_why, source, kept) => {
    const html = render(source);
    expect(html).toContain(kept);
    const box = document.createElement('div');
    box.innerHTML = html;
    expect(box.querySelector('script, [onerror], a[href^="javascript"]')).toBeNull();
  });

  it('keeps http, mailto and tel links', () => {
    const box = document.createElement('div');
    box.innerHTML = render('[a](https://example.com) [b](mailto:x@example.com) [c](tel:+81-3-0000)');
    expect([...box.querySelectorAll('a')].map((a) => a.getAttribute('href'))).toEqual(['https://example.com', 'mailto:x@example.com', 'tel:+81-3-0000']);
  });

  it('replaces an outside image by its placeholder and shows a data: image', () => {
    const box = document.createElement('div');
    box.innerHTML = render('![ロゴ](https://cdn.example/logo.png) ![点](data:image/png;base64,iVBORw0KGgo=)');
    const blocked = box.querySelector('.md-blocked-image')!;
    expect(blocked.textContent).toBe('外部画像はブロックされました（ロゴ）');
    expect(blocked.getAttribute('title')).toBe('Blocked URL: https://cdn.example/logo.png');
    expect(blocked.getAttribute('aria-label')).toBe('外部画像はブロックされました: ロゴ');
    expect([...box.querySelectorAll('img')].map((i) => i.getAttribute('src'))).toEqual(['data:image/png;base64,iVBORw0KGgo=']);
  });

  it('renders tables and highlights code', () => {
    const html = render('| a | b |\n|---|---|\n| 1 | 2 |\n\n```js\nconst x = 1;\n```\n');
    expect(html).toContain('<table>');
    expect(html).toContain('token keyword');
  });

  it('says nothing for an empty side', () => {
    expect(renderMarkdown(' \n\t', { mermaid: false, pageAddress: PAGE })).toBeNull();
  });
});

describe('images', () => {
  it.each([
    ['data:image/png;base64,AAA', true],
    ['blob:app://localhost/1234', true],
    ['pics/a.png', true],
    ['app://localhost/a.png', true],
    ['https://example.com/a.png', false],
    ['//example.com/a.png', false],
    ['data:text/html,<b>', false],
  ])('%s allowed: %s', (src, allowed) => {
    expect(isAllowedImage(src, PAGE)).toBe(allowed);
  });
});

describe('mermaid fences', () => {
  it.each([
    ['```mermaid\ngraph TD\n```', '```text\ngraph TD\n```'],
    ['  ~~~~ Mermaid\nx\n~~~~', '  ~~~~text\nx\n~~~~'],
    ['```js\nmermaid\n```', '```js\nmermaid\n```'],
  ])('%j', (source, expected) => {
    expect(withMermaidAsText(source)).toBe(expected);
  });
});
