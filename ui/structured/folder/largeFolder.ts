// Folders beyond the page's limits, in the desktop: the backend walks and compares both trees
// itself, and the view pages through its result. The page names the folders by the tokens of its
// own choices and a file pair by the result's id and the entry's index, never by a path.
import { z } from 'zod';
import { invoke as bridgeInvoke } from '../../platform/bridge';
import type { FolderEntryStatus } from './folderCompare';
import type { FolderReadLimits } from './folderReader';

export const LARGE_FOLDER_ACTION = '大容量フォルダとして比較';
export const LARGE_FOLDER_HINT = 'ページで比較できる上限（1 フォルダ 5,000 ファイル・500 MiB）を超えています。';
export const LARGE_FOLDER_FAILED_TITLE = '大容量フォルダの比較に失敗しました';
export const LARGE_FOLDER_OPEN_FAILED_TITLE = 'ファイルを開けませんでした';
export const LARGE_FOLDER_UNKNOWN_MESSAGE = 'フォルダ比較中に不明なエラーが発生しました。';
/** Entries asked for at a time; the backend answers at most 2,000. */
export const LARGE_FOLDER_PAGE_SIZE = 200;
/** How often a running job is asked for its progress. */
export const LARGE_FOLDER_POLL_MS = 100;

export type LargeFolderFilter = 'all' | FolderEntryStatus | 'changed';

const count = z.number().int().nonnegative();

const statusSchema = z.object({
  jobId: z.string(),
  phase: z.enum(['queued', 'running', 'completed', 'failed', 'cancelled']),
  stage: z.string(),
  done: count,
  total: count,
  message: z.string().nullable(),
  sessionId: z.string().nullable(),
  error: z.string().nullable(),
});
export type LargeFolderJobStatus = z.infer<typeof statusSchema>;

const skipSchema = z.object({ side: z.enum(['left', 'right']), path: z.string(), reason: z.literal('parse-failed'), detail: z.string() });
export type LargeFolderSkip = z.infer<typeof skipSchema>;

const summarySchema = z.object({
  sessionId: z.string(),
  leftName: z.string(),
  rightName: z.string(),
  entryCount: count,
  counts: z.object({ different: count, same: count, leftOnly: count, rightOnly: count }),
  skippedCount: count,
  skipped: z.array(skipSchema),
  elapsedMs: count,
});
export type LargeFolderSummary = z.infer<typeof summarySchema>;

const entrySchema = z.object({
  index: count,
  name: z.string(),
  status: z.enum(['different', 'left-only', 'right-only', 'same']),
  leftSize: count.nullable(),
  rightSize: count.nullable(),
});
export type LargeFolderEntry = z.infer<typeof entrySchema>;

const pageSchema = z
  .object({ start: count, end: count, total: count, changed: count, entries: z.array(entrySchema), hasMore: z.boolean() })
  .refine((p) => p.end - p.start === p.entries.length && p.end <= p.total, 'ページの範囲と件数が一致しません');
export type LargeFolderPage = z.infer<typeof pageSchema>;

const sourceSchema = z.object({ sourceId: z.string(), filename: z.string(), size: count, modifiedMs: count.nullable() });
export type LargeFolderSource = z.infer<typeof sourceSchema>;

const openSchema = z.discriminatedUnion('kind', [
  z.object({
    kind: z.literal('text'),
    name: z.string(),
    left: z.object({ filename: z.string(), content: z.string() }),
    right: z.object({ filename: z.string(), content: z.string() }),
  }),
  z.object({ kind: z.literal('large'), name: z.string(), left: sourceSchema, right: sourceSchema }),
]);
export type LargeFolderPair = z.infer<typeof openSchema>;

export interface LargeFolderBackend {
  start(leftToken: string, rightToken: string): Promise<string>;
  status(jobId: string): Promise<LargeFolderJobStatus>;
  cancel(jobId: string): Promise<void>;
  releaseJob(jobId: string): Promise<void>;
  summary(sessionId: string): Promise<LargeFolderSummary>;
  entries(sessionId: string, filter: LargeFolderFilter, query: string, start: number, limit: number): Promise<LargeFolderPage>;
  openPair(sessionId: string, index: number): Promise<LargeFolderPair>;
  releaseSession(sessionId: string): Promise<void>;
}

type Invoke = <T>(command: string, args: Record<string, unknown>, schema: z.ZodType<T>) => Promise<T>;

export function desktopLargeFolderBackend(invoke: Invoke = bridgeInvoke): LargeFolderBackend {
  const done = async (command: string, args: Record<string, unknown>) => {
    await invoke(command, args, z.null());
  };
  return {
    start: async (leftToken, rightToken) =>
      (await invoke('native_start_folder_comparison', { leftToken, rightToken }, z.object({ jobId: z.string() }))).jobId,
    status: (jobId) => invoke('native_get_folder_job_status', { jobId }, statusSchema),
    cancel: (jobId) => done('native_cancel_folder_job', { jobId }),
    releaseJob: (jobId) => done('native_release_folder_job', { jobId }),
    summary: (sessionId) => invoke('native_get_folder_summary', { sessionId }, summarySchema),
    entries: (sessionId, filter, query, start, limit) => invoke('native_get_folder_entries', { sessionId, filter, query, start, limit }, pageSchema),
    openPair: (sessionId, index) => invoke('native_open_folder_pair', { sessionId, index }, openSchema),
    releaseSession: (sessionId) => done('native_release_folder_session', { sessionId }),
  };
}

