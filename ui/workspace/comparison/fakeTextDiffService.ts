// A text diff service for tests that answers from a function instead of a worker.
import {
  ComparisonWorkerTimeoutError,
  textDiffFailureFrom,
  TextDiffFailure,
  type DiffResult,
  type TextDiffOptions,
  type TextDiffRequest,
  type TextDiffService,
} from '../../diff_engine';

export function fakeTextDiffService(answer: (request: TextDiffRequest, options: TextDiffOptions) => Promise<DiffResult>): TextDiffService {
  return {
    diff: (request, options = {}) => {
      const promise = answer(request, options);
      promise.catch(() => undefined);
      return { promise, cancel: () => {}, fromCache: false, onPage: false };
    },
    dispose: () => {},
  };
}

/** A failure as the service reports it: a worker error of the compare stage, at the given attempt. */
export function workerFailure(message: string, options: { retryable: boolean; attempt: number }): TextDiffFailure {
  return new TextDiffFailure(
    'TEXT_DIFF_WORKER_FAILED',
    { code: 'TEXT_DIFF_WORKER_FAILED', category: 'engine', message, pipelineStage: 'compare', retryable: options.retryable, details: { operation: 'textDiff' } },
    false,
    { attempt: options.attempt },
  );
}

/** The failure of a worker that did not finish within `timeoutMs`. */
export function timeoutFailure(timeoutMs: number): TextDiffFailure {
  return textDiffFailureFrom(new ComparisonWorkerTimeoutError(timeoutMs));
}
