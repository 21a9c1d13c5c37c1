// Entry of the text diff module worker.
import type { NormalizedSide } from '../structured/json-yaml/structuredNormalize';
import { parseStructuredSideResult, STRUCTURED_SIDE_WORKER_KIND, type StructuredSidePayload } from './structuredSideJob';
import { createTextDiffWorkerConfig, defaultTextDiffClock, type NormalizeAside } from './textDiffJob';
import { startComparisonWorker } from './workerClient';
import { startWorkerLoop } from './workerLoop';

/** The right side of a large structured pair, read by a worker of its own while this one reads the left. */
const normalizeAside: NormalizeAside = (content, fileName) =>
  startComparisonWorker<StructuredSidePayload, NormalizedSide>({
    workerKind: STRUCTURED_SIDE_WORKER_KIND,
    createWorker: () => new Worker(new URL('./structuredSideWorker.ts', import.meta.url), { type: 'module' }),
    parseResult: parseStructuredSideResult,
    payload: { content, fileName },
  }).promise;

startWorkerLoop(createTextDiffWorkerConfig(defaultTextDiffClock, { normalizeAside: typeof Worker === 'function' ? normalizeAside : undefined }));
