// The Word reader worker's job: a .docx file's raw text as mammoth gives it, off the page's thread
// so that the two sides of a pair are read at the same time. mammoth opens the file and finds its
// parts; the body's text is read in one pass where that gives mammoth's text, by mammoth otherwise.
import type { WorkerLoopConfig } from '../../diff_engine/workerLoop';
import { wordBodyRawText, type WordXmlElement } from './wordBodyText';
import { withWordXmlTree } from './wordXmlTree';

export const WORD_TEXT_WORKER_KIND = 'word-text';
export const WORD_TEXT_PAYLOAD_MESSAGE = 'Word 読み取り要求に ArrayBuffer がありません';

export interface WordTextPayload {
  buffer: ArrayBuffer;
}

function isByteBuffer(value: unknown): value is ArrayBuffer {
  return value instanceof ArrayBuffer || Object.prototype.toString.call(value) === '[object ArrayBuffer]';
}

export function parseWordTextPayload(payload: unknown): WordTextPayload {
  if (typeof payload !== 'object' || payload === null || !isByteBuffer((payload as { buffer?: unknown }).buffer)) {
    throw new Error(WORD_TEXT_PAYLOAD_MESSAGE);
  }
  return { buffer: (payload as WordTextPayload).buffer };
}

type MammothXml = (typeof import('mammoth/lib/xml/index.js'))['default'];

const READS_WORD_XML = Symbol('readsWordXmlTree');

/**
 * mammoth's parts are read into its element tree by the one-pass reader where they are in Word's
 * usual form; mammoth's own parser takes the rest.
 */
export function readWordXmlWithTree(xml: MammothXml): void {
  if (READS_WORD_XML in xml.readString) return;
  const readString = withWordXmlTree(xml.readString.bind(xml), (name, attributes, children) => new xml.Element(name, attributes, children));
  xml.readString = Object.assign(readString, { [READS_WORD_XML]: true });
}

/** The library's pieces the reading uses; the worker's entry imports them, the page never does. */
export interface WordLibrary {
  mammoth: typeof import('mammoth');
  zipfile: (typeof import('mammoth/lib/zipfile.js'))['default'];
  docxReader: (typeof import('mammoth/lib/docx/docx-reader.js'))['default'];
  officeXmlReader: (typeof import('mammoth/lib/docx/office-xml-reader.js'))['default'];
  relationshipsReader: (typeof import('mammoth/lib/docx/relationships-reader.js'))['default'];
}

/**
 * The body's raw text with mammoth's own zip, part and relationship readers and the one-pass
 * body reading; null where mammoth has to read the document itself. Only the main document's
 * body gives raw text, so the style, numbering, note and comment parts are not read here.
 */
export async function wordBodyTextOf(bytes: ArrayBuffer | Uint8Array, { zipfile, docxReader, officeXmlReader, relationshipsReader }: WordLibrary): Promise<string | null> {
  try {
    const file = await zipfile.openArrayBuffer(bytes);
    const { mainDocument } = await docxReader._findPartPaths(file);
    const { dirname, basename } = zipfile.splitPath(mainDocument);
    const relationshipsXml = await officeXmlReader.readXmlFromZipFile(file, zipfile.joinPath(dirname, '_rels', `${basename}.rels`));
    const relationships = relationshipsXml ? relationshipsReader.readRelationships(relationshipsXml) : relationshipsReader.defaultValue;
    const document = (await officeXmlReader.readXmlFromZipFile(file, mainDocument)) as WordXmlElement | null;
    if (!document || document.type !== 'element') return null;
    return wordBodyRawText(document, (id) => relationships.findTargetByRelationshipId(id));
  } catch {
    // Whatever stops this reading, mammoth's reading of the whole file gives the result or the message.
    return null;
  }
}

export async function wordRawText(buffer: ArrayBuffer, word: WordLibrary): Promise<string> {
  return (await wordBodyTextOf(buffer, word)) ?? (await word.mammoth.extractRawText({ arrayBuffer: buffer })).value;
}

export function wordTextWorkerConfig(word: WordLibrary): WorkerLoopConfig<WordTextPayload, string> {
  return {
    parsePayload: parseWordTextPayload,
    run: (payload) => wordRawText(payload.buffer, word),
    errorDefaults: {
      code: 'WORD_DECODE_FAILED',
      category: 'engine',
      pipelineStage: 'decode',
      retryable: false,
      details: { operation: 'wordText' },
    },
  };
}
