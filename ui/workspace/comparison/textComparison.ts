// One per tab: drives the tab's text diff service and holds the state the views render.
import { createTextDiffService, TEXT_DIFF_MAX_ATTEMPTS, type DiffResult } from '../../diff_engine';
import type { ComparisonProfile } from '../model/workspaceRecord';

export const MAX_TEXT_DIFF_ATTEMPTS = TEXT_DIFF_MAX_ATTEMPTS;

export interface TextDiffRequest {
  leftText: string;
  rightText: string;
  ignoreWhitespace: boolean;
  profile: ComparisonProfile | null;
  profileRunCounter: number;
  firstResultOfView: boolean;
}

export interface TextDiffFailureLike {
  code: string;
  retryable: boolean;
  silent: boolean;
  userMessage: string;
  /** The error's own message, shown under the title. */
  message: string;
  stage: string | null;
}

export interface TextDiffHandle {
  promise: Promise<DiffResult>;
  cancel(reason: 'user' | 'superseded' | 'shutdown'): void;
  fromCache?: boolean;
  onPage?: boolean;
}

export interface TextDiffServiceLike {
  diff(request: TextDiffRequest, options?: { onProgress?: (progress: { percent?: number; message?: string | null }) => void }): TextDiffHandle;
  dispose?(): void;
}

export function createTabTextDiffService(): TextDiffServiceLike {
  return createTextDiffService() as TextDiffServiceLike;
}

export type ComparisonState =
  | { status: 'idle' }
  | { status: 'running'; key: RequestKey; previous: DiffResult | null; progress: number | null }
  | { status: 'done'; key: RequestKey; result: DiffResult }
  | { status: 'failed'; key: RequestKey; failure: TextDiffFailureLike; attempt: number; previous: DiffResult | null };

/** What makes two requests the same comparison; the texts are compared as they are, never copied into a key. */
export interface RequestKey {
  leftText: string;
  rightText: string;
  ignoreWhitespace: boolean;
  profileJson: string;
  profileRunCounter: number;
}

export function requestKey(request: Omit<TextDiffRequest, 'firstResultOfView'>): RequestKey {
  return {
    leftText: request.leftText,
    rightText: request.rightText,
    ignoreWhitespace: request.ignoreWhitespace,
    profileJson: JSON.stringify(request.profile),
    profileRunCounter: request.profileRunCounter,
  };
}

export function sameRequestKey(a: RequestKey, b: RequestKey): boolean {
  return (
    a.ignoreWhitespace === b.ignoreWhitespace &&
    a.profileRunCounter === b.profileRunCounter &&
    a.profileJson === b.profileJson &&
    a.leftText === b.leftText &&
    a.rightText === b.rightText
  );
}

export function failureOf(error: unknown): TextDiffFailureLike {
  if (error && typeof error === 'object' && 'userMessage' in error && 'code' in error) {
    const f = error as { code: unknown; retryable?: unknown; silent?: unknown; userMessage: unknown; message?: unknown; error?: { message?: unknown; pipelineStage?: unknown } };
    const message = typeof f.error?.message === 'string' ? f.error.message : typeof f.message === 'string' ? f.message : '';
    return {
      code: String(f.code),
      retryable: Boolean(f.retryable),
      silent: Boolean(f.silent),
      userMessage: String(f.userMessage),
      message,
      stage: typeof f.error?.pipelineStage === 'string' ? f.error.pipelineStage : null,
    };
  }
  const message = error instanceof Error ? error.message : String(error);
  return { code: 'TEXT_DIFF_WORKER_FAILED', retryable: false, silent: false, userMessage: 'ブラウザでの比較に失敗しました', message, stage: 'compare' };
}

export class TabTextComparison {
  private state: ComparisonState = { status: 'idle' };
  private readonly listeners = new Set<() => void>();
  private handle: TextDiffHandle | null = null;
  private lastRequest: TextDiffRequest | null = null;
  private lastResult: DiffResult | null = null;
  private service: TextDiffServiceLike | null = null;
  private disposed = false;

  constructor(private readonly makeService: () => TextDiffServiceLike = createTabTextDiffService) {}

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
    const key = requestKey(request);
    if (this.state.status !== 'idle' && sameRequestKey(this.state.key, key)) return;
    this.run(request, key, 1);
  }

  /** The service remembers failures too; a retry asked for by the user starts from a new service. */
  retry(): void {
    if (this.state.status !== 'failed' || !this.lastRequest || !this.state.failure.retryable) return;
    this.service?.dispose?.();
    this.service = null;
    this.run(this.lastRequest, this.state.key, this.state.attempt + 1);
  }

  private run(request: TextDiffRequest, key: RequestKey, attempt: number) {
    this.handle?.cancel('superseded');
    this.service ??= this.makeService();
    this.lastRequest = request;
    const handle = this.service.diff(request, {
      onProgress: (p) => {
        if (this.handle === handle && this.state.status === 'running' && typeof p.percent === 'number') {
          this.set({ ...this.state, progress: p.percent });
        }
      },
    });
    this.handle = handle;
    this.set({ status: 'running', key, previous: this.lastResult, progress: null });
    handle.promise.then(
      (result) => {
        if (this.handle !== handle) return;
        this.handle = null;
        this.lastResult = result;
        this.set({ status: 'done', key, result });
      },
      (error: unknown) => {
        if (this.handle !== handle) return;
        this.handle = null;
        const failure = failureOf(error);
        if (failure.silent) {
          this.set({ status: 'idle' });
          return;
        }
        // The service already made its automatic attempts for a retryable failure.
        const attempts = failure.retryable ? MAX_TEXT_DIFF_ATTEMPTS : attempt;
        this.set({ status: 'failed', key, failure, attempt: attempts, previous: this.lastResult });
      },
    );
  }

  /** Forgets a running or finished comparison, e.g. when the inputs are no longer comparable. */
  reset(): void {
    this.handle?.cancel('superseded');
    this.handle = null;
    if (this.state.status !== 'idle') this.set({ status: 'idle' });
  }

  stop(): void {
    if (!this.handle) return;
    this.handle.cancel('user');
    this.handle = null;
    this.set({ status: 'idle' });
  }

  dispose(): void {
    this.disposed = true;
    this.handle?.cancel('shutdown');
    this.handle = null;
    this.service?.dispose?.();
    this.listeners.clear();
  }
}

export function retryLabel(failure: TextDiffFailureLike, attempt: number): string {
  if (!failure.retryable) return '再試行不可';
  return attempt >= MAX_TEXT_DIFF_ATTEMPTS ? '再試行回数の上限' : '再試行可能';
}

export function failureStageLine(failure: TextDiffFailureLike, attempt: number): string {
  return `工程: ${failure.stage ?? '不明'} · ${retryLabel(failure, attempt)} · ${failure.code}`;
}
