// The Word reader worker's job: a .docx file's raw text through mammoth, off the page's thread
// so that the two sides of a pair are read at the same time.
import type { WorkerLoopConfig } from '../../diff_engine/workerLoop';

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

/** The library is loaded here rather than at the top, so that the page can import this file's names without it. */
export async function wordRawText(buffer: ArrayBuffer): Promise<string> {
  const { default: mammoth } = await import('mammoth');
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
