// Markdown drawn safely: raw HTML is shown as text, the output is sanitised, images from
// elsewhere are replaced by a placeholder and never fetched, and Mermaid stays code until asked.
import DOMPurify from 'dompurify';
import MarkdownIt from 'markdown-it';
import Prism from 'prismjs';

export const EMPTY_MARKDOWN_MESSAGE = 'この Markdown は空です。';
export const BLOCKED_IMAGE_TEXT = '外部画像はブロックされました';

const MERMAID_FENCE = /^([ \t]*)(`{3,}|~{3,})[ \t]*mermaid\b/gim;

/** Diagrams appear as code while Mermaid is off: their fences name "text" instead. */
export function withMermaidAsText(source: string): string {
  return source.replace(MERMAID_FENCE, (_match, indent: string, fence: string) => `${indent}${fence}text`);
}

/** Whether an image may be shown: inline data, a page-made blob, or the page's own origin. */
export function isAllowedImage(src: string, pageAddress: string): boolean {
  const trimmed = src.trim();
  if (/^data:image\//i.test(trimmed) || /^blob:/i.test(trimmed)) return true;
  try {
    // Scheme and host rather than the origin, which a custom scheme such as app:// leaves opaque.
    const page = new URL(pageAddress);
    const image = new URL(trimmed, page);
    return image.protocol === page.protocol && image.host === page.host && page.host !== '';
  } catch {
    return false;
  }
}

function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function createRenderer(pageAddress: string): MarkdownIt {
  const md = new MarkdownIt({
    html: false,
    linkify: true,
    highlight(code, language) {
      const grammar = language ? Prism.languages[language] : undefined;
      return grammar ? Prism.highlight(code, grammar, language) : '';
    },
  });
  // tel: links are kept beside what the renderer allows by default.
  const validate = md.validateLink.bind(md);
  md.validateLink = (url) => /^tel:/i.test(url.trim()) || validate(url);
  md.renderer.rules.image = (tokens, index) => {
    const token = tokens[index];
    const src = token.attrGet('src') ?? '';
    const alt = token.children?.map((child) => child.content).join('') ?? token.content;
    if (isAllowedImage(src, pageAddress)) return `<img src="${escapeHtml(src)}" alt="${escapeHtml(alt)}">`;
    const label = alt ? `${BLOCKED_IMAGE_TEXT}: ${alt}` : BLOCKED_IMAGE_TEXT;
    return `<span class="md-blocked-image" role="img" aria-label="${escapeHtml(label)}" title="${escapeHtml(`Blocked URL: ${src}`)}">${BLOCKED_IMAGE_TEXT}${alt ? `（${escapeHtml(alt)}）` : ''}</span>`;
  };
  return md;
}

export interface RenderOptions {
  mermaid: boolean;
  pageAddress: string;
}

/** Sanitised HTML of one side; null for a side that is empty after trimming. */
export function renderMarkdown(source: string, options: RenderOptions): string | null {
  if (source.trim() === '') return null;
  const md = createRenderer(options.pageAddress);
  const html = md.render(options.mermaid ? source : withMermaidAsText(source));
  return DOMPurify.sanitize(html, {
    ALLOWED_URI_REGEXP: /^(?:(?:https?|mailto|tel):|data:image\/|blob:|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i,
    FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'iframe', 'object', 'embed'],
    ADD_ATTR: ['aria-label'],
  });
}
