// Finding text in a whole large-text session. The backend scans the stored
// lines within a time budget per call; this drives those calls for one view:
// next / previous match with wrap-around, the count of matching rows, the
// position of the current match, pausing when a budget runs out and going on
// when the user asks, and cancelling scans that a new query made useless.
import type { NativeDirection, NativeSearchAnswer, NativeSearchRequest } from './nativeEngine';
import { nativeErrorMessage } from './nativeTexts';

export type SearchScan = (request: NativeSearchRequest) => Promise<NativeSearchAnswer>;

export interface NativeSearchQuery {
  text: string;
  ignoreCase: boolean;
}

export type FindState =
  | { status: 'idle' }
  | { status: 'searching' }
  /** `wrapped`: found after going on from the other end. */
  | { status: 'found'; index: number; wrapped: boolean; direction: NativeDirection }
  | { status: 'notFound' }
  /** The budget ran out; `scanned` is the share of rows looked at, 0..1. */
  | { status: 'paused'; scanned: number }
  | { status: 'failed'; message: string };

export type CountState =
  | { status: 'idle' }
  | { status: 'counting' }
  | { status: 'counted'; count: number }
  | { status: 'paused'; count: number; scanned: number }
  | { status: 'failed'; message: string };

export interface NativeSearchState {
  query: NativeSearchQuery;
  find: FindState;
  count: CountState;
  /** 0-based position of the found row among all matching rows, when known. */
  ordinal: number | null;
}

interface Scan {
  id: string;
  request: NativeSearchRequest;
}

let searchCounter = 0;
function nextSearchId(): string {
  searchCounter += 1;
  return `nv-search-${searchCounter}`;
}

export class NativeSearchController {
  private state: NativeSearchState = { query: { text: '', ignoreCase: true }, find: { status: 'idle' }, count: { status: 'idle' }, ordinal: null };
  private generation = 0;
  private running = new Map<'find' | 'count' | 'position', string>();
  /** What a paused find or count goes on with. */
  private pausedFind: { request: NativeSearchRequest; wrapping: boolean; origin: number | null; direction: NativeDirection } | null = null;
  private pausedCount: { request: NativeSearchRequest; counted: number } | null = null;
  private disposed = false;
  private queued: Array<{ direction: NativeDirection; from: number | null }> = [];

  constructor(
    private readonly scan: SearchScan,
    private readonly cancel: (searchId: string) => Promise<void>,
    private readonly rowCount: number,
    private readonly onChange: (state: NativeSearchState) => void,
  ) {}

  getState(): NativeSearchState {
    return this.state;
  }

  /** A new query: running scans are cancelled and matching rows are counted anew. */
  setQuery(query: NativeSearchQuery): void {
    this.stopAll();
    this.pausedFind = null;
    this.pausedCount = null;
    const empty = query.text.length === 0;
    this.set({ query, find: { status: 'idle' }, count: empty ? { status: 'idle' } : { status: 'counting' }, ordinal: null });
    if (!empty) this.runCount({ ...this.base('count'), fromIndex: null, direction: 'next' }, 0);
  }

  /**
   * The match after (or before) row `from`; from a found match the move is relative to it.
   * Past the last match the search goes on from the other end, up to where it started.
   */
  find(direction: NativeDirection, from: number | null): void {
    if (this.state.query.text.length === 0) return;
    // Presses while a find runs go on from where it lands.
    if (this.running.has('find')) {
      this.queued.push({ direction, from });
      return;
    }
    const current = this.state.find.status === 'found' ? this.state.find.index : null;
    const origin = current ?? from;
    this.pausedFind = null;
    this.stop('find');
    this.stop('position');
    const ordinal = this.state.ordinal;
    this.set({ ...this.state, find: { status: 'searching' } });
    void this.runFind({ ...this.base('find'), fromIndex: origin, direction }, { wrapping: false, origin, direction, fromOrdinal: current === null ? null : ordinal });
  }

