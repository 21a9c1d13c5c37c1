// pdf.js's parsing worker, with the stream iterator in place before the library loads.
import './streamIteratorPolyfill';
import 'pdfjs-dist/build/pdf.worker.mjs';
