// Entry of the spreadsheet comparison worker.
import { startWorkerLoop } from '../../diff_engine/workerLoop';
import { excelDiffWorkerConfig } from './excelDiffJob';

startWorkerLoop(excelDiffWorkerConfig);
