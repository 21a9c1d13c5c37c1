// The folder screen of one comparison tab: both sides' reads, the comparison job with its retries,
// and the list's filter, search and selection. Components subscribe and render; the state outlives
// them, so that coming back from a file comparison finds the list as it was.
import {
  ComparisonWorkerCancelledError,
  ComparisonWorkerUnavailableError,
  startComparisonWorker,
  workerFailureToErrorRecord,
  type CancellationReason,
  type ComparisonWorkerJob,
  type WorkerErrorRecord,
  type WorkerPort,
} from '../../diff_engine';
import { attachContents, identicalPairSplitter, mergeEntries, STATUS_RANK, type FolderCompareEntry, type FolderEntryStatus } from './folderCompare';
import { FOLDER_COMPARE_WORKER_KIND, type FolderComparePayload } from './folderCompareJob';
import { navigatorItems, type SidedSkip } from './folderNavigator';
import { beyondPageLimits, LargeFolderRun, type LargeFolderBackend, type ListedFolderSize } from './largeFolder';
import {
  folderDisplayName,
  folderLimitsFor,
  FolderReadCancelledError,
  readFolder,
  type FolderInputFile,
  type PickedFile,
  type RichFileExtractor,
  type SkippedFile,
} from './folderReader';

export type FolderSide = 'left' | 'right';
export const FOLDER_SIDES: readonly FolderSide[] = ['left', 'right'];

export const FOLDER_COMPARE_MAX_ATTEMPTS = 3;
/**
 * The worker reports after every file; the screen is redrawn with the latest count at most this
 * often. Redrawing for each of 5,000 reports kept the page busy for about a second.
 */
export const PROGRESS_REDRAW_MS = 50;
/**
 * Characters of text tested for equal texts between two turns of the page: some milliseconds
 * of work per step, while each turn back costs a timer's clamped delay of some milliseconds.
 */
export const SPLIT_STEP_CHARS = 4_000_000;
export const FOLDER_RESULT_MALFORMED_MESSAGE = 'folder compare result is malformed';
export const FOLDER_ENTRY_MALFORMED_MESSAGE = 'folder compare entry is malformed';
export const FOLDER_COMPARE_FAILED_TITLE = 'フォルダ比較に失敗しました';
export const FOLDER_READ_FAILED_TITLE = 'フォルダを読み込めませんでした';
export const FOLDER_READ_UNKNOWN_MESSAGE = 'ファイルの読み込み中に不明なエラーが発生しました。';
export const SKIPPED_NOTICE_DESCRIPTION = 'サイズ上限・ファイル数上限・バイナリ・破損ファイルのいずれかに該当します';

export function skippedNoticeTitle(count: number): string {
  return `${count} 件のファイルを読み込めませんでした`;
}

export interface LoadedFolder {
  name: string;
  files: FolderInputFile[];
  skipped: SkippedFile[];
}

export interface FolderSideState {
  folder: LoadedFolder | null;
  reading: boolean;
  /** A desktop folder beyond the page's limits: only the backend compares it whole. */
  beyondLimits?: { name: string; fileCount: number | null };
}

export interface RetryState {
  jobId: string | null;
  attempt: number;
  maxAttempts: number;
  retryOfJobId: string | null;
  canRetry: boolean;
}

/** The Part's filters, plus "changed": everything but identical files, one key away. */
export type FolderFilter = 'all' | FolderEntryStatus | 'changed';
export type FolderLayout = 'list' | 'tree';

export interface FolderProgressState {
  processed: number;
  total: number;
  /** False until the worker's first report. */
  reported: boolean;
}

export interface FolderViewState {
  sides: Record<FolderSide, FolderSideState>;
  computing: boolean;
  progress: FolderProgressState | null;
  entries: FolderCompareEntry[];
  error: WorkerErrorRecord | null;
  retry: RetryState;
  filter: FolderFilter;
  query: string;
  selectedName: string | null;
  /** Off by default: files that differ only in whitespace then count as different. */
  ignoreWhitespace: boolean;
  layout: FolderLayout;
  collapsed: ReadonlySet<string>;
  /** How long the last finished comparison took, reads excluded. */
  elapsedMs: number | null;
  /** Both folders chosen in the desktop and one beyond the page's limits: the backend can compare them. */
  largeOffer: boolean;
  /** The backend's comparison of both folders, when the user chose it. */
  large: LargeFolderRun | null;
}

