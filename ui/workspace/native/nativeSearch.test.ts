import { describe, expect, it } from 'vitest';
import type { NativeSearchAnswer, NativeSearchRequest } from './nativeEngine';
import { canResume, NativeSearchController, searchStatusText, type NativeSearchState } from './nativeSearch';

const ROWS = 1_000;

/**
 * The backend's scan over rows that match, looking at no more than `perCall` rows per call (its
 * time budget); `hold` keeps answers back until released.
 */
function backend(matches: number[], perCall = ROWS) {
  const requests: NativeSearchRequest[] = [];
  const cancelled: string[] = [];
  const held: Array<() => void> = [];
  let hold = false;
  const scan = (r: NativeSearchRequest): Promise<NativeSearchAnswer> => {
    requests.push(r);
    const next = r.direction === 'next';
    const from = r.fromIndex ?? (next ? -1 : ROWS);
    const to = r.toIndex ?? (next ? ROWS : -1);
    let count = 0;
    let answer: NativeSearchAnswer | null = null;
    for (let i = next ? from + 1 : from - 1, seen = 0; next ? i < to : i > to; i += next ? 1 : -1, seen++) {
      if (seen === perCall) {
        answer = { status: 'paused', index: null, count, resumeIndex: next ? i - 1 : i + 1 };
        break;
      }
      if (!matches.includes(i)) continue;
      if (r.mode === 'find') {
        answer = { status: 'found', index: i, count: 0, resumeIndex: null };
        break;
      }
      count++;
    }
    const final = answer ?? { status: 'end', index: null, count, resumeIndex: null };
    if (!hold) return Promise.resolve(final);
    return new Promise((resolve) => held.push(() => resolve(final)));
  };
  return {
    scan,
    requests,
    cancelled,
    cancel: async (id: string) => void cancelled.push(id),
    holdAnswers: () => (hold = true),
    release: () => held.splice(0).forEach((go) => go()),
  };
}

function controller(matches: number[], perCall?: number) {
  const b = backend(matches, perCall);
  let state: NativeSearchState | null = null;
  const c = new NativeSearchController(b.scan, b.cancel, ROWS, (s) => (state = s));
  const settled = async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
    return state!;
  };
  return { c, b, settled };
}

describe('searching a whole session', () => {
  it('finds, counts and tells the position; next and previous go round at the ends', async () => {
    const { c, settled } = controller([10, 500, 990]);
    c.setQuery({ text: 'x', ignoreCase: true });
    c.find('next', null);
    let s = await settled();
    expect(s.find).toEqual({ status: 'found', index: 10, wrapped: false, direction: 'next' });
    expect(searchStatusText(s)).toBe('1 / 3 件');
    c.find('next', 0);
    c.find('next', 0);
    s = await settled();
    expect(s.find).toMatchObject({ index: 990 });
    expect(searchStatusText(s)).toBe('3 / 3 件');
    c.find('next', 0);
    s = await settled();
    expect(s.find).toEqual({ status: 'found', index: 10, wrapped: true, direction: 'next' });
    expect(searchStatusText(s)).toBe('1 / 3 件');
    c.find('previous', 0);
    s = await settled();
    expect(s.find).toEqual({ status: 'found', index: 990, wrapped: true, direction: 'previous' });
    expect(searchStatusText(s)).toBe('3 / 3 件');
  });

  it('a match found from the middle of the view gets its position by counting the rows before it', async () => {
    const { c, b, settled } = controller([10, 500, 990]);
    c.setQuery({ text: 'x', ignoreCase: false });
    c.find('next', 300);
    const s = await settled();
    expect(s.find).toMatchObject({ index: 500 });
    expect(searchStatusText(s)).toBe('2 / 3 件');
    expect(b.requests.find((r) => r.toIndex === 500)).toMatchObject({ mode: 'count', fromIndex: null, ignoreCase: false });
  });

  it('the only match is found again from itself; no match at all says so', async () => {
    const one = controller([42]);
    one.c.setQuery({ text: 'x', ignoreCase: true });
    one.c.find('next', null);
    await one.settled();
    one.c.find('next', 0);
    expect((await one.settled()).find).toMatchObject({ status: 'found', index: 42, wrapped: true });
    const none = controller([]);
    none.c.setQuery({ text: 'x', ignoreCase: true });
    none.c.find('next', 500);
    const s = await none.settled();
    expect(s.find).toEqual({ status: 'notFound' });
    expect(searchStatusText(s)).toBe('見つかりません');
  });

  it('a scan out of its budget says how far it got and goes on when asked', async () => {
    const { c, settled } = controller([900], 250);
    c.setQuery({ text: 'x', ignoreCase: true });
    c.find('next', null);
    let s = await settled();
    expect(s.find).toEqual({ status: 'paused', scanned: 0.25 });
    expect(s.count).toEqual({ status: 'paused', count: 0, scanned: 0.25 });
    expect(searchStatusText(s)).toBe('時間内に見つかりませんでした（25% を検索済み）');
    expect(canResume(s)).toBe(true);
    for (let i = 0; i < 3; i++) {
      c.resume();
      s = await settled();
    }
    expect(s.find).toMatchObject({ status: 'found', index: 900 });
    expect(s.count).toEqual({ status: 'counted', count: 1 });
    expect(canResume(s)).toBe(false);
  });

  it('a partly counted query shows a lower bound', () => {
    const state: NativeSearchState = { query: { text: 'x', ignoreCase: true }, find: { status: 'found', index: 3, wrapped: false, direction: 'next' }, count: { status: 'paused', count: 1234, scanned: 0.4 }, ordinal: 0 };
    expect(searchStatusText(state)).toBe('1,234 件以上（40% まで数えました）');
  });

  it('a new query cancels the scans still running, and their late answers change nothing', async () => {
    const { c, b, settled } = controller([10, 20]);
    b.holdAnswers();
    c.setQuery({ text: 'old', ignoreCase: true });
    c.find('next', null);
    const running = b.requests.map((r) => r.searchId);
    c.setQuery({ text: 'new', ignoreCase: true });
    expect(b.cancelled.sort()).toEqual([...running].sort());
    b.release();
    const s = await settled();
    expect(s.query.text).toBe('new');
    expect(s.find).toEqual({ status: 'idle' });
    expect(new Set(b.requests.map((r) => r.searchId)).size).toBe(b.requests.length);
  });

  it('a refused scan shows the backend message', async () => {
    const { c, settled } = controller([]);
    const failing = new NativeSearchController(
      () => Promise.reject('比較セッションは期限切れです。もう一度比較してください'),
      async () => {},
      ROWS,
      () => {},
    );
    failing.setQuery({ text: 'x', ignoreCase: true });
    failing.find('next', null);
    await settled();
    await Promise.resolve();
    expect(searchStatusText(failing.getState())).toBe('比較セッションは期限切れです。もう一度比較してください');
    c.dispose();
  });
});
