import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createToastStore, DEFAULT_TOAST_DURATION_MS, MAX_TOASTS, type ToastStore } from './toastStore';

let store: ToastStore;
beforeEach(() => {
  vi.useFakeTimers();
  store = createToastStore();
});
afterEach(() => {
  vi.useRealTimers();
});

const titles = () => store.getToasts().map((t) => t.title);

describe('showing and dismissing', () => {
  it('shows a notice with a fresh id and removes it after the default time', () => {
    const id = store.show({ kind: 'success', title: 'a を読み込みました' });
    const other = store.show({ kind: 'success', title: 'b' });
    expect(id).not.toBe(other);
    expect(titles()).toEqual(['a を読み込みました', 'b']);
    vi.advanceTimersByTime(DEFAULT_TOAST_DURATION_MS - 1);
    expect(titles()).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(titles()).toEqual([]);
  });

  it.each([
    ['a loading notice stays', { kind: 'loading' as const }, true],
    ['Infinity keeps any notice', { kind: 'warning' as const, durationMs: Infinity }, true],
    ['an explicit duration is used', { kind: 'error' as const, durationMs: 1000 }, false],
    ['a loading notice with a duration goes away', { kind: 'loading' as const, durationMs: 1000 }, false],
    ['a negative duration falls back to the default', { kind: 'success' as const, durationMs: -1 }, false],
  ])('%s', (_why, input, stays) => {
    store.show({ ...input, title: 't' });
    vi.advanceTimersByTime(60_000);
    expect(titles().length === 1).toBe(stays);
  });

  it('replaces a notice shown again with the same id in place and restarts its timer', () => {
    store.show({ kind: 'success', title: 'first' });
    store.show({ id: 'desktop-update-1.2.0', kind: 'loading', title: '更新を確認しています' });
    store.show({ kind: 'success', title: 'last' });
    vi.advanceTimersByTime(4_000);
    store.show({ id: 'desktop-update-1.2.0', kind: 'success', title: '更新の準備ができました' });
    expect(titles()).toEqual(['first', '更新の準備ができました', 'last']);
    vi.advanceTimersByTime(1_000);
    expect(titles()).toEqual(['更新の準備ができました']);
    vi.advanceTimersByTime(4_000);
    expect(titles()).toEqual([]);
  });

  it('dismisses one notice, or all, and cancels their timers', () => {
    const a = store.show({ kind: 'success', title: 'a' });
    store.show({ kind: 'success', title: 'b' });
    store.dismiss(a);
    expect(titles()).toEqual(['b']);
    store.dismissAll();
    expect(titles()).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('keeps at most the newest notices', () => {
    for (let i = 0; i < MAX_TOASTS + 2; i++) store.show({ kind: 'success', title: `n${i}` });
    expect(titles()).toEqual(Array.from({ length: MAX_TOASTS }, (_, i) => `n${i + 2}`));
    expect(vi.getTimerCount()).toBe(MAX_TOASTS);
  });
});

describe('updating', () => {
  it('turns a loading notice into a result that then goes away by itself', () => {
    const id = store.show({ kind: 'loading', title: '読み込み中…', description: 'a.txt' });
    vi.advanceTimersByTime(60_000);
    expect(store.update(id, { kind: 'success', title: '読み込みました' })).toBe(true);
    expect(store.getToasts()[0]).toMatchObject({ kind: 'success', title: '読み込みました', description: 'a.txt' });
    vi.advanceTimersByTime(DEFAULT_TOAST_DURATION_MS);
    expect(titles()).toEqual([]);
  });

  it('can clear the description and the action', () => {
    const id = store.show({ kind: 'warning', title: 't', description: 'd', action: { label: '元に戻す', onClick: () => {} } });
    store.update(id, { description: undefined, action: undefined });
    expect(store.getToasts()[0].description).toBeUndefined();
    expect(store.getToasts()[0].action).toBeUndefined();
  });

  it('keeps the duration when the kind does not change, and restarts the timer', () => {
    const id = store.show({ kind: 'success', title: 't', durationMs: 2_000 });
    vi.advanceTimersByTime(1_500);
    store.update(id, { title: 'u' });
    vi.advanceTimersByTime(1_500);
    expect(titles()).toEqual(['u']);
    vi.advanceTimersByTime(500);
    expect(titles()).toEqual([]);
  });

  it('answers false for a notice that is gone', () => {
    const id = store.show({ kind: 'success', title: 't' });
    store.dismiss(id);
    expect(store.update(id, { title: 'u' })).toBe(false);
    expect(titles()).toEqual([]);
  });
});

describe('pausing', () => {
  it('holds every timer while paused and resumes with the time that was left', () => {
    store.show({ kind: 'success', title: 'a', durationMs: 1_000 });
    vi.advanceTimersByTime(600);
    store.pause();
    store.show({ kind: 'success', title: 'b', durationMs: 1_000 });
    vi.advanceTimersByTime(10_000);
    expect(titles()).toEqual(['a', 'b']);
    store.resume();
    vi.advanceTimersByTime(400);
    expect(titles()).toEqual(['b']);
    vi.advanceTimersByTime(600);
    expect(titles()).toEqual([]);
  });
});

describe('subscribers', () => {
  it('are told of every change until they unsubscribe, and get a new list each time', () => {
    const seen: unknown[] = [];
    const off = store.subscribe(() => seen.push(store.getToasts()));
    const id = store.show({ kind: 'success', title: 'a' });
    store.update(id, { title: 'b' });
    store.dismiss(id);
    store.dismiss(id);
    off();
    store.show({ kind: 'success', title: 'c' });
    expect(seen).toHaveLength(3);
    expect(new Set(seen).size).toBe(3);
  });
});