export interface FolderNotice {
  kind: 'warning' | 'error';
  title: string;
  description?: string;
}

/** A folder the shell chose and listed; `release` ends the page's access to it. */
export interface ShellFolderChoice {
  files: PickedFile[];
  release(): void;
  /** The grant's token and what the listing said of the folder, for the backend's own comparison. */
  token?: string;
  name?: string;
  size?: ListedFolderSize;
}

export interface FolderSessionDeps {
  desktop: boolean;
  /** The desktop's folder dialog; null when the user cancelled. */
  chooseShellFolder?: (side: FolderSide) => Promise<ShellFolderChoice | null>;
  notify(notice: FolderNotice): void;
  createWorker?: () => Worker | WorkerPort;
  extractRichFile?: RichFileExtractor;
  now?: () => number;
  /** The desktop backend's large-folder commands. */
  largeFolders?: LargeFolderBackend;
}

export function createFolderCompareWorker(): Worker {
  return new Worker(new URL('./folderCompareWorker.ts', import.meta.url), { type: 'module' });
}

const STATUSES = new Set<string>(Object.keys(STATUS_RANK));

/** The page's shape check of the worker's answer; the entries come from our own worker. */
export function checkFolderCompareResult(value: unknown): FolderCompareEntry[] {
  if (!Array.isArray(value)) throw new Error(FOLDER_RESULT_MALFORMED_MESSAGE);
  for (const entry of value) {
    const record = entry as Record<string, unknown> | null;
    if (
      typeof record !== 'object' ||
      record === null ||
      Array.isArray(record) ||
      typeof record.name !== 'string' ||
      typeof record.status !== 'string' ||
      !STATUSES.has(record.status)
    ) {
      throw new Error(FOLDER_ENTRY_MALFORMED_MESSAGE);
    }
  }
  return value as FolderCompareEntry[];
}

export function filterEntries(entries: readonly FolderCompareEntry[], filter: FolderFilter, query: string): FolderCompareEntry[] {
  const needle = query.trim().toLowerCase();
  return entries.filter(
    (entry) =>
      (filter === 'all' || (filter === 'changed' ? entry.status !== 'same' : entry.status === filter)) &&
      (needle === '' || entry.name.toLowerCase().includes(needle)),
  );
}

/** The next (or previous) entry after `from` that is not identical, wrapping around; null when there is none. */
export function nextChangedName(entries: readonly FolderCompareEntry[], from: string | null, direction: 1 | -1): string | null {
  const n = entries.length;
  if (n === 0) return null;
  const at = from === null ? -1 : entries.findIndex((e) => e.name === from);
  for (let step = 1; step <= n; step++) {
    const index = at < 0 ? (direction > 0 ? step - 1 : n - step) : (((at + direction * step) % n) + n) % n;
    if (entries[index].status !== 'same') return entries[index].name;
  }
  return null;
}

function freshRetry(): RetryState {
  return { jobId: null, attempt: 1, maxAttempts: FOLDER_COMPARE_MAX_ATTEMPTS, retryOfJobId: null, canRetry: false };
}

function initialState(): FolderViewState {
  return {
    sides: { left: { folder: null, reading: false }, right: { folder: null, reading: false } },
    computing: false,
    progress: null,
    entries: [],
    error: null,
    retry: freshRetry(),
    filter: 'all',
    query: '',
    selectedName: null,
    ignoreWhitespace: false,
    layout: 'list',
    collapsed: new Set(),
    elapsedMs: null,
    largeOffer: false,
    large: null,
  };
}

