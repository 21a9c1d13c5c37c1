// Entry of the text diff module worker.
import { textDiffWorkerConfig } from './textDiffJob';
import { startWorkerLoop } from './workerLoop';

startWorkerLoop(textDiffWorkerConfig);
