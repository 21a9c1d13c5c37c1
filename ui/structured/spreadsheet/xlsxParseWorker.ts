// Entry of the spreadsheet reader worker.
import { startWorkerLoop } from '../../diff_engine/workerLoop';
import { xlsxParseWorkerConfig } from './xlsxParseJob';

startWorkerLoop(xlsxParseWorkerConfig());