/** What the page knows of a folder the shell listed: enough to tell whether the page can hold it. */
export interface ListedFolderSize {
  fileCount: number;
  totalBytes: number;
  /** More files than a listing names: the page cannot read it at all. */
  overflow: boolean;
}

export function beyondPageLimits(size: ListedFolderSize, limits: FolderReadLimits): boolean {
  return size.overflow || size.fileCount > limits.maxFiles || size.totalBytes > limits.maxTotalBytes;
}

export interface LargeFolderProgress {
  stage: string;
  done: number;
  total: number;
  message: string | null;
}

export interface LargeFolderState {
  phase: 'running' | 'done' | 'failed' | 'cancelled';
  progress: LargeFolderProgress;
  summary: LargeFolderSummary | null;
  filter: LargeFolderFilter;
  query: string;
  /** Entries the filter and search keep; null until the first page of them arrived. */
  total: number | null;
  /** How many of those are not identical: they come first, in the backend's order. */
  changed: number;
  /** The loaded rows of the filtered list by position; the list draws the others as placeholders. */
  rows: ReadonlyMap<number, LargeFolderEntry>;
  selected: LargeFolderEntry | null;
  /** Where the selected entry sits in the filtered list. */
  selectedAt: number | null;
  error: string | null;
  opening: boolean;
}

export interface LargeFolderRunDeps {
  backend: LargeFolderBackend;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

function messageOf(thrown: unknown): string {
  return thrown instanceof Error && thrown.message ? thrown.message : LARGE_FOLDER_UNKNOWN_MESSAGE;
}

/**
 * One comparison of two granted folders by the backend: its job while it runs, then its result,
 * paged by the filter and search in force. `dispose` cancels and releases what the backend holds.
 */
export class LargeFolderRun {
  private state: LargeFolderState = {
    phase: 'running',
    progress: { stage: 'queued', done: 0, total: 0, message: null },
    summary: null,
    filter: 'all',
    query: '',
    total: null,
    changed: 0,
    rows: new Map(),
    selected: null,
    selectedAt: null,
    error: null,
    opening: false,
  };
  private readonly listeners = new Set<() => void>();
  private jobId: string | null = null;
  private sessionId: string | null = null;
  private timer: unknown = null;
  private disposed = false;
  /** Changes with the filter and search; pages asked for under an older one are dropped. */
  private generation = 0;
  private readonly requested = new Set<number>();
  /** A position the keyboard moved to before its page arrived. */
  private pendingAt: number | null = null;
  private readonly setTimer: (run: () => void, ms: number) => unknown;
  private readonly clearTimer: (timer: unknown) => void;

  constructor(
    private readonly deps: LargeFolderRunDeps,
    readonly names: { left: string; right: string },
  ) {
    this.setTimer = deps.setTimer ?? ((run, ms) => setTimeout(run, ms));
    this.clearTimer = deps.clearTimer ?? ((timer) => clearTimeout(timer as ReturnType<typeof setTimeout>));
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): LargeFolderState => this.state;

