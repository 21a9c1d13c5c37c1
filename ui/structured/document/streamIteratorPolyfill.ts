// Some engines give ReadableStream no async iterator, which pdf.js reads its text content with.
// Installed in the page and in pdf.js's worker before the library runs.
type IterableStream = ReadableStream<unknown> & { [Symbol.asyncIterator]?: () => AsyncIterator<unknown> };

if (typeof ReadableStream !== 'undefined' && !(Symbol.asyncIterator in ReadableStream.prototype)) {
  const iterate = async function* (this: ReadableStream<unknown>) {
    const reader = this.getReader();
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) return;
        yield value;
      }
    } finally {
      reader.releaseLock();
    }
  };
  Object.defineProperty(ReadableStream.prototype as IterableStream, Symbol.asyncIterator, { value: iterate, configurable: true, writable: true });
  if (!('values' in ReadableStream.prototype)) {
    Object.defineProperty(ReadableStream.prototype, 'values', { value: iterate, configurable: true, writable: true });
  }
}

export {};
