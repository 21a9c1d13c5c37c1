// The one-pass reader of Word's XML against mammoth's own parser: the same element tree for the
// form it reads, the library's result or message for everything else, and the same raw text for
// whole documents.
import JSZip from 'jszip';
import mammoth from 'mammoth';
import xml from 'mammoth/lib/xml/index.js';
import { afterEach, describe, expect, it } from 'vitest';
import { makeDocx, makeRichDocx } from './testDocuments';
import { readWordXmlWithTree } from './wordTextJob';
import { readWordXmlTree, withWordXmlTree } from './wordXmlTree';

const originalReadString = xml.readString;
const makeElement = (name: string, attributes: Record<string, string>, children: unknown[]) => new xml.Element(name, attributes, children);
const NAMESPACES = {
  'http://schemas.openxmlformats.org/wordprocessingml/2006/main': 'w',
  'http://schemas.openxmlformats.org/officeDocument/2006/relationships': 'r',
  'http://schemas.openxmlformats.org/markup-compatibility/2006': 'mc',
};
const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';

async function outcome(read: (text: string, map?: Record<string, string>) => Promise<unknown>, text: string): Promise<unknown> {
  try {
    return { value: await read(text, NAMESPACES) };
  } catch (error) {
    return { error: String(error) };
  }
}

describe('Word XML element tree', () => {
  // fast: whether the one-pass reader takes the text itself rather than handing it on.
  const cases: [string, string, boolean][] = [
    ['a paragraph as Word writes it', `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<w:document ${W} xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="w14"><w:body><w:p w:rsidR="00A1"><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t xml:space="preserve"> 見出し </w:t></w:r></w:p><w:sectPr/></w:body></w:document>`, true],
    ['entities and character references', `<w:t ${W} w:val="&lt;&amp;&quot;">a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos; &#65;&#x42;&#x1F600; f & g &#; &#X41;</w:t>`, true],
    ['line ends and whitespace between elements', `<w:p ${W}>\r\n  <w:r>\r<w:t>one\r\ntwo\u2028three\u0085four</w:t></w:r>\n</w:p>`, true],
    ['tabs and line breaks in attribute values', `<w:p ${W} w:a="x\ty\nz" w:b='single &#9; tab'/>`, true],
    ['default, unmapped and nested namespaces', `<root xmlns="urn:default" plain="1"><child xmlns:x="urn:other" x:attr="2"><x:leaf/></child><w:p xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"/></root>`, true],
    ['an unprefixed root without a default namespace', `<root a="1"><child/></root>`, true],
    ['spaces inside tags', `<w:p ${W}  w:a = "1" ><w:br /><w:t>x</w:t ></w:p >`, true],
    ['empty text and a text run per element', `<w:r ${W}><w:t></w:t><w:t> </w:t><w:tab/></w:r>`, true],
    ['a comment outside the root', `<!-- made by hand --><w:p ${W}/>\n<!-- end -->\n`, true],
    ['a comment inside the body', `<w:p ${W}><w:t>a<!-- c -->b</w:t></w:p>`, false],
    ['CDATA', `<w:p ${W}><w:t><![CDATA[<x>]]></w:t></w:p>`, false],
    ['a processing instruction inside the body', `<w:p ${W}><?pi x?></w:p>`, false],
    ['a doctype', `<!DOCTYPE w:p><w:p ${W}/>`, false],
    ['an entity XML does not define', `<w:t ${W}>a&nbsp;b</w:t>`, false],
    ['an unbound prefix', `<x:p><x:t>a</x:t></x:p>`, false],
    ['a mismatched end tag', `<w:p ${W}><w:r></w:p></w:r>`, false],
    ['an end tag in another case', `<w:p ${W}><w:r></w:R></w:p>`, false],
    ['an unclosed element', `<w:p ${W}><w:r>`, false],
    ['an attribute without quotes', `<w:p ${W} w:a=1/>`, false],
    ['a repeated attribute', `<w:p ${W} w:a="1" w:a="2"/>`, false],
    ['attributes without a space between them', `<w:p ${W} w:a="1"w:b="2"/>`, false],
    ['two roots', `<w:p ${W}/><w:p ${W}/>`, false],
    ['text around the root', `stray <w:p ${W}/>`, false],
    ['a non-ASCII element name', `<w:p ${W}><w:段落/></w:p>`, false],
    ['a root named like the parser’s report', `<parsererror>broken</parsererror>`, false],
  ];

  it.each(cases)('%s: the tree mammoth builds', async (_name, text, fast) => {
    expect(readWordXmlTree(text, NAMESPACES, makeElement) !== null).toBe(fast);
    const read = withWordXmlTree(originalReadString, makeElement);
    expect(await outcome(read, text)).toEqual(await outcome(originalReadString, text));
  });
});

async function rawText(bytes: Uint8Array): Promise<string> {
  return (await mammoth.extractRawText({ buffer: Buffer.from(bytes) })).value;
}

describe('Word raw text through the one-pass reader', () => {
  afterEach(() => {
    xml.readString = originalReadString;
  });

  async function bothWays(bytes: Uint8Array): Promise<[string, string]> {
    const library = await rawText(bytes);
    readWordXmlWithTree(xml);
    return [library, await rawText(bytes)];
  }

  it('gives mammoth’s text for tables, notes, breaks, tabs, fields, revisions and text boxes', async () => {
    const { bytes, documentXml } = await makeRichDocx();
    expect(readWordXmlTree(documentXml, NAMESPACES, makeElement)).not.toBeNull();
    const [library, fast] = await bothWays(bytes);
    expect(fast).toBe(library);
    // What the fixture is there to show: cell text, tabs and the text box are kept, the merged
    // cell and the deleted row are not, and notes stay out of the body text.
    expect(library).toContain('tab\tafter tab');
    expect(library).toContain('cell b2');
    expect(library).toContain('text box');
    expect(library).not.toContain('hidden by merge');
    expect(library).not.toContain('deleted row');
    expect(library).not.toContain('the footnote');
  });

  it('gives mammoth’s text for the benchmark’s 300-page document', async () => {
    const paragraphs = Array.from({ length: 300 * 30 }, (_, i) => `段落 ${i + 1}: 比較のための文章です。`);
    const [library, fast] = await bothWays(await makeDocx(paragraphs.map((p, i) => (i % 97 === 0 ? `${p}\t& <tab>` : p))));
    expect(fast).toBe(library);
    expect(fast.split('\n\n')).toHaveLength(300 * 30 + 1);
  });

  it('leaves a part it cannot read to the library, whose message comes through', async () => {
    const broken = await makeRichDocx();
    const zip = await JSZip.loadAsync(broken.bytes);
    zip.file('word/document.xml', broken.documentXml.replace('<w:t>merged</w:t>', '<w:t>merged&nbsp;</w:t>'));
    const bytes = await zip.generateAsync({ type: 'uint8array' });
    const library = await rawText(bytes).catch((error: unknown) => String(error));
    readWordXmlWithTree(xml);
    const fast = await rawText(bytes).catch((error: unknown) => String(error));
    expect(fast).toBe(library);
    expect(fast).toContain('entity not found');
  });
});
