// The Word reader worker's job: a .docx file's raw text through mammoth, off the page's thread
// so that the two sides of a pair are read at the same time.
import type { WorkerLoopConfig } from '../../diff_engine/workerLoop';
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
type Mammoth = typeof import('mammoth');

const READS_WORD_XML = Symbol('readsWordXmlTree');

/**
 * mammoth's parts are read into its element tree by the one-pass reader where they are in Word's
 * usual form; mammoth's own parser takes the rest. Only the XML reading changes: the document
 * model and the raw text stay the library's.
 */
export function readWordXmlWithTree(xml: MammothXml): void {
  if (READS_WORD_XML in xml.readString) return;
  const readString = withWordXmlTree(xml.readString.bind(xml), (name, attributes, children) => new xml.Element(name, attributes, children));
  xml.readString = Object.assign(readString, { [READS_WORD_XML]: true });
}

let library: Promise<Mammoth> | null = null;

/**
 * The library is loaded on first call rather than at the top, so that the page can import this
 * file's names without it; the worker calls this as it starts, before its request arrives.
 */
export function loadWordLibrary(): Promise<Mammoth> {
  library ??= Promise.all([import('mammoth'), import('mammoth/lib/xml/index.js')]).then(([{ default: mammoth }, { default: xml }]) => {
    readWordXmlWithTree(xml);
    return mammoth;
  });
  return library;
}

export async function wordRawText(buffer: ArrayBuffer): Promise<string> {
  const mammoth = await loadWordLibrary();
  return (await mammoth.extractRawText({ arrayBuffer: buffer })).value;
}

export function wordTextWorkerConfig(): WorkerLoopConfig<WordTextPayload, string> {
  return {
    parsePayload: parseWordTextPayload,
    run: (payload) => wordRawText(payload.buffer),
    errorDefaults: {
      code: 'WORD_DECODE_FAILED',
      category: 'engine',
      pipelineStage: 'decode',
      retryable: false,
      details: { operation: 'wordText' },
    },
  };
}
