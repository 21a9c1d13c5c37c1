// Entry of the patch worker: reads large patches off the page.
import { startWorkerLoop } from '../../diff_engine';
import { patchIndexWorkerConfig } from './patchIndexJob';

startWorkerLoop(patchIndexWorkerConfig);
