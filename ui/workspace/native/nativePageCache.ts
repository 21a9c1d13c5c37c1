// Rows of a backend comparison session, fetched a page at a time around what
// the view shows. Only pages near the viewport are kept; a page that answers
// after the view has moved away is dropped rather than stored.
import type { NativeLayout } from './nativeEngine';

/** Rows asked for per page. */
export const NATIVE_PAGE_ROWS = 400;
/** Pages kept in memory; a page holds at most a few MiB of text. */
export const NATIVE_CACHED_PAGES = 32;
/** Pages fetched ahead of the viewport on each side. */
export const NATIVE_PAGE_MARGIN = 1;
/** Page requests in flight at once; more would only queue in the backend. */
export const NATIVE_PARALLEL_PAGE_REQUESTS = 2;

export interface PageView {
  sessionId: string;
  layout: NativeLayout;
  rowCount: number;
}

export interface FetchedRows<Row> {
  start: number;
  end: number;
  rows: Row[];
}

export type FetchRows<Row> = (sessionId: string, layout: NativeLayout, start: number, limit: number) => Promise<FetchedRows<Row>>;

export interface PageCacheOptions {
  pageRows?: number;
  capacity?: number;
  margin?: number;
  parallel?: number;
  /** Rows became available. */
  onUpdate?: () => void;
  onError?: (failure: unknown) => void;
}

interface Page<Row> {
  rows: Row[];
  /** Rows the page holds once complete. */
  size: number;
}

interface Wanted {
  view: PageView;
  page: number;
}

export function pageKey(sessionId: string, layout: NativeLayout, page: number): string {
  return `${sessionId}|${layout}|${page}`;
}

export class NativePageCache<Row> {
  private readonly pageRows: number;
  private readonly capacity: number;
  private readonly margin: number;
  private readonly parallel: number;
  /** Insertion order is recency: the first entry is the least recently shown. */
  private readonly pages = new Map<string, Page<Row>>();
  private readonly inFlight = new Set<string>();
  private readonly failed = new Set<string>();
  private wanted = new Map<string, Wanted>();
  private readonly pinned = new Map<string, { wanted: Wanted; waiters: Array<() => void> }>();
  private queue: string[] = [];
  private disposed = false;

  constructor(
    private readonly fetchRows: FetchRows<Row>,
    private readonly options: PageCacheOptions = {},
  ) {
    this.pageRows = options.pageRows ?? NATIVE_PAGE_ROWS;
    this.capacity = options.capacity ?? NATIVE_CACHED_PAGES;
    this.margin = options.margin ?? NATIVE_PAGE_MARGIN;
    this.parallel = options.parallel ?? NATIVE_PARALLEL_PAGE_REQUESTS;
  }

  getRow(view: Pick<PageView, 'sessionId' | 'layout'>, index: number): Row | null {
    const page = this.pages.get(pageKey(view.sessionId, view.layout, Math.floor(index / this.pageRows)));
    return page?.rows[index - Math.floor(index / this.pageRows) * this.pageRows] ?? null;
  }

  /** The view shows rows [start, end): fetch their pages, nearest first, and forget requests for the rest. */
  show(view: PageView, start: number, end: number): void {
    if (this.disposed) return;
    const wanted = new Map<string, Wanted>();
    const order: string[] = [];
    if (view.rowCount > 0) {
      const lastPage = Math.floor((view.rowCount - 1) / this.pageRows);
      const first = Math.max(0, Math.floor(Math.max(0, start) / this.pageRows));
      const last = Math.min(lastPage, Math.floor(Math.max(start, end - 1) / this.pageRows));
      const add = (page: number) => {
        if (page < 0 || page > lastPage) return;
        const key = pageKey(view.sessionId, view.layout, page);
        if (wanted.has(key)) return;
        wanted.set(key, { view, page });
        order.push(key);
      };
      for (let p = first; p <= last; p++) add(p);
      for (let d = 1; d <= this.margin; d++) {
        add(last + d);
        add(first - d);
      }
    }
    this.wanted = wanted;
    for (const key of order) this.touch(key);
    this.queue = order.filter((key) => this.needsFetch(key));
    this.pump();
  }