export class FolderSession {
  private state: FolderViewState = initialState();
  private readonly listeners = new Set<() => void>();
  private readonly reads: Record<FolderSide, AbortController | null> = { left: null, right: null };
  private readonly generations: Record<FolderSide, number> = { left: 0, right: 0 };
  private readonly grants: Record<FolderSide, ShellFolderChoice | null> = { left: null, right: null };
  private readonly dialogs: Record<FolderSide, number> = { left: 0, right: 0 };
  private job: ComparisonWorkerJob<FolderCompareEntry[]> | null = null;
  private payload: FolderComparePayload | null = null;
  /** What the page settled itself (equal texts, with their texts) and the files sent to the worker, whose entries take their texts from them. */
  private settled: { same: FolderCompareEntry[]; leftFiles: FolderInputFile[]; rightFiles: FolderInputFile[] } | null = null;
  private disposed = false;
  private readonly now: () => number;
  private progressTimer: ReturnType<typeof setTimeout> | null = null;
  private preparations = 0;
  private latestProgress: FolderProgressState | null = null;

  constructor(private readonly deps: FolderSessionDeps) {
    this.now = deps.now ?? (() => performance.now());
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): FolderViewState => this.state;

  private update(patch: Partial<FolderViewState>) {
    if (this.disposed) return;
    const next = { ...this.state, ...patch };
    next.selectedName = settledSelection(next);
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }

  private setSide(side: FolderSide, patch: Partial<FolderSideState>, extra: Partial<FolderViewState> = {}) {
    this.update({ ...extra, sides: { ...this.state.sides, [side]: { ...this.state.sides[side], ...patch } } });
  }

  get bothLoaded(): boolean {
    return this.state.sides.left.folder !== null && this.state.sides.right.folder !== null;
  }

  get canStart(): boolean {
    return this.bothLoaded && !this.state.computing && !this.state.sides.left.reading && !this.state.sides.right.reading;
  }

  /** Every skipped file of both sides, left first. */
  skippedFiles(): SidedSkip[] {
    const out: SidedSkip[] = [];
    for (const side of FOLDER_SIDES) for (const skip of this.state.sides[side].folder?.skipped ?? []) out.push({ ...skip, side });
    return out;
  }

  // ---- reading

  /** Reads a newly chosen folder into one side; whatever that side was reading is superseded. */
  async chooseFolder(side: FolderSide, picked: readonly PickedFile[]): Promise<void> {
    if (this.disposed) return;
    this.reads[side]?.abort('superseded');
    const controller = new AbortController();
    this.reads[side] = controller;
    const generation = ++this.generations[side];
    this.stopJob('superseded');
    this.stopLarge();
    this.setSide(
      side,
      { reading: true, beyondLimits: this.beyondLimitsOf(side) },
      { entries: [], error: null, progress: null, computing: false, selectedName: null, elapsedMs: null, largeOffer: this.largeOfferNow() },
    );
    let result: Awaited<ReturnType<typeof readFolder>>;
    try {
      result = await readFolder(picked, {
        signal: controller.signal,
        limits: folderLimitsFor(this.deps.desktop),
        extractRichFile: this.deps.extractRichFile,
      });
    } catch (thrown) {
      if (generation !== this.generations[side] || this.disposed) return;
      this.reads[side] = null;
      this.setSide(side, { reading: false });
      if (thrown instanceof FolderReadCancelledError) return;
      this.deps.notify({ kind: 'error', title: FOLDER_READ_FAILED_TITLE, description: readFailureMessage(thrown) });
      return;
    }
    if (generation !== this.generations[side] || this.disposed) return;
    this.reads[side] = null;
    const folder: LoadedFolder = { name: folderDisplayName(result.files), files: result.files, skipped: result.skipped };
    this.setSide(side, { folder, reading: false });
    if (result.skipped.length > 0) {
      this.deps.notify({ kind: 'warning', title: skippedNoticeTitle(result.skipped.length), description: SKIPPED_NOTICE_DESCRIPTION });
    }
  }

