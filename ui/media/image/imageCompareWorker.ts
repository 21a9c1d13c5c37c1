// The image comparison worker: one job at a time on the shared worker loop.
import { startWorkerLoop } from '../../diff_engine';
import { imageCompareWorkerConfig } from './imageCompareJob';

startWorkerLoop(imageCompareWorkerConfig);
