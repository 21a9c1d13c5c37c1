// One per tab: drives the tab's text diff service and holds the state the views render.
// The request, run and failure are the engine's own; so are its cache and its count of attempts.
import {
  createTextDiffService,
  sameTextDiffRequest,
  textDiffFailureFrom,
  TEXT_DIFF_MAX_ATTEMPTS,
  type DiffResult,
  type TextDiffFailure,
  type TextDiffOptions,
  type TextDiffRequest,
  type TextDiffRun,
  type TextDiffService,
  type WorkerProgress,
} from '../../diff_engine';

export type ComparisonState =
  | { status: 'idle' }
  | { status: 'running'; previous: DiffResult | null; progress: WorkerProgress | null }
  | { status: 'done'; result: DiffResult }
  | { status: 'failed'; failure: TextDiffFailure; previous: DiffResult | null };

export class TabTextComparison {
  private state: ComparisonState = { status: 'idle' };
  private readonly listeners = new Set<() => void>();
  private run: TextDiffRun | null = null;
  private lastRequest: TextDiffRequest | null = null;
  private lastResult: DiffResult | null = null;
  private service: TextDiffService | null = null;
  private disposed = false;

  constructor(private readonly makeService: () => TextDiffService = createTextDiffService) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): ComparisonState => this.state;

  private set(state: ComparisonState) {
    this.state = state;
    for (const listener of [...this.listeners]) listener();
  }

  /** Starts a comparison unless the same one is running or finished; a different running one is superseded. */
  request(request: TextDiffRequest): void {
    if (this.disposed) return;
    if (this.state.status !== 'idle' && this.lastRequest && sameTextDiffRequest(this.lastRequest, request)) return;
    this.start(request, {});
  }

  /** Has a worker started ahead while the tab reads inputs that will be compared off the page. */
  prepare(): void {
    if (this.disposed) return;
    this.service ??= this.makeService();
    this.service.prepare?.();
  }

  /** Runs the failed comparison again when its failure allows another attempt; the service counts the attempts. */
  retry(): void {
    if (this.state.status !== 'failed' || !this.lastRequest || !this.state.failure.canRetry) return;
    this.start(this.lastRequest, { retryOf: this.state.failure });
  }

  private start(request: TextDiffRequest, options: TextDiffOptions) {
    this.run?.cancel('superseded');
    this.service ??= this.makeService();
    this.lastRequest = request;
    const run = this.service.diff(request, {
      ...options,
      onProgress: (progress) => {
        if (this.run === run && this.state.status === 'running') this.set({ ...this.state, progress });
      },
    });
    this.run = run;
    this.set({ status: 'running', previous: this.lastResult, progress: null });
    run.promise.then(
      (result) => {
        if (this.run !== run) return;
        this.run = null;
        this.lastResult = result;
        this.set({ status: 'done', result });
      },
      (error: unknown) => {
        if (this.run !== run) return;
        this.run = null;
        const failure = textDiffFailureFrom(error);
        if (failure.silent) {
          this.set({ status: 'idle' });
          return;
        }
        this.set({ status: 'failed', failure, previous: this.lastResult });
      },
    );
  }

  /** Forgets a running or finished comparison, e.g. when the inputs are no longer comparable. */
  reset(): void {
    this.run?.cancel('superseded');
    this.run = null;
    if (this.state.status !== 'idle') this.set({ status: 'idle' });
  }

  /** The user's stop: the running job is cancelled and nothing is shown for it. */
  stop(): void {
    if (!this.run) return;
    this.run.cancel('user');
    this.run = null;
    this.set({ status: 'idle' });
  }

  dispose(): void {
    this.disposed = true;
    this.run?.cancel('shutdown');
    this.run = null;
    this.service?.dispose();
    this.listeners.clear();
  }
}

export function retryLabel(failure: TextDiffFailure): string {
  if (!failure.retryable) return '再試行不可';
  return failure.canRetry ? '再試行可能' : '再試行回数の上限';
}

export function failureStageLine(failure: TextDiffFailure): string {
  return `工程: ${failure.error.pipelineStage ?? '不明'} · ${retryLabel(failure)} · ${failure.code}`;
}

export function attemptLine(failure: TextDiffFailure): string {
  return `試行 ${failure.attempt} / ${TEXT_DIFF_MAX_ATTEMPTS}`;
}
