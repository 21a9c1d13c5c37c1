// The XML of a Word part read into the element tree that mammoth's document reader walks.
// Word writes its parts in a narrow, regular form (one root, declared prefixes, the five XML
// entities, no comments or CDATA in the body); that form is read here in one pass over the
// string, several times faster than the general DOM parser mammoth brings. The tree is the one
// mammoth would build from that parser's DOM, quirks included: line ends normalised first, a
// text node per run of text, whitespace between elements kept, tabs and line breaks in attribute
// values turned into spaces before entities are replaced, numeric references read as that parser
// reads them. Anything outside the form gives null, and the caller hands the text to mammoth's
// own parser, so an unusual part still gets the library's result or message.

export interface WordXmlText {
  type: 'text';
  value: string;
}

/** Namespace URI to the prefix mammoth names elements and attributes with. */
export type NamespaceMap = Readonly<Record<string, string>>;

export type MakeElement<Element> = (name: string, attributes: Record<string, string>, children: (Element | WordXmlText)[]) => Element;

const XML_NAMESPACE = 'http://www.w3.org/XML/1998/namespace';
const XMLNS_NAMESPACE = 'http://www.w3.org/2000/xmlns/';
const XML_ENTITIES: Readonly<Record<string, string>> = { amp: '&', apos: "'", gt: '>', lt: '<', quot: '"' };
const ENTITY_REFERENCE = /&#?\w+;/g;
const LINE_END = /[\r\u0085\u2028]/;
const ATTRIBUTE_SPACE = /[\t\n\r]/;
/** Elements without attributes share one record; nothing writes to an element's attributes. */
const NO_ATTRIBUTES: Record<string, string> = Object.freeze(Object.create(null) as Record<string, string>);

const LT = 0x3c;
const GT = 0x3e;
const SLASH = 0x2f;
const EQUALS = 0x3d;
const QUOTE = 0x22;
const APOSTROPHE = 0x27;
const COLON = 0x3a;

function isSpace(code: number): boolean {
  return code === 0x20 || code === 0x0a || code === 0x09 || code === 0x0d;
}

// ASCII names only; anything else is left to the general parser. 1: may start a name, 2: may follow.
const NAME_CHARACTERS = new Uint8Array(128);
for (let code = 0; code < 128; code++) {
  const start = (code >= 0x61 && code <= 0x7a) || (code >= 0x41 && code <= 0x5a) || code === 0x5f;
  const follow = start || (code >= 0x30 && code <= 0x39) || code === 0x2d || code === 0x2e || code === COLON;
  NAME_CHARACTERS[code] = start ? 1 : follow ? 2 : 0;
}

/** Characters above U+FFFF become their surrogate pair; whatever parseInt makes of the digits is kept. */
function fromCodePoint(code: number): string {
  if (code > 0xffff) {
    const offset = code - 0x10000;
    return String.fromCharCode(0xd800 + (offset >> 10), 0xdc00 + (offset & 0x3ff));
  }
  return String.fromCharCode(code);
}

class OutsideForm extends Error {}

function replaceEntities(text: string): string {
  if (text.indexOf('&') < 0) return text;
  return text.replace(ENTITY_REFERENCE, (reference) => {
    const key = reference.slice(1, -1);
    if (Object.prototype.hasOwnProperty.call(XML_ENTITIES, key)) return XML_ENTITIES[key];
    if (key.charAt(0) === '#') return fromCodePoint(parseInt(key.slice(1).replace('x', '0x')));
    throw new OutsideForm();
  });
}

function normaliseLineEnds(source: string): string {
  if (!LINE_END.test(source)) return source;
  return source.replace(/\r[\n\u0085]/g, '\n').replace(/[\r\u0085\u2028]/g, '\n');
}

interface OpenElement<Element> {
  qualifiedName: string;
  name: string;
  attributes: Record<string, string>;
  children: (Element | WordXmlText)[];
  prefixes: Record<string, string>;
}

function convertedName(uri: string | undefined, localName: string, namespaceMap: NamespaceMap): string {
  if (!uri) return localName;
  const mapped = namespaceMap[uri];
  return mapped ? `${mapped}:${localName}` : `{${uri}}${localName}`;
}

