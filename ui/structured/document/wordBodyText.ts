// The raw text of a Word document's body, taken straight from the element tree of its XML: what
// mammoth's document reader followed by its raw-text writer gives (every paragraph's text and two
// line breaks, tabs kept; deleted text, merged table cells, deleted rows and unknown elements left
// out; a text box's paragraphs after the paragraph that holds it), without building the document
// model in between, which is most of mammoth's time. Where mammoth would do more than collect
// text — a symbol character, a check box content control, a relationship that is missing, text
// that mammoth refuses to read — this gives null and the caller takes mammoth's own result.

export interface WordXmlElement {
  type: 'element';
  name: string;
  attributes: Readonly<Record<string, string | undefined>>;
  children: readonly WordXmlNode[];
}

export type WordXmlNode = WordXmlElement | { type: 'text'; value: string };

/** A relationship's target by its id, undefined when the document has none by that id. */
export type RelationshipTarget = (id: string) => string | undefined;

class NeedsLibrary extends Error {}

const EMPTY: WordXmlElement = { type: 'element', name: '', attributes: {}, children: [] };

function first(element: WordXmlElement, name: string): WordXmlElement | undefined {
  for (const child of element.children) if (child.type === 'element' && child.name === name) return child;
  return undefined;
}

function firstOrEmpty(element: WordXmlElement, name: string): WordXmlElement {
  return first(element, name) ?? EMPTY;
}

function childrenNamed(elements: readonly WordXmlElement[], name: string): WordXmlElement[] {
  const found: WordXmlElement[] = [];
  for (const element of elements) for (const child of element.children) if (child.type === 'element' && child.name === name) found.push(child);
  return found;
}

/** An element's single text, as mammoth reads w:t and w:instrText; it refuses anything else. */
function textOf(element: WordXmlElement): string {
  const { children } = element;
  if (children.length === 0) return '';
  const only = children[0];
  if (children.length !== 1 || only.type !== 'text') throw new NeedsLibrary();
  return only.value;
}

// What the body's elements become, as far as their text and the table rules need.
interface Cell {
  kind: 'cell';
  text: string;
  colSpan: number;
  vMerge: boolean | null;
}
interface Row {
  kind: 'row';
  cells: Item[];
}
interface Other {
  kind: 'other';
  text: string;
}
type Item = Cell | Row | Other;

function textOfItems(items: readonly Item[]): string {
  let text = '';
  for (const item of items) text += item.kind === 'row' ? textOfItems(item.cells) : item.text;
  return text;
}

/** Continued vertical merges drop out, as long as the table is rows of cells only. */
function mergeRows(rows: Item[]): void {
  if (rows.some((row) => row.kind !== 'row')) return;
  if ((rows as Row[]).some((row) => row.cells.some((cell) => cell.kind !== 'cell'))) return;
  const columns: Record<string, Cell> = {};
  for (const row of rows as Row[]) {
    let cellIndex = 0;
    for (const cell of row.cells as Cell[]) {
      if (!(cell.vMerge && columns[cellIndex])) {
        columns[cellIndex] = cell;
        cell.vMerge = false;
      }
      cellIndex += cell.colSpan;
    }
  }
  for (const row of rows as Row[]) row.cells = row.cells.filter((cell) => !(cell as Cell).vMerge);
}

const PASS_THROUGH = new Set([
  'w:customXml',
  'w:ins',
  'w:moveFromRangeEnd',
  'w:moveFromRangeStart',
  'w:moveTo',
  'w:moveToRangeEnd',
  'w:moveToRangeStart',
  'w:object',
  'w:smartTag',
  'w:drawing',
  'v:roundrect',
  'v:shape',
  'v:textbox',
  'w:txbxContent',
  'v:group',
  'v:rect',
]);

const SIMPLE_TEXT = new Map([
  ['w:tab', '\t'],
  ['w:noBreakHyphen', '\u2011'],
  ['w:softHyphen', '\u00AD'],
]);
const NOTHING: Other = { kind: 'other', text: '' };

type FieldKind = 'hyperlink' | 'checkbox' | 'unknown';
type Field = { type: 'begin' } | { type: FieldKind };

function fieldOf(instrText: string): FieldKind {
  if (/^\s*HYPERLINK\s+(\\l\s+)?(?:"(.*)"|([^\\]\S*))/.test(instrText)) return 'hyperlink';
  if (/\s*FORMCHECKBOX\s*/.test(instrText)) return 'checkbox';
  return 'unknown';
}

