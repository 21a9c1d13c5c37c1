// What an SVG holds beyond its drawing: scripts and references to other files. It is drawn from
// an image element, where neither runs nor is fetched, so such a file looks different here than
// in a browser tab; the user is told so.
export const SVG_CONTENT_DISABLED_MESSAGE = 'SVG内のスクリプトと外部参照は無効にして表示しています。';

/** A script element, with or without a namespace prefix. */
const SCRIPT_ELEMENT = /<([\w-]+:)?script[\s>/]/i;
/** An event handler attribute such as onload="…", inside a tag (not words of the text). */
const EVENT_HANDLER = /<[^>]*\son[a-z]+\s*=/i;
/** A reference whose target is inside the file itself (#id) or carried in it (data:). */
const LOCAL_TARGET = /^\s*(#|data:)/i;
const HREF_VALUE = /\s(?:[\w-]+:)?href\s*=\s*(?:"([^"]*)"|'([^']*)')/gi;
const CSS_URL = /url\(\s*(?:"([^"]*)"|'([^']*)'|([^)'"]*))\s*\)/gi;
const CSS_IMPORT = /@import\b/i;

/** True when the SVG text has a script, an event handler, or a reference to anything outside it. */
export function hasDisabledSvgContent(text: string): boolean {
  if (SCRIPT_ELEMENT.test(text) || EVENT_HANDLER.test(text) || CSS_IMPORT.test(text)) return true;
  for (const pattern of [HREF_VALUE, CSS_URL]) {
    for (const match of text.matchAll(pattern)) {
      const target = match[1] ?? match[2] ?? match[3] ?? '';
      if (!LOCAL_TARGET.test(target)) return true;
    }
  }
  return false;
}

/** Elements that draw another file: an outside target is dropped with the element, else some engines draw a broken-image icon in its place. */
const DRAWS_TARGET = new Set(['image', 'feimage', 'use']);

/**
 * The SVG without its scripts, event handlers and outside references, parsed in an inert document
 * (nothing runs or loads there); the text as it was when it does not parse, for the decoder to refuse.
 */
export function withoutDisabledSvgContent(text: string): string {
  const document = new DOMParser().parseFromString(text, 'image/svg+xml');
  if (document.getElementsByTagName('parsererror').length > 0 || !document.documentElement) return text;
  for (const element of [...document.getElementsByTagName('*')]) {
    const name = element.localName.toLowerCase();
    if (name === 'script') {
      element.remove();
      continue;
    }
    for (const attribute of [...element.attributes]) {
      const local = attribute.localName.toLowerCase();
      if (local.startsWith('on')) element.removeAttributeNode(attribute);
      else if (local === 'href' && !LOCAL_TARGET.test(attribute.value)) {
        if (DRAWS_TARGET.has(name)) {
          element.remove();
          break;
        }
        element.removeAttributeNode(attribute);
      }
    }
  }
  return new XMLSerializer().serializeToString(document);
}
