// The one-pass reader of Word's XML against mammoth's own parser: the same element tree for the
// form it reads, the library's result or message for everything else, and the same raw text for
// whole documents.
import JSZip from 'jszip';
import mammoth from 'mammoth';
import xml from 'mammoth/lib/xml/index.js';
import { afterEach, describe, expect, it } from 'vitest';
import { makeDocx } from './testDocuments';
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

const RELATIONSHIPS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

/** A document with the parts and constructs a Word file carries beside plain paragraphs. */
async function richDocx(): Promise<{ bytes: Uint8Array; documentXml: string }> {
  const documentXml = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="${RELATIONSHIPS}" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" xmlns:v="urn:schemas-microsoft-com:vml" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" mc:Ignorable="w14">
<w:body>
<w:p><w:pPr><w:pStyle w:val="Title"/></w:pPr><w:r><w:t>表と脚注</w:t></w:r><w:bookmarkStart w:id="0" w:name="top"/><w:bookmarkEnd w:id="0"/></w:p>
<w:p><w:r><w:t xml:space="preserve">tab</w:t></w:r><w:r><w:tab/><w:t>after tab</w:t><w:br/><w:t>after break</w:t><w:br w:type="page"/><w:t>next page</w:t></w:r></w:p>
<w:p><w:r><w:t>note here</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r><w:r><w:endnoteReference w:id="2"/></w:r><w:commentRangeStart w:id="3"/><w:r><w:t>commented</w:t></w:r><w:commentRangeEnd w:id="3"/><w:r><w:commentReference w:id="3"/></w:r></w:p>
<w:tbl><w:tblPr><w:tblStyle w:val="Grid"/></w:tblPr><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid>
<w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:tcPr><w:vMerge w:val="restart"/></w:tcPr><w:p><w:r><w:t>merged</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>cell b1</w:t></w:r></w:p></w:tc></w:tr>
<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p><w:r><w:t>hidden by merge</w:t></w:r></w:p></w:tc><w:tc><w:tcPr><w:gridSpan w:val="1"/></w:tcPr><w:p><w:r><w:t>cell b2</w:t></w:r></w:p></w:tc></w:tr>
<w:tr><w:trPr><w:del w:id="9" w:author="a"/></w:trPr><w:tc><w:p><w:r><w:t>deleted row</w:t></w:r></w:p></w:tc></w:tr>
</w:tbl>
<w:p><w:hyperlink r:id="rIdLink"><w:r><w:t>a link</w:t></w:r></w:hyperlink><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> HYPERLINK "https://example.invalid/" </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>field link</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>
<w:p><w:ins w:id="4" w:author="a"><w:r><w:t>inserted</w:t></w:r></w:ins><w:del w:id="5" w:author="a"><w:r><w:delText>removed</w:delText></w:r></w:del><w:r><w:noBreakHyphen/><w:softHyphen/><w:sym w:font="Wingdings" w:char="F04A"/></w:r><w:proofErr w:type="spellStart"/><w:smartTag><w:r><w:t>smart</w:t></w:r></w:smartTag></w:p>
<w:p><w:pPr><w:rPr><w:del w:id="6" w:author="a"/></w:rPr></w:pPr><w:r><w:t>joined with</w:t></w:r></w:p>
<w:p><w:r><w:t xml:space="preserve"> the next paragraph</w:t></w:r></w:p>
<w:sdt><w:sdtPr><w:alias w:val="box"/></w:sdtPr><w:sdtContent><w:p><w:r><w:t>in a content control</w:t></w:r></w:p></w:sdtContent></w:sdt>
<w:p><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:inline/></w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>text box</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent><w:t>beside the box</w:t></w:r></w:p>
<w:p><w:r><w:t>entities &amp; &lt;marks&gt; &#x2603;</w:t></w:r></w:p>
<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr>
</w:body>
</w:document>`;
  const notes = (kind: 'footnote' | 'endnote', id: string, text: string) =>
    `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:${kind}s xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:${kind} w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:${kind}><w:${kind} w:id="${id}"><w:p><w:r><w:${kind}Ref/></w:r><w:r><w:t>${text}</w:t></w:r></w:p></w:${kind}></w:${kind}s>`;
  const zip = new JSZip();
  zip.file(
    '[Content_Types].xml',
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
  );
  zip.file(
    '_rels/.rels',
    `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${RELATIONSHIPS}/officeDocument" Target="word/document.xml"/></Relationships>`,
  );
  zip.file(
    'word/_rels/document.xml.rels',
    `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rIdLink" Type="${RELATIONSHIPS}/hyperlink" Target="https://example.invalid/page" TargetMode="External"/><Relationship Id="rIdStyles" Type="${RELATIONSHIPS}/styles" Target="styles.xml"/><Relationship Id="rIdFoot" Type="${RELATIONSHIPS}/footnotes" Target="footnotes.xml"/><Relationship Id="rIdEnd" Type="${RELATIONSHIPS}/endnotes" Target="endnotes.xml"/></Relationships>`,
  );
  zip.file(
    'word/styles.xml',
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/></w:style><w:style w:type="table" w:styleId="Grid"><w:name w:val="Table Grid"/></w:style></w:styles>',
  );
  zip.file('word/footnotes.xml', notes('footnote', '1', 'the footnote'));
  zip.file('word/endnotes.xml', notes('endnote', '2', 'the endnote'));
  zip.file('word/document.xml', documentXml);
  return { bytes: await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' }), documentXml };
}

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
    const { bytes, documentXml } = await richDocx();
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
    const broken = await richDocx();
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