  /** Goes on with a find or a count whose budget ran out. */
  resume(): void {
    if (this.pausedFind) {
      const { request, wrapping, origin, direction } = this.pausedFind;
      this.pausedFind = null;
      this.set({ ...this.state, find: { status: 'searching' } });
      void this.runFind({ ...request, searchId: nextSearchId() }, { wrapping, origin, direction, fromOrdinal: null });
    }
    if (this.pausedCount) {
      const { request, counted } = this.pausedCount;
      this.pausedCount = null;
      this.set({ ...this.state, count: { status: 'counting' } });
      void this.runCount({ ...request, searchId: nextSearchId() }, counted);
    }
  }

  dispose(): void {
    this.disposed = true;
    this.stopAll();
  }

  private base(kind: 'find' | 'count'): Omit<NativeSearchRequest, 'fromIndex' | 'direction'> {
    return { searchId: nextSearchId(), query: this.state.query.text, ignoreCase: this.state.query.ignoreCase, mode: kind };
  }

  private set(state: NativeSearchState): void {
    this.state = state;
    if (!this.disposed) this.onChange(state);
  }

  private stop(kind: 'find' | 'count' | 'position'): void {
    const id = this.running.get(kind);
    if (id === undefined) return;
    this.running.delete(kind);
    this.cancel(id).catch(() => {});
  }

  private stopAll(): void {
    this.generation += 1;
    this.queued = [];
    this.stop('find');
    this.stop('count');
    this.stop('position');
  }

  /** Runs one backend call; null when it was superseded meanwhile. */
  private async call(kind: 'find' | 'count' | 'position', request: NativeSearchRequest): Promise<NativeSearchAnswer | null> {
    const generation = this.generation;
    this.running.set(kind, request.searchId);
    try {
      const answer = await this.scan(request);
      if (this.disposed || generation !== this.generation || this.running.get(kind) !== request.searchId) return null;
      this.running.delete(kind);
      return answer.status === 'cancelled' ? null : answer;
    } catch (failure) {
      if (this.disposed || generation !== this.generation || this.running.get(kind) !== request.searchId) return null;
      this.running.delete(kind);
      throw failure;
    }
  }

  /** Share of the rows a find has looked at, once round from its start point. */
  private scannedShare(direction: NativeDirection, resumeIndex: number, wrapping: boolean, origin: number | null): number {
    const n = this.rowCount;
    if (n === 0) return 1;
    let done: number;
    if (direction === 'next') done = wrapping ? n - 1 - (origin ?? -1) + resumeIndex + 1 : resumeIndex - (origin ?? -1);
    else done = wrapping ? (origin ?? n) + n - resumeIndex : (origin ?? n) - resumeIndex;
    return Math.min(1, Math.max(0, done / n));
  }

  private async runFind(
    request: NativeSearchRequest,
    how: { wrapping: boolean; origin: number | null; direction: NativeDirection; fromOrdinal: number | null },
  ): Promise<void> {
    let answer: NativeSearchAnswer | null;
    try {
      answer = await this.call('find', request);
    } catch (failure) {
      this.queued = [];
      this.set({ ...this.state, find: { status: 'failed', message: nativeErrorMessage(failure) } });
      return;
    }
    if (answer === null) return;
    const { direction, origin, wrapping } = how;
    if (answer.status === 'found' && answer.index !== null) {
      const total = this.state.count.status === 'counted' ? this.state.count.count : null;
      let ordinal: number | null = null;
      if (how.fromOrdinal !== null && !wrapping) ordinal = how.fromOrdinal + (direction === 'next' ? 1 : -1);
      else if (wrapping && direction === 'next') ordinal = 0;
      else if (wrapping && total !== null) ordinal = total - 1;
      else if (origin === null) ordinal = direction === 'next' ? 0 : total !== null ? total - 1 : null;
      this.set({ ...this.state, find: { status: 'found', index: answer.index, wrapped: wrapping, direction }, ordinal });
      const next = this.queued.shift();
      if (next) this.find(next.direction, next.from);
      else if (ordinal === null) void this.locate(answer.index);
      return;
    }
    this.queued = [];
    if (answer.status === 'paused' && answer.resumeIndex !== null) {
      this.pausedFind = { request: { ...request, fromIndex: answer.resumeIndex }, wrapping, origin, direction };
      this.set({ ...this.state, find: { status: 'paused', scanned: this.scannedShare(direction, answer.resumeIndex, wrapping, origin) } });
      return;
    }
    // The end of the rows: once round from the other end, up to and including the start point.
    if (!wrapping && origin !== null) {
      const toIndex = direction === 'next' ? origin + 1 : origin - 1;
      void this.runFind({ ...request, searchId: nextSearchId(), fromIndex: null, toIndex }, { ...how, wrapping: true });
      return;
    }
    this.set({ ...this.state, find: { status: 'notFound' }, ordinal: null });
  }

