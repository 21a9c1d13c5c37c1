// Entry of the Word reader worker.
import { startWorkerLoop } from '../../diff_engine/workerLoop';
import { wordTextWorkerConfig } from './wordTextJob';

startWorkerLoop(wordTextWorkerConfig());