  /** The desktop: the shell's folder dialog, then the listed files are read like picked ones. */
  async chooseFromShell(side: FolderSide): Promise<void> {
    const choose = this.deps.chooseShellFolder;
    if (!choose || this.disposed) return;
    const dialog = ++this.dialogs[side];
    let choice: ShellFolderChoice | null;
    try {
      choice = await choose(side);
    } catch (thrown) {
      if (!this.disposed && dialog === this.dialogs[side]) {
        this.deps.notify({ kind: 'error', title: FOLDER_READ_FAILED_TITLE, description: readFailureMessage(thrown) });
      }
      return;
    }
    if (!choice) return;
    // A listing of thousands of files was just parsed and checked: the page draws a frame before the read starts.
    await yieldToPage();
    if (this.disposed || dialog !== this.dialogs[side]) {
      choice.release();
      return;
    }
    this.grants[side]?.release();
    this.grants[side] = choice;
    if (choice.size?.overflow) {
      // Too many files for a listing: nothing the page could read, only the backend's comparison.
      this.reads[side]?.abort('superseded');
      this.reads[side] = null;
      this.generations[side]++;
      this.stopJob('superseded');
      this.stopLarge();
      this.setSide(
        side,
        { folder: null, reading: false, beyondLimits: this.beyondLimitsOf(side) },
        { entries: [], error: null, progress: null, computing: false, selectedName: null, elapsedMs: null, largeOffer: this.largeOfferNow() },
      );
      return;
    }
    await this.chooseFolder(side, choice.files);
  }

  private beyondLimitsOf(side: FolderSide): FolderSideState['beyondLimits'] {
    const grant = this.grants[side];
    if (!this.deps.desktop || !grant?.size || !beyondPageLimits(grant.size, folderLimitsFor(true))) return undefined;
    return { name: grant.name ?? 'フォルダ', fileCount: grant.size.overflow ? null : grant.size.fileCount };
  }

  private largeOfferNow(): boolean {
    if (!this.deps.largeFolders) return false;
    const left = this.grants.left, right = this.grants.right;
    if (!left?.token || !right?.token) return false;
    return this.beyondLimitsOf('left') !== undefined || this.beyondLimitsOf('right') !== undefined;
  }

  /** Both chosen folders compared by the backend, whatever the page's limits; the page's own result is cleared. */
  startLarge() {
    const backend = this.deps.largeFolders;
    const left = this.grants.left, right = this.grants.right;
    if (!backend || !left?.token || !right?.token || this.disposed) return;
    this.stopJob('superseded');
    this.stopLarge();
    const run = new LargeFolderRun({ backend }, { left: left.name ?? '左', right: right.name ?? '右' });
    this.update({ large: run, computing: false, progress: null, entries: [], error: null, elapsedMs: null });
    void run.start(left.token, right.token);
  }

  /** Back from the backend's result to the two selectors. */
  closeLarge() {
    this.stopLarge();
    this.update({ large: null });
  }

  private stopLarge() {
    const run = this.state.large;
    if (!run) return;
    run.dispose();
    this.state = { ...this.state, large: null };
  }

  /**
   * Both folders at once, as if the user had chosen each and then asked to compare: a folder
   * pair named on the command line. A side chosen again meanwhile leaves the comparison to the user.
   */
  async compareChosen(choices: Record<FolderSide, ShellFolderChoice>): Promise<void> {
    if (this.disposed) {
      for (const side of FOLDER_SIDES) choices[side].release();
      return;
    }
    for (const side of FOLDER_SIDES) {
      this.dialogs[side]++;
      this.grants[side]?.release();
      this.grants[side] = choices[side];
    }
    const reads = FOLDER_SIDES.map((side) => this.chooseFolder(side, choices[side].files));
    const generations = { ...this.generations };
    await Promise.all(reads);
    if (FOLDER_SIDES.some((side) => generations[side] !== this.generations[side])) return;
    await this.start();
  }

  // ---- comparison