  private async runCount(request: NativeSearchRequest, counted: number): Promise<void> {
    let answer: NativeSearchAnswer | null;
    try {
      answer = await this.call('count', request);
    } catch (failure) {
      this.set({ ...this.state, count: { status: 'failed', message: nativeErrorMessage(failure) } });
      return;
    }
    if (answer === null) return;
    const count = counted + answer.count;
    if (answer.status === 'paused' && answer.resumeIndex !== null) {
      this.pausedCount = { request: { ...request, fromIndex: answer.resumeIndex }, counted: count };
      this.set({ ...this.state, count: { status: 'paused', count, scanned: this.scannedShare('next', answer.resumeIndex, false, null) } });
      return;
    }
    this.set({ ...this.state, count: { status: 'counted', count } });
  }

  /** The position of a match found from somewhere in the middle: the matching rows before it, counted. */
  private async locate(index: number): Promise<void> {
    const request: NativeSearchRequest = { ...this.base('count'), fromIndex: null, toIndex: index, direction: 'next' };
    let counted = 0;
    for (let next: NativeSearchRequest | null = request; next !== null; ) {
      let answer: NativeSearchAnswer | null;
      try {
        answer = await this.call('position', next);
      } catch {
        return; // the position stays unknown; the match itself is shown
      }
      if (answer === null) return;
      counted += answer.count;
      // A position is worth a few budgets at most; the count itself may be paused meanwhile.
      next = answer.status === 'paused' && answer.resumeIndex !== null ? { ...next, searchId: nextSearchId(), fromIndex: answer.resumeIndex } : null;
    }
    if (this.state.find.status === 'found' && this.state.find.index === index) this.set({ ...this.state, ordinal: counted });
  }
}

/** The text beside the search field. */
export function searchStatusText(state: NativeSearchState): string {
  const { find, count, ordinal } = state;
  if (state.query.text.length === 0) return '';
  if (find.status === 'failed') return find.message;
  if (count.status === 'failed') return count.message;
  if (find.status === 'notFound' || (count.status === 'counted' && count.count === 0)) return '見つかりません';
  if (find.status === 'paused') return `時間内に見つかりませんでした（${percent(find.scanned)} を検索済み）`;
  const total =
    count.status === 'counted'
      ? `${count.count.toLocaleString('ja-JP')} 件`
      : count.status === 'paused'
        ? `${count.count.toLocaleString('ja-JP')} 件以上（${percent(count.scanned)} まで数えました）`
        : null;
  if (find.status === 'searching') return total === null ? '検索しています…' : `検索しています… ${total}`;
  if (find.status === 'found' && ordinal !== null && count.status === 'counted') {
    return `${(ordinal + 1).toLocaleString('ja-JP')} / ${count.count.toLocaleString('ja-JP')} 件`;
  }
  return total ?? '数えています…';
}

function percent(share: number): string {
  return `${Math.floor(share * 100)}%`;
}

/** Whether the user can go on with a scan whose budget ran out. */
export function canResume(state: NativeSearchState): boolean {
  return state.find.status === 'paused' || state.count.status === 'paused';
}
