// Entry of the Word reader worker.
import { startWorkerLoop } from '../../diff_engine/workerLoop';
import { loadWordLibrary, wordTextWorkerConfig } from './wordTextJob';

startWorkerLoop(wordTextWorkerConfig());
// Loading starts now, while the page still reads the file's bytes.
void loadWordLibrary().catch(() => undefined);