  async start(): Promise<void> {
    const left = this.state.sides.left.folder;
    const right = this.state.sides.right.folder;
    if (!left || !right || !this.canStart) return;
    this.stopJob('superseded');
    this.stopLarge();
    const preparation = ++this.preparations;
    this.update({
      filter: 'all',
      selectedName: null,
      computing: true,
      progress: { processed: 0, total: 0, reported: false },
      entries: [],
      error: null,
      elapsedMs: null,
    });
    const ignoreWhitespace = this.state.ignoreWhitespace;
    const preparedFrom = this.now();
    // With whitespace ignored, equal texts are still left to the worker, which applies the option to them.
    const splitter = identicalPairSplitter(ignoreWhitespace ? [] : left.files, ignoreWhitespace ? [] : right.files);
    while (!splitter.step(SPLIT_STEP_CHARS)) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      if (preparation !== this.preparations || this.disposed) return;
    }
    const split = ignoreWhitespace ? { leftFiles: left.files, rightFiles: right.files, same: [] } : splitter.result();
    const payload: FolderComparePayload = { leftFiles: split.leftFiles, rightFiles: split.rightFiles, withContents: false };
    if (ignoreWhitespace) payload.ignoreWhitespace = true;
    this.payload = payload;
    // The worker's entries name only the files it was sent; their texts are put back from those.
    this.settled = { same: split.same, leftFiles: split.leftFiles, rightFiles: split.rightFiles };
    this.runAttempt(1, null, preparedFrom);
  }

  retry() {
    const { retry } = this.state;
    if (!retry.canRetry || retry.jobId === null || retry.attempt >= retry.maxAttempts || !this.payload || !this.bothLoaded) return;
    this.update({ retry: { ...retry, canRetry: false } });
    this.runAttempt(retry.attempt + 1, retry.jobId);
  }

  cancel() {
    this.stopJob('user');
    this.payload = null;
    this.settled = null;
    this.update({ computing: false, progress: null, entries: [], error: null, retry: freshRetry(), elapsedMs: null });
  }

  private stopJob(reason: CancellationReason) {
    // A comparison still being prepared on the page is dropped as well.
    this.preparations++;
    const job = this.job;
    this.job = null;
    this.dropProgress();
    job?.cancel(reason);
  }

  private flushProgress() {
    this.progressTimer = null;
    const progress = this.latestProgress;
    this.latestProgress = null;
    if (progress && this.job !== null) this.update({ progress });
  }

  private dropProgress() {
    if (this.progressTimer !== null) clearTimeout(this.progressTimer);
    this.progressTimer = null;
    this.latestProgress = null;
  }

  /** `since`: when the page began preparing this comparison, so that the time shown includes it. */
  private runAttempt(attempt: number, retryOfJobId: string | null, since?: number) {
    const payload = this.payload;
    const settled = this.settled;
    if (!payload || !settled) return;
    const already = settled.same.length;
    this.stopJob('superseded');
    const startedAt = since ?? this.now();
    const job = startComparisonWorker<FolderComparePayload, FolderCompareEntry[]>({
      workerKind: FOLDER_COMPARE_WORKER_KIND,
      createWorker: this.deps.createWorker ?? createFolderCompareWorker,
      payload,
      parseResult: checkFolderCompareResult,
      onProgress: (progress) => {
        if (this.job !== job) return;
        // The files settled on the page count as done from the start.
        this.latestProgress = { processed: already + (progress.completedUnits ?? 0), total: already + (progress.totalUnits ?? 0), reported: true };
        // The first report is shown at once ("準備中" gives way to the count); later ones are coalesced.
        if (!this.state.progress?.reported) this.flushProgress();
        else this.progressTimer ??= setTimeout(() => this.flushProgress(), PROGRESS_REDRAW_MS);
      },
    });
    this.job = job;
    this.update({
      computing: true,
      progress: { processed: 0, total: 0, reported: false },
      entries: [],
      error: null,
      elapsedMs: null,
      retry: { jobId: job.jobId, attempt, maxAttempts: FOLDER_COMPARE_MAX_ATTEMPTS, retryOfJobId, canRetry: false },
    });
    job.promise.then(
      (compared) => {
        if (this.job !== job) return;
        this.job = null;
        this.dropProgress();
        // The left files come sorted by name, so the settled entries are in order already.
        const entries = mergeEntries(attachContents(compared, settled.leftFiles, settled.rightFiles), settled.same);
        const total = this.state.progress?.total || entries.length;
        this.update({ computing: false, entries, progress: { processed: total, total, reported: true }, elapsedMs: this.now() - startedAt });
      },
      (failure: unknown) => {
        if (this.job !== job) return;
        this.job = null;
        this.dropProgress();
        if (failure instanceof ComparisonWorkerCancelledError && failure.reason !== 'timeout' && failure.reason !== 'engine') {
          this.update({ computing: false });
          return;
        }
        const unavailable = failure instanceof ComparisonWorkerUnavailableError;
        const error = workerFailureToErrorRecord(failure, {
          code: unavailable ? 'FOLDER_COMPARE_WORKER_UNAVAILABLE' : 'FOLDER_COMPARE_WORKER_FAILED',
          pipelineStage: 'compare',
          details: { operation: 'folderCompare' },
        });
        const canRetry = !unavailable && error.retryable && attempt < FOLDER_COMPARE_MAX_ATTEMPTS;
        this.update({ computing: false, error, retry: { ...this.state.retry, canRetry } });
        this.deps.notify({ kind: 'error', title: FOLDER_COMPARE_FAILED_TITLE, description: error.message });
      },
    );
  }

  // ---- list

  setFilter(filter: FolderFilter) {
    if (this.state.filter !== filter) this.update({ filter });
  }

  setQuery(query: string) {
    if (this.state.query !== query) this.update({ query });
  }

  select(name: string | null) {
    if (this.state.selectedName !== name) this.update({ selectedName: name });
  }

  /** The workspace navigator's go-to: shows the file whatever the filter and search hid. */
  goToItem(id: string): boolean {
    if (!id.startsWith('file:')) return false;
    const name = id.slice('file:'.length);
    if (!this.state.entries.some((e) => e.name === name)) return false;
    this.update({ filter: 'all', query: '', selectedName: name });
    return true;
  }

  /** F7 / Shift+F7: the next or previous file that is not identical, in the shown list. */
  selectNextChanged(direction: 1 | -1) {
    const shown = filterEntries(this.state.entries, this.state.filter, this.state.query);
    const name = nextChangedName(shown, this.state.selectedName, direction);
    if (name !== null) this.select(name);
  }

  setIgnoreWhitespace(on: boolean) {
    if (this.state.ignoreWhitespace === on) return;
    this.update({ ignoreWhitespace: on });
  }

  setLayout(layout: FolderLayout) {
    if (this.state.layout !== layout) this.update({ layout });
  }

  toggleFolder(prefix: string) {
    const collapsed = new Set(this.state.collapsed);
    if (!collapsed.delete(prefix)) collapsed.add(prefix);
    this.update({ collapsed });
  }

  /** The navigator's items in the workspace's terms, for hosts that show one. */
  navigatorItems() {
    return navigatorItems(this.state.entries, this.skippedFiles());
  }

  /** The tab closed or the page goes away: nothing may keep running. */
  dispose() {
    if (this.disposed) return;
    for (const side of FOLDER_SIDES) {
      this.reads[side]?.abort('shutdown');
      this.reads[side] = null;
      this.generations[side]++;
    }
    this.stopJob('shutdown');
    this.stopLarge();
    for (const side of FOLDER_SIDES) {
      this.grants[side]?.release();
      this.grants[side] = null;
    }
    this.payload = null;
    this.settled = null;
    this.disposed = true;
    this.listeners.clear();
  }

  /** For tests: whether a read or a job is still running. */
  isIdle(): boolean {
    return (
      this.reads.left === null && this.reads.right === null && this.job === null && this.progressTimer === null && (this.state.large?.isIdle() ?? true)
    );
  }
}

/** Keeps the selection inside the shown list: the first shown entry when it left, none when the list is empty. */
function settledSelection(state: FolderViewState): string | null {
  const shown = filterEntries(state.entries, state.filter, state.query);
  if (shown.length === 0) return null;
  if (state.selectedName !== null && shown.some((e) => e.name === state.selectedName)) return state.selectedName;
  return shown[0].name;
}

function yieldToPage(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

function readFailureMessage(thrown: unknown): string {
  return thrown instanceof Error && thrown.message ? thrown.message : FOLDER_READ_UNKNOWN_MESSAGE;
}