  /** Loads one page whatever the view shows (for change navigation); settles when it is there or failed. */
  load(view: PageView, page: number): Promise<void> {
    const key = pageKey(view.sessionId, view.layout, page);
    if (this.disposed || page < 0 || page * this.pageRows >= view.rowCount || this.isComplete(key)) return Promise.resolve();
    return new Promise((resolve) => {
      const pin = this.pinned.get(key) ?? { wanted: { view, page }, waiters: [] };
      pin.waiters.push(resolve);
      this.pinned.set(key, pin);
      this.failed.delete(key);
      if (!this.inFlight.has(key) && !this.queue.includes(key)) this.queue.unshift(key);
      this.pump();
    });
  }

  /** Pages that failed are asked for again on the next show. */
  retryFailed(): void {
    this.failed.clear();
  }

  dispose(): void {
    this.disposed = true;
    this.pages.clear();
    this.queue = [];
    this.wanted.clear();
    for (const pin of this.pinned.values()) for (const resolve of pin.waiters) resolve();
    this.pinned.clear();
  }

  private isComplete(key: string): boolean {
    const page = this.pages.get(key);
    return page !== undefined && page.rows.length >= page.size;
  }

  private needsFetch(key: string): boolean {
    return !this.isComplete(key) && !this.inFlight.has(key) && !this.failed.has(key);
  }

  private touch(key: string): void {
    const page = this.pages.get(key);
    if (!page) return;
    this.pages.delete(key);
    this.pages.set(key, page);
  }

  private target(key: string): Wanted | undefined {
    return this.pinned.get(key)?.wanted ?? this.wanted.get(key);
  }

  private pump(): void {
    while (!this.disposed && this.inFlight.size < this.parallel && this.queue.length > 0) {
      const key = this.queue.shift()!;
      const target = this.target(key);
      if (!target || !this.needsFetch(key)) continue;
      void this.fetch(key, target);
    }
  }

  private async fetch(key: string, { view, page }: Wanted): Promise<void> {
    const pageStart = page * this.pageRows;
    const size = Math.min(this.pageRows, view.rowCount - pageStart);
    const have = this.pages.get(key)?.rows.length ?? 0;
    this.inFlight.add(key);
    let answer: FetchedRows<Row> | null = null;
    let failure: unknown = null;
    try {
      answer = await this.fetchRows(view.sessionId, view.layout, pageStart + have, size - have);
    } catch (error) {
      failure = error ?? new Error(String(error));
    }
    this.inFlight.delete(key);
    if (this.disposed) return;
    const stillWanted = this.target(key) !== undefined;
    if (failure !== null) {
      this.failed.add(key);
      this.settlePin(key);
      if (stillWanted) this.options.onError?.(failure);
    } else if (answer && stillWanted && answer.start === pageStart + have) {
      const entry = this.pages.get(key) ?? { rows: [], size };
      // A page cut short by the backend's byte limit keeps what came and asks for the rest.
      entry.rows = entry.rows.concat(answer.rows.slice(0, size - entry.rows.length));
      entry.size = answer.rows.length === 0 ? entry.rows.length : size;
      this.pages.delete(key);
      this.pages.set(key, entry);
      this.evict();
      if (this.isComplete(key)) this.settlePin(key);
      else this.queue.unshift(key);
      this.options.onUpdate?.();
    } else {
      this.settlePin(key);
    }
    this.pump();
  }

  private settlePin(key: string): void {
    const pin = this.pinned.get(key);
    if (!pin) return;
    this.pinned.delete(key);
    for (const resolve of pin.waiters) resolve();
  }

  private evict(): void {
    for (const key of this.pages.keys()) {
      if (this.pages.size <= this.capacity) break;
      if (this.wanted.has(key) || this.pinned.has(key)) continue;
      this.pages.delete(key);
    }
  }
}
