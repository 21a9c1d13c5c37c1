// The body's raw text read straight from its elements against mammoth's document reader and
// raw-text writer: the same text wherever it answers, and no answer where mammoth does more.
import mammoth from 'mammoth';
import docxReader from 'mammoth/lib/docx/docx-reader.js';
import officeXmlReader from 'mammoth/lib/docx/office-xml-reader.js';
import relationshipsReader from 'mammoth/lib/docx/relationships-reader.js';
import xml from 'mammoth/lib/xml/index.js';
import zipfile from 'mammoth/lib/zipfile.js';
import { describe, expect, it } from 'vitest';
import { makeDocx, makeRichDocx, makeWordPackage, wordDocumentXml } from './testDocuments';
import { readWordXmlWithTree, wordBodyTextOf, type WordLibrary } from './wordTextJob';

// mammoth's pieces as they come, with its own XML parser.
const library: WordLibrary = { mammoth, zipfile, docxReader, officeXmlReader, relationshipsReader };

async function libraryText(bytes: Uint8Array): Promise<string> {
  return (await mammoth.extractRawText({ buffer: Buffer.from(bytes) })).value;
}

const p = (text: string) => `<w:p><w:r><w:t xml:space="preserve">${text}</w:t></w:r></w:p>`;
const cell = (text: string, properties = '') => `<w:tc>${properties ? `<w:tcPr>${properties}</w:tcPr>` : ''}${p(text)}</w:tc>`;
const blip = (attributes: string) =>
  `<w:p><w:r><w:drawing><wp:inline><wp:docPr id="1" name="pic" descr="alt"/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip ${attributes}/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing><w:t>after image</w:t></w:r></w:p>`;
const IMAGE: [string, string, string] = ['rIdImage', 'image', 'media/image1.png'];
const LINK: [string, string, string] = ['rIdLink', 'hyperlink', 'https://example.invalid/#old'];