function convertedAttributeName(attributeName: string, prefixes: Record<string, string>, namespaceMap: NamespaceMap): string {
  const colon = attributeName.indexOf(':');
  if (colon < 0) return attributeName === 'xmlns' ? convertedName(XMLNS_NAMESPACE, 'xmlns', namespaceMap) : attributeName;
  const prefix = attributeName.slice(0, colon);
  const localName = attributeName.slice(colon + 1);
  if (localName === '' || localName.includes(':')) throw new OutsideForm();
  const uri = prefix === 'xmlns' ? XMLNS_NAMESPACE : prefixes[prefix];
  if (typeof uri !== 'string' || uri === '') throw new OutsideForm();
  return convertedName(uri, localName, namespaceMap);
}

function convertedElementName(qualifiedName: string, prefixes: Record<string, string>, namespaceMap: NamespaceMap): string {
  const colon = qualifiedName.indexOf(':');
  if (colon < 0) {
    const uri = prefixes[''];
    if (uri !== undefined && typeof uri !== 'string') throw new OutsideForm();
    return convertedName(uri, qualifiedName, namespaceMap);
  }
  const localName = qualifiedName.slice(colon + 1);
  if (localName === '' || localName.includes(':')) throw new OutsideForm();
  const uri = prefixes[qualifiedName.slice(0, colon)];
  if (typeof uri !== 'string' || uri === '') throw new OutsideForm();
  return convertedName(uri, localName, namespaceMap);
}

/** The element tree of one part, or null when the text is outside the form read here. */
export function readWordXmlTree<Element>(text: string, namespaceMap: NamespaceMap, makeElement: MakeElement<Element>): Element | null {
  try {
    return readTree(normaliseLineEnds(text), namespaceMap, makeElement);
  } catch (error) {
    if (error instanceof OutsideForm) return null;
    throw error;
  }
}

