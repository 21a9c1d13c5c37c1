import { describe, expect, it } from 'vitest';
import { NativePageCache, type FetchedRows, type PageCacheOptions, type PageView } from './nativePageCache';
import type { NativeLayout } from './nativeEngine';

interface Request {
  sessionId: string;
  layout: NativeLayout;
  start: number;
  limit: number;
  answer(rows?: number, start?: number): Promise<void>;
  fail(message: string): Promise<void>;
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function harness(options: PageCacheOptions = {}) {
  const requests: Request[] = [];
  const errors: unknown[] = [];
  let updates = 0;
  const cache = new NativePageCache<string>(
    (sessionId, layout, start, limit) =>
      new Promise<FetchedRows<string>>((resolve, reject) => {
        requests.push({
          sessionId,
          layout,
          start,
          limit,
          async answer(rows = limit, from = start) {
            resolve({ start: from, end: from + rows, rows: Array.from({ length: rows }, (_, i) => `${layout}:${from + i}`) });
            await flush();
          },
          async fail(message) {
            reject(message);
            await flush();
          },
        });
      }),
    { onUpdate: () => updates++, onError: (e) => errors.push(e), ...options },
  );
  const pending = () => requests.filter((r) => !(r as { done?: boolean }).done);
  return { cache, requests, errors, updates: () => updates, pending };
}

const view = (rowCount: number, layout: NativeLayout = 'split', sessionId = 'session-a'): PageView => ({ sessionId, layout, rowCount });
const asked = (requests: Request[]) => requests.map((r) => [r.layout, r.start, r.limit]);

describe('fetching around the viewport', () => {
  it('asks for the visible page first, then the margin, two at a time', async () => {
    const h = harness();
    const v = view(10_000);
    h.cache.show(v, 850, 900);
    expect(asked(h.requests)).toEqual([
      ['split', 800, 400],
      ['split', 1200, 400],
    ]);
    expect(h.cache.getRow(v, 850)).toBeNull();
    await h.requests[0].answer();
    expect(h.cache.getRow(v, 850)).toBe('split:850');
    expect(h.updates()).toBe(1);
    expect(asked(h.requests).at(-1)).toEqual(['split', 400, 400]);
  });

  it('sizes the last page to the rows that remain and never asks past the end', async () => {
    const h = harness();
    h.cache.show(view(1_000), 900, 1_000);
    expect(asked(h.requests)).toEqual([
      ['split', 800, 200],
      ['split', 400, 400],
    ]);
  });

  it('asks for nothing in an empty result', () => {
    const h = harness();
    h.cache.show(view(0), 0, 0);
    expect(h.requests).toEqual([]);
  });

  it('keeps the rows a page cut short by the byte limit brought, then asks for the rest', async () => {
    const h = harness({ margin: 0 });
    const v = view(10_000);
    h.cache.show(v, 0, 10);
    await h.requests[0].answer(150);
    expect(h.cache.getRow(v, 149)).toBe('split:149');
    expect(h.cache.getRow(v, 150)).toBeNull();
    expect(asked(h.requests)).toEqual([
      ['split', 0, 400],
      ['split', 150, 250],
    ]);
    await h.requests[1].answer();
    expect(h.cache.getRow(v, 399)).toBe('split:399');
  });
});

describe('stale answers', () => {
  it('drops a page that answers after the view moved away and never sends the queued ones', async () => {
    const h = harness({ parallel: 1 });
    const v = view(20_000_000);
    h.cache.show(v, 0, 40);
    h.cache.show(v, 10_000_000, 10_000_040);
    await h.requests[0].answer();
    expect(h.cache.getRow(v, 0)).toBeNull();
    expect(h.updates()).toBe(0);
    expect(asked(h.requests).map(([, start]) => start)).toEqual([0, 10_000_000]);
  });

  it('ignores an answer for other rows than asked', async () => {
    const h = harness({ margin: 0 });
    const v = view(10_000);
    h.cache.show(v, 0, 10);
    await h.requests[0].answer(400, 800);
    expect(h.cache.getRow(v, 0)).toBeNull();
    expect(h.cache.getRow(v, 800)).toBeNull();
  });
});

describe('keys and memory', () => {
  it('keeps layouts and sessions apart', async () => {
    const h = harness({ margin: 0 });
    h.cache.show(view(10_000, 'unified'), 0, 10);
    await h.requests[0].answer();
    expect(h.cache.getRow(view(10_000, 'unified'), 5)).toBe('unified:5');
    expect(h.cache.getRow(view(10_000, 'split'), 5)).toBeNull();
    expect(h.cache.getRow(view(10_000, 'unified', 'session-b'), 5)).toBeNull();
  });

  it('evicts the page shown least recently, never one in view, and does not refetch what it kept', async () => {
    const h = harness({ margin: 0, capacity: 2 });
    const v = view(10_000);
    for (const start of [0, 400, 0, 800]) {
      h.cache.show(v, start, start + 10);
      await h.requests.at(-1)!.answer();
    }
    expect(asked(h.requests).map(([, start]) => start)).toEqual([0, 400, 800]);
    expect(h.cache.getRow(v, 0)).toBe('split:0');
    expect(h.cache.getRow(v, 400)).toBeNull();
    expect(h.cache.getRow(v, 800)).toBe('split:800');
  });
});

describe('failures and explicit loads', () => {
  it('reports a failed page once and asks again only after a retry', async () => {
    const h = harness({ margin: 0 });
    const v = view(10_000);
    h.cache.show(v, 0, 10);
    await h.requests[0].fail('比較セッションは期限切れです。もう一度比較してください');
    h.cache.show(v, 0, 20);
    expect(h.errors).toEqual(['比較セッションは期限切れです。もう一度比較してください']);
    expect(h.requests).toHaveLength(1);
    h.cache.retryFailed();
    h.cache.show(v, 0, 20);
    expect(h.requests).toHaveLength(2);
  });

  it('load() fetches a page out of view, keeps it and settles', async () => {
    const h = harness({ margin: 0 });
    const v = view(10_000);
    h.cache.show(v, 0, 10);
    const loaded = h.cache.load(v, 20);
    expect(asked(h.requests)).toEqual([
      ['split', 0, 400],
      ['split', 8000, 400],
    ]);
    await h.requests[1].answer();
    await loaded;
    expect(h.cache.getRow(v, 8000)).toBe('split:8000');
    await expect(h.cache.load(v, 20)).resolves.toBeUndefined();
    expect(h.requests).toHaveLength(2);
  });

  it('dispose settles pending loads and stores nothing more', async () => {
    const h = harness({ margin: 0 });
    const v = view(10_000);
    const loaded = h.cache.load(v, 3);
    h.cache.dispose();
    await loaded;
    await h.requests[0].answer();
    expect(h.cache.getRow(v, 1200)).toBeNull();
  });
});