  private update(patch: Partial<LargeFolderState>) {
    if (this.disposed) return;
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  private fail(thrown: unknown) {
    this.update({ phase: 'failed', error: messageOf(thrown) });
  }

  async start(leftToken: string, rightToken: string): Promise<void> {
    let jobId: string;
    try {
      jobId = await this.deps.backend.start(leftToken, rightToken);
    } catch (thrown) {
      this.fail(thrown);
      return;
    }
    if (this.disposed) {
      void this.deps.backend.releaseJob(jobId).catch(() => undefined);
      return;
    }
    this.jobId = jobId;
    await this.poll();
  }

  private async poll(): Promise<void> {
    this.timer = null;
    const jobId = this.jobId;
    if (!jobId || this.disposed) return;
    let status: LargeFolderJobStatus;
    try {
      status = await this.deps.backend.status(jobId);
    } catch (thrown) {
      if (this.jobId === jobId) this.fail(thrown);
      return;
    }
    if (this.disposed || this.jobId !== jobId) return;
    const progress = { stage: status.stage, done: status.done, total: status.total, message: status.message };
    if (status.phase === 'queued' || status.phase === 'running') {
      this.update({ progress });
      this.timer = this.setTimer(() => void this.poll(), LARGE_FOLDER_POLL_MS);
      return;
    }
    this.jobId = null;
    void this.deps.backend.releaseJob(jobId).catch(() => undefined);
    if (status.phase === 'cancelled') return this.update({ phase: 'cancelled', progress });
    if (status.phase === 'failed' || !status.sessionId) return this.update({ phase: 'failed', progress, error: status.error ?? LARGE_FOLDER_UNKNOWN_MESSAGE });
    this.sessionId = status.sessionId;
    try {
      const summary = await this.deps.backend.summary(status.sessionId);
      if (this.disposed) return;
      this.update({ phase: 'done', progress, summary });
      await this.loadPage(0);
    } catch (thrown) {
      this.fail(thrown);
    }
  }

  /** Stops the running job; the backend ends it between two files. */
  cancel() {
    const jobId = this.jobId;
    if (!jobId) return;
    void this.deps.backend.cancel(jobId).catch(() => undefined);
  }

  setFilter(filter: LargeFolderFilter) {
    if (filter !== this.state.filter) this.refilter({ filter });
  }

  setQuery(query: string) {
    if (query !== this.state.query) this.refilter({ query });
  }

  private refilter(patch: Partial<LargeFolderState>) {
    this.generation++;
    this.requested.clear();
    this.pendingAt = null;
    this.update({ ...patch, total: null, changed: 0, rows: new Map(), selected: null, selectedAt: null });
    if (this.sessionId) void this.loadPage(0);
  }

  /** The list shows rows first..last (inclusive); the pages holding them are fetched once. */
  ensureRows(first: number, last: number) {
    if (!this.sessionId) return;
    const from = Math.floor(Math.max(0, first) / LARGE_FOLDER_PAGE_SIZE);
    const to = Math.floor(Math.max(0, last) / LARGE_FOLDER_PAGE_SIZE);
    for (let page = from; page <= to; page++) if (!this.requested.has(page)) void this.loadPage(page);
  }

  private async loadPage(page: number): Promise<void> {
    const sessionId = this.sessionId;
    if (!sessionId || this.requested.has(page)) return;
    this.requested.add(page);
    const generation = this.generation;
    const { filter, query } = this.state;
    let answer: LargeFolderPage;
    try {
      answer = await this.deps.backend.entries(sessionId, filter, query, page * LARGE_FOLDER_PAGE_SIZE, LARGE_FOLDER_PAGE_SIZE);
    } catch (thrown) {
      if (generation === this.generation) {
        this.requested.delete(page);
        this.fail(thrown);
      }
      return;
    }
    if (generation !== this.generation || this.disposed) return;
    const rows = new Map(this.state.rows);
    answer.entries.forEach((entry, i) => rows.set(answer.start + i, entry));
    let { selected, selectedAt } = this.state;
    if (this.pendingAt !== null && rows.has(this.pendingAt)) {
      selectedAt = this.pendingAt;
      selected = rows.get(selectedAt)!;
      this.pendingAt = null;
    } else if (selected === null && page === 0 && answer.entries.length > 0) {
      selected = answer.entries[0];
      selectedAt = 0;
    }
    this.update({ rows, total: answer.total, changed: answer.changed, selected, selectedAt });
  }

  select(entry: LargeFolderEntry, at: number) {
    if (this.state.selected?.index !== entry.index) this.update({ selected: entry, selectedAt: at });
  }

  /** Selects the entry at a position of the filtered list, fetching its page first when needed. */
  selectAt(at: number) {
    const { total } = this.state;
    if (total === null || total === 0) return;
    const target = Math.min(total - 1, Math.max(0, at));
    const entry = this.state.rows.get(target);
    if (entry) {
      this.pendingAt = null;
      this.select(entry, target);
      return;
    }
    this.pendingAt = target;
    this.ensureRows(target, target);
  }

  /** The arrow keys: the entry above or below the selected one. */
  move(delta: 1 | -1) {
    this.selectAt((this.state.selectedAt ?? -1) + delta);
  }

  /**
   * F7 / Shift+F7: the next or previous file that is not identical, wrapping around. The changed
   * entries are the list's first `changed`, so this needs no look at the rows in between.
   */
  selectNextChanged(direction: 1 | -1) {
    const { changed, selectedAt } = this.state;
    if (changed === 0) return;
    const at = selectedAt ?? -1;
    if (direction > 0) this.selectAt(at + 1 < changed ? at + 1 : 0);
    else this.selectAt(at - 1 >= 0 && at - 1 < changed ? at - 1 : changed - 1);
  }

  /** The selected pair's files: their texts when the page can hold them, else registered large-text sources. */
  async openSelected(): Promise<LargeFolderPair | null> {
    const entry = this.state.selected;
    if (!entry || !this.sessionId || this.state.opening) return null;
    this.update({ opening: true });
    try {
      return await this.deps.backend.openPair(this.sessionId, entry.index);
    } finally {
      this.update({ opening: false });
    }
  }

  dispose() {
    if (this.disposed) return;
    if (this.timer !== null) this.clearTimer(this.timer);
    this.timer = null;
    const { backend } = this.deps;
    if (this.jobId) void backend.releaseJob(this.jobId).catch(() => undefined);
    if (this.sessionId) void backend.releaseSession(this.sessionId).catch(() => undefined);
    this.jobId = null;
    this.sessionId = null;
    this.disposed = true;
    this.listeners.clear();
  }

  /** For tests: whether a poll is still scheduled or a job still held. */
  isIdle(): boolean {
    return this.timer === null && this.jobId === null;
  }
}