function readTree<Element>(source: string, namespaceMap: NamespaceMap, makeElement: MakeElement<Element>): Element | null {
  const length = source.length;
  const stack: OpenElement<Element>[] = [];
  const rootPrefixes: Record<string, string> = { xml: XML_NAMESPACE };
  let root: Element | null = null;
  let position = 0;

  const readName = (start: number): number => {
    if (NAME_CHARACTERS[source.charCodeAt(start)] !== 1) throw new OutsideForm();
    let end = start + 1;
    while (end < length && NAME_CHARACTERS[source.charCodeAt(end)] > 0) end++;
    return end;
  };
  // Names converted once per set of prefixes in scope: a part repeats a few dozen names.
  const elementNames = new Map<Record<string, string>, Map<string, string>>();
  const attributeNames = new Map<Record<string, string>, Map<string, string>>();
  const namesIn = (cache: Map<Record<string, string>, Map<string, string>>, prefixes: Record<string, string>) => {
    let names = cache.get(prefixes);
    if (!names) cache.set(prefixes, (names = new Map()));
    return names;
  };

  while (position < length) {
    const tagStart = source.indexOf('<', position);
    const textEnd = tagStart < 0 ? length : tagStart;
    if (textEnd > position) {
      const chunk = source.slice(position, textEnd);
      const open = stack[stack.length - 1];
      if (open) open.children.push({ type: 'text', value: replaceEntities(chunk) });
      else if (chunk.trim() !== '') throw new OutsideForm();
    }
    if (tagStart < 0) break;
    const next = source.charCodeAt(tagStart + 1);

    if (next === SLASH) {
      const open = stack.pop();
      if (!open || !source.startsWith(open.qualifiedName, tagStart + 2)) throw new OutsideForm();
      let end = tagStart + 2 + open.qualifiedName.length;
      while (isSpace(source.charCodeAt(end))) end++;
      if (source.charCodeAt(end) !== GT) throw new OutsideForm();
      const element = makeElement(open.name, open.attributes, open.children);
      const parent = stack[stack.length - 1];
      if (parent) parent.children.push(element);
      else root = element;
      position = end + 1;
      continue;
    }

    if (next === 0x3f /* ? */ || next === 0x21 /* ! */) {
      // Declarations and comments are read only around the root; a doctype or CDATA never.
      if (stack.length > 0) throw new OutsideForm();
      if (next === 0x3f) {
        const end = source.indexOf('?>', tagStart + 2);
        if (end < 0) throw new OutsideForm();
        position = end + 2;
      } else {
        if (!source.startsWith('<!--', tagStart)) throw new OutsideForm();
        const end = source.indexOf('-->', tagStart + 4);
        if (end < 0) throw new OutsideForm();
        position = end + 3;
      }
      continue;
    }

    // A start tag. mammoth takes a root named parsererror for the DOM parser's report of a failure.
    if (root !== null && stack.length === 0) throw new OutsideForm();
    const nameEnd = readName(tagStart + 1);
    const qualifiedName = source.slice(tagStart + 1, nameEnd);
    if (stack.length === 0 && qualifiedName === 'parsererror') throw new OutsideForm();
    const attributeQualifiedNames: string[] = [];
    const attributeValues: string[] = [];
    let cursor = nameEnd;
    let closed = false;
    for (;;) {
      let code = source.charCodeAt(cursor);
      const spaced = isSpace(code);
      while (isSpace(code)) code = source.charCodeAt(++cursor);
      if (code === GT) break;
      if (code === SLASH) {
        if (source.charCodeAt(cursor + 1) !== GT) throw new OutsideForm();
        closed = true;
        cursor++;
        break;
      }
      if (!spaced) throw new OutsideForm();
      const attributeEnd = readName(cursor);
      attributeQualifiedNames.push(source.slice(cursor, attributeEnd));
      cursor = attributeEnd;
      while (isSpace(source.charCodeAt(cursor))) cursor++;
      if (source.charCodeAt(cursor) !== EQUALS) throw new OutsideForm();
      cursor++;
      while (isSpace(source.charCodeAt(cursor))) cursor++;
      const quote = source.charCodeAt(cursor);
      if (quote !== QUOTE && quote !== APOSTROPHE) throw new OutsideForm();
      const valueEnd = source.indexOf(quote === QUOTE ? '"' : "'", cursor + 1);
      if (valueEnd < 0) throw new OutsideForm();
      let value = source.slice(cursor + 1, valueEnd);
      if (ATTRIBUTE_SPACE.test(value)) value = value.replace(/[\t\n\r]/g, ' ');
      attributeValues.push(replaceEntities(value));
      cursor = valueEnd + 1;
    }
    // cursor is on the closing '>'.
    position = cursor + 1;
    const attributeCount = attributeQualifiedNames.length;

    const parentPrefixes = stack.length > 0 ? stack[stack.length - 1].prefixes : rootPrefixes;
    let prefixes = parentPrefixes;
    for (let i = 0; i < attributeCount; i++) {
      const attributeName = attributeQualifiedNames[i];
      const declared = attributeName === 'xmlns' ? '' : attributeName.startsWith('xmlns:') ? attributeName.slice(6) : null;
      if (declared === null) continue;
      if (attributeValues[i] === '') throw new OutsideForm();
      if (prefixes === parentPrefixes) prefixes = Object.create(parentPrefixes) as Record<string, string>;
      prefixes[declared] = attributeValues[i];
    }

    let attributes = NO_ATTRIBUTES;
    if (attributeCount > 0) {
      attributes = Object.create(null) as Record<string, string>;
      const names = namesIn(attributeNames, prefixes);
      for (let i = 0; i < attributeCount; i++) {
        const attributeName = attributeQualifiedNames[i];
        let name = names.get(attributeName);
        if (name === undefined) {
          name = convertedAttributeName(attributeName, prefixes, namespaceMap);
          names.set(attributeName, name);
        }
        if (name in attributes) throw new OutsideForm();
        attributes[name] = attributeValues[i];
      }
    }

    const names = namesIn(elementNames, prefixes);
    let name = names.get(qualifiedName);
    if (name === undefined) {
      name = convertedElementName(qualifiedName, prefixes, namespaceMap);
      names.set(qualifiedName, name);
    }

    if (closed) {
      const element = makeElement(name, attributes, []);
      const parent = stack[stack.length - 1];
      if (parent) parent.children.push(element);
      else root = element;
    } else {
      stack.push({ qualifiedName, name, attributes, children: [], prefixes });
    }
  }

  if (stack.length > 0 || root === null) throw new OutsideForm();
  return root;
}

export type ReadXmlString<Element> = (text: string, namespaceMap?: NamespaceMap) => Promise<Element>;

/** A part's XML read here when it is in the form above, and by the given reader otherwise. */
export function withWordXmlTree<Element>(readString: ReadXmlString<Element>, makeElement: MakeElement<Element>): ReadXmlString<Element> {
  return (text, namespaceMap) => {
    let tree: Element | null = null;
    try {
      if (typeof text === 'string' && text !== '') tree = readWordXmlTree(text, namespaceMap ?? {}, makeElement);
    } catch {
      // A fault here must not cost the user the document: the library reads it instead.
      tree = null;
    }
    return tree === null ? readString(text, namespaceMap) : Promise.resolve(tree);
  };
}
