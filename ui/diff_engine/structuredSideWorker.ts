// Entry of the worker that reads one JSON or YAML side for the text diff worker.
import { structuredSideWorkerConfig } from './structuredSideJob';
import { startWorkerLoop } from './workerLoop';

startWorkerLoop(structuredSideWorkerConfig());