describe('Word body raw text', () => {
  // [name, body, relationships, read here (rather than left to mammoth)]
  const cases: [string, string, [string, string, string][], boolean][] = [
    ['runs, tabs, breaks and hyphens', `<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:br w:type="page"/><w:br w:type="unknown"/><w:noBreakHyphen/><w:softHyphen/><w:lastRenderedPageBreak/></w:r><w:proofErr w:type="gramStart"/><w:bookmarkStart w:id="0" w:name="_GoBack"/><w:bookmarkStart w:id="1" w:name="x"/></w:p>${p('  spaced  ')}<w:p/>`, [], true],
    ['revisions: a deleted paragraph mark joins the next paragraph', `<w:p><w:pPr><w:rPr><w:del w:id="1"/></w:rPr></w:pPr><w:r><w:t>first half</w:t></w:r></w:p><w:p><w:ins w:id="2"><w:r><w:t> inserted</w:t></w:r></w:ins><w:del w:id="3"><w:r><w:delText>gone</w:delText></w:r></w:del><w:moveFrom><w:r><w:t>moved away</w:t></w:r></w:moveFrom><w:moveTo><w:r><w:t> moved here</w:t></w:r></w:moveTo></w:p>`, [], true],
    ['a deleted paragraph mark at the end of the body', `${p('kept')}<w:p><w:pPr><w:rPr><w:del w:id="1"/></w:rPr></w:pPr><w:r><w:t>dropped</w:t></w:r></w:p>`, [], true],
    ['a deleted paragraph mark joins a paragraph inside the next table', `<w:p><w:pPr><w:rPr><w:del w:id="1"/></w:rPr></w:pPr><w:r><w:t>carried </w:t></w:r></w:p><w:tbl><w:tr>${cell('into the cell')}</w:tr></w:tbl>`, [], true],
    ['merged cells, spans and a deleted row', `<w:tbl><w:tblPr/><w:tblGrid/><w:tr>${cell('a1', '<w:gridSpan w:val="2"/>')}${cell('c1', '<w:vMerge w:val="restart"/>')}</w:tr><w:tr>${cell('a2')}${cell('b2')}${cell('c2 hidden', '<w:vMerge/>')}</w:tr><w:tr>${cell('a3', '<w:vMerge w:val="continue"/>')}${cell('b3')}</w:tr><w:tr><w:trPr><w:del w:id="1"/></w:trPr>${cell('deleted row')}</w:tr></w:tbl>`, [], true],
    ['a bookmark between cells keeps the merged cells', `<w:tbl><w:tr>${cell('top', '<w:vMerge w:val="restart"/>')}</w:tr><w:tr>${cell('kept', '<w:vMerge/>')}<w:bookmarkStart w:id="1" w:name="b"/></w:tr></w:tbl>`, [], true],
    ['a paragraph beside the rows keeps the merged cells', `<w:tbl><w:tr>${cell('top', '<w:vMerge w:val="restart"/>')}</w:tr>${p('stray')}<w:tr>${cell('kept too', '<w:vMerge/>')}</w:tr></w:tbl>`, [], true],
    ['cells in a content control and a nested table', `<w:tbl><w:tr><w:sdt><w:sdtContent>${cell('in control')}</w:sdtContent></w:sdt><w:tc><w:tbl><w:tr>${cell('inner')}</w:tr></w:tbl>${p('after inner')}</w:tc></w:tr></w:tbl>`, [], true],
    ['text boxes: after their paragraph, dropped outside one', `<w:p><w:r><w:t>before</w:t><w:pict><v:shape><v:textbox><w:txbxContent>${p('boxed')}</w:txbxContent></v:textbox></v:shape></w:pict><w:t>after</w:t></w:r></w:p><w:pict><v:rect><v:textbox><w:txbxContent>${p('loose box')}</w:txbxContent></v:textbox></v:rect></w:pict>${p('end')}`, [], true],
    ['choices and fallbacks', `<w:p><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:t>choice</w:t></mc:Choice><mc:Fallback><w:t>fallback</w:t></mc:Fallback></mc:AlternateContent></w:r></w:p>`, [], true],
    ['fields: a hyperlink and a check box', `<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> HYPERLINK "https://example.invalid/" </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>linked</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:checkBox><w:default w:val="1"/></w:checkBox></w:ffData></w:fldChar></w:r><w:r><w:instrText>FORMCHECKBOX</w:instrText></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:t>after fields</w:t></w:r></w:p>`, [], true],
    ['hyperlinks by relationship, by anchor and by neither', `<w:p><w:hyperlink r:id="rIdLink" w:anchor="part"><w:r><w:t>both</w:t></w:r></w:hyperlink><w:hyperlink w:anchor="top"><w:r><w:t> anchor</w:t></w:r></w:hyperlink><w:hyperlink r:id="rIdMissing"><w:r><w:t> missing</w:t></w:r></w:hyperlink><w:hyperlink><w:r><w:t> bare</w:t></w:r></w:hyperlink></w:p>`, [LINK], true],
    ['images whose relationships are there', `${blip('r:embed="rIdImage"')}${blip('r:link="rIdImage"')}${blip('')}<w:p><w:r><w:pict><v:shape><v:imagedata r:id="rIdImage" o:title="t"/></v:shape></w:pict><w:pict><v:imagedata/></w:pict></w:r></w:p>`, [IMAGE], true],
    ['unknown elements and what they hold', `<w:p><w:unknown><w:r><w:t>hidden</w:t></w:r></w:unknown><w:customXml><w:r><w:t>custom</w:t></w:r></w:customXml><w:smartTag><w:r><w:t> smart</w:t></w:r></w:smartTag></w:p>`, [], true],
    ['a content control that is a check box', `<w:sdt><w:sdtPr><w14:checkbox><w14:checked w14:val="1"/></w14:checkbox></w:sdtPr><w:sdtContent>${p('☒ box')}</w:sdtContent></w:sdt>`, [], false],
    ['a symbol character', `<w:p><w:r><w:sym w:font="Wingdings" w:char="F04A"/></w:r></w:p>`, [], false],
    ['a link to a fragment whose relationship is missing', `<w:p><w:hyperlink r:id="rIdMissing" w:anchor="x"><w:r><w:t>link</w:t></w:r></w:hyperlink></w:p>`, [], false],
    ['an embedded image whose relationship is missing', blip('r:embed="rIdMissing"'), [], false],
    ['a linked image whose relationship is missing', blip('r:link="rIdMissing"'), [], false],
    ['text split by a comment', `<w:p><w:r><w:t>a<!-- note -->b</w:t></w:r></w:p>`, [], false],
  ];

  it.each(cases)('%s', async (_name, body, relationships, readHere) => {
    const bytes = await makeWordPackage(wordDocumentXml(body), {}, relationships);
    const text = await wordBodyTextOf(bytes, library);
    expect(text !== null).toBe(readHere);
    const expected = await libraryText(bytes).catch((error: unknown) => `failed: ${String(error)}`);
    if (text !== null) expect(text).toBe(expected);
  });

  it('leaves a file without a body or without a main document to mammoth', async () => {
    const noBody = await makeWordPackage('<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"/>');
    expect(await wordBodyTextOf(noBody, library)).toBeNull();
    await expect(libraryText(noBody)).rejects.toThrow('body');
    expect(await wordBodyTextOf(new TextEncoder().encode('not a zip'), library)).toBeNull();
  });

  it('gives mammoth’s text for the rich fixture and the benchmark’s document, with parts read in one pass', async () => {
    const { bytes: rich } = await makeRichDocx();
    const paragraphs = Array.from({ length: 300 * 30 }, (_, i) => `段落 ${i + 1}: 比較のための文章です。`);
    const bench = await makeDocx(paragraphs);
    const expected = [await libraryText(rich), await libraryText(bench)];
    const readString = xml.readString;
    try {
      readWordXmlWithTree(xml);
      expect([await wordBodyTextOf(rich, library), await wordBodyTextOf(bench, library)]).toEqual(expected);
    } finally {
      xml.readString = readString;
    }
  });
});
