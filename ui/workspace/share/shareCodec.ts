// Raw DEFLATE through the page's compression streams. Read with a reader loop, since some
// engines give streams no async iterator.
import { InflateLimitError, type ShareCodec } from './shareLink';

async function collect(stream: ReadableStream<Uint8Array>, limit: number): Promise<Uint8Array> {
  const reader = stream.getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.length;
    if (total > limit) {
      await reader.cancel().catch(() => undefined);
      throw new InflateLimitError();
    }
    chunks.push(value);
  }
  const out = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    out.set(chunk, offset);
    offset += chunk.length;
  }
  return out;
}

function through(bytes: Uint8Array, transform: CompressionStream | DecompressionStream, limit: number): Promise<Uint8Array> {
  const source = new Blob([bytes as Uint8Array<ArrayBuffer>]).stream();
  return collect(source.pipeThrough(transform as ReadableWritablePair<Uint8Array, Uint8Array>), limit);
}

/** The page's codec, or null where compression streams are missing. */
export function pageShareCodec(): ShareCodec | null {
  if (typeof CompressionStream === 'undefined' || typeof DecompressionStream === 'undefined') return null;
  try {
    new DecompressionStream('deflate-raw');
  } catch {
    return null;
  }
  return {
    deflateRaw: (bytes) => through(bytes, new CompressionStream('deflate-raw'), Number.POSITIVE_INFINITY),
    inflateRaw: (bytes, limit) => through(bytes, new DecompressionStream('deflate-raw'), limit),
  };
}
