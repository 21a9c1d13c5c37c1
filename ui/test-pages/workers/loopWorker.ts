// A worker on the shared message loop whose job is chosen by its payload.
import { startWorkerLoop } from '../../diff_engine/workerLoop';

type Payload =
  | { mode: 'sleep'; ms: number; result: unknown }
  | { mode: 'progressBackwards' }
  | { mode: 'fail'; message: string };

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

const progress = (percent: number) => ({
  percent,
  pipelineStage: 'compare' as const,
  stage: 'testing',
  completedUnits: null,
  totalUnits: null,
  message: null,
});

startWorkerLoop<Payload, unknown>({
  parsePayload(value) {
    const mode = (value as { mode?: unknown } | null)?.mode;
    if (mode !== 'sleep' && mode !== 'progressBackwards' && mode !== 'fail') throw new Error('試験用payloadの形式が正しくありません');
    return value as Payload;
  },
  async run(payload, context) {
    switch (payload.mode) {
      case 'sleep':
        context.reportProgress(progress(10));
        await sleep(payload.ms);
        return payload.result;
      case 'progressBackwards':
        context.reportProgress(progress(50));
        context.reportProgress(progress(40));
        return 'unreachable';
      case 'fail':
        throw new Error(payload.message);
    }
  },
  errorDefaults: { code: 'TEST_JOB_FAILED', pipelineStage: 'compare', retryable: false },
});