function bodyReader(relationship: RelationshipTarget) {
  let deletedParagraphContents: WordXmlNode[] = [];
  const fields: Field[] = [];
  let instrText: string[] = [];

  function imageOf(id: string | undefined): void {
    // mammoth resolves an image's path at once and fails on a relationship it cannot find.
    if (id && relationship(id) === undefined) throw new NeedsLibrary();
  }

  function readElements(nodes: readonly WordXmlNode[], items: Item[], extra: Item[]): void {
    for (const node of nodes) if (node.type === 'element') readElement(node, items, extra);
  }

  function readElement(element: WordXmlElement, items: Item[], extra: Item[]): void {
    const name = element.name;
    switch (name) {
      case 'w:p': {
        const properties = firstOrEmpty(element, 'w:pPr');
        if (first(firstOrEmpty(properties, 'w:rPr'), 'w:del')) {
          for (const child of element.children) deletedParagraphContents.push(child);
          return;
        }
        let children = element.children;
        if (deletedParagraphContents.length > 0) {
          children = deletedParagraphContents.concat(children);
          deletedParagraphContents = [];
        }
        const inner: Item[] = [];
        const innerExtra: Item[] = [];
        readElements(children, inner, innerExtra);
        items.push({ kind: 'other', text: `${textOfItems(inner)}\n\n` });
        for (const item of innerExtra) items.push(item);
        return;
      }
      case 'w:r':
      case 'w:hyperlink': {
        if (name === 'w:hyperlink') {
          const id = element.attributes['r:id'];
          if (id && element.attributes['w:anchor'] && relationship(id) === undefined) throw new NeedsLibrary();
          if (!id && !element.attributes['w:anchor']) {
            readElements(element.children, items, extra);
            return;
          }
        }
        const inner: Item[] = [];
        readElements(element.children, inner, extra);
        items.push({ kind: 'other', text: textOfItems(inner) });
        return;
      }
      case 'w:t':
        items.push({ kind: 'other', text: textOf(element) });
        return;
      case 'w:instrText':
        instrText.push(textOf(element));
        return;
      case 'w:fldChar': {
        const type = element.attributes['w:fldCharType'];
        if (type === 'begin') {
          fields.push({ type: 'begin' });
          instrText = [];
        } else if (type === 'end') {
          const field = fields.pop();
          if (field && (field.type === 'begin' ? fieldOf(instrText.join('')) : field.type) === 'checkbox') items.push(NOTHING);
        } else if (type === 'separate') {
          if (fields.pop()) fields.push({ type: fieldOf(instrText.join('')) });
        }
        return;
      }
      case 'w:tbl': {
        const rows: Item[] = [];
        readElements(element.children, rows, extra);
        mergeRows(rows);
        items.push({ kind: 'other', text: textOfItems(rows) });
        return;
      }
      case 'w:tr': {
        if (first(firstOrEmpty(element, 'w:trPr'), 'w:del')) return;
        const cells: Item[] = [];
        readElements(element.children, cells, extra);
        items.push({ kind: 'row', cells });
        return;
      }
      case 'w:tc': {
        const inner: Item[] = [];
        readElements(element.children, inner, extra);
        const properties = firstOrEmpty(element, 'w:tcPr');
        const gridSpan = firstOrEmpty(properties, 'w:gridSpan').attributes['w:val'];
        const vMerge = first(properties, 'w:vMerge');
        const value = vMerge?.attributes['w:val'];
        items.push({ kind: 'cell', text: textOfItems(inner), colSpan: gridSpan ? parseInt(gridSpan, 10) : 1, vMerge: vMerge ? value === 'continue' || !value : null });
        return;
      }
      case 'w:footnoteReference':
      case 'w:endnoteReference':
      case 'w:commentReference':
        items.push(NOTHING);
        return;
      case 'w:br': {
        const type = element.attributes['w:type'];
        if (type == null || type === 'textWrapping' || type === 'page' || type === 'column') items.push(NOTHING);
        return;
      }
      case 'w:bookmarkStart':
        if (element.attributes['w:name'] !== '_GoBack') items.push(NOTHING);
        return;
      case 'mc:AlternateContent':
        readElements(firstOrEmpty(element, 'mc:Fallback').children, items, extra);
        return;
      case 'w:sdt':
        if (first(firstOrEmpty(element, 'w:sdtPr'), 'wordml:checkbox')) throw new NeedsLibrary();
        readElements(firstOrEmpty(element, 'w:sdtContent').children, items, extra);
        return;
      case 'w:pict': {
        // A text box's paragraphs follow the paragraph that holds it.
        const inner: Item[] = [];
        readElements(element.children, inner, extra);
        for (const item of inner) extra.push(item);
        return;
      }
      case 'wp:inline':
      case 'wp:anchor': {
        const blips = childrenNamed(childrenNamed(childrenNamed(childrenNamed(childrenNamed([element], 'a:graphic'), 'a:graphicData'), 'pic:pic'), 'pic:blipFill'), 'a:blip');
        for (const blip of blips) {
          const embed = blip.attributes['r:embed'];
          const link = blip.attributes['r:link'];
          if (embed) imageOf(embed);
          else if (link) {
            if (relationship(link) === undefined) throw new NeedsLibrary();
          } else continue;
          items.push(NOTHING);
        }
        return;
      }
      case 'v:imagedata': {
        const id = element.attributes['r:id'];
        if (id) {
          imageOf(id);
          items.push(NOTHING);
        }
        return;
      }
      case 'w:sym':
        throw new NeedsLibrary();
      default: {
        const text = SIMPLE_TEXT.get(name);
        if (text !== undefined) items.push({ kind: 'other', text });
        else if (PASS_THROUGH.has(name)) readElements(element.children, items, extra);
        // mammoth looks its readers up in a plain object, where these names find something.
        else if (name in Object.prototype) throw new NeedsLibrary();
      }
    }
  }

  return readElements;
}

/**
 * The raw text of the main document part's body, given the part's element tree and its
 * relationships; null where mammoth's own reading is needed.
 */
export function wordBodyRawText(document: WordXmlElement, relationship: RelationshipTarget): string | null {
  const body = first(document, 'w:body');
  if (!body) return null;
  try {
    const items: Item[] = [];
    bodyReader(relationship)(body.children, items, []);
    return textOfItems(items);
  } catch (error) {
    if (error instanceof NeedsLibrary) return null;
    throw error;
  }
}
