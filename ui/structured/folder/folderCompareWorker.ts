// Entry of the folder comparison module worker.
import { startWorkerLoop } from '../../diff_engine/workerLoop';
import { folderCompareWorkerConfig } from './folderCompareJob';

startWorkerLoop(folderCompareWorkerConfig);
