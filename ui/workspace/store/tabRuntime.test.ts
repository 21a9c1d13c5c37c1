import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TabRuntime } from './tabRuntime';

describe('preview timing', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('runs 300 ms after the last change, only once', () => {
    const runtime = new TabRuntime();
    const run = vi.fn();
    runtime.schedulePreview(run, 300);
    vi.advanceTimersByTime(200);
    runtime.schedulePreview(run, 300);
    vi.advanceTimersByTime(299);
    expect(run).not.toHaveBeenCalled();
    expect(runtime.getSnapshot().previewWaiting).toBe(true);
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(1);
    expect(runtime.getSnapshot().previewWaiting).toBe(false);
  });

  it('holds the timer while an input method composes and restarts it in full afterwards', () => {
    const runtime = new TabRuntime();
    const run = vi.fn();
    runtime.schedulePreview(run, 300);
    runtime.setComposing(true);
    runtime.schedulePreview(run, 300);
    vi.advanceTimersByTime(5_000);
    expect(run).not.toHaveBeenCalled();
    runtime.setComposing(false);
    vi.advanceTimersByTime(299);
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it('a cancelled preview never runs', () => {
    const runtime = new TabRuntime();
    const run = vi.fn();
    runtime.schedulePreview(run, 300);
    runtime.cancelPreview();
    runtime.setComposing(true);
    runtime.setComposing(false);
    vi.advanceTimersByTime(1_000);
    expect(run).not.toHaveBeenCalled();
  });
});

describe('slot ownership', () => {
  it('a newer operation owns the slot: the older one cannot change its status or end it', () => {
    const runtime = new TabRuntime();
    const first = runtime.beginSlot('left', true);
    runtime.setBusyFor('left', first, '読み込み中');
    const second = runtime.beginSlot('left', false);
    expect(first.controller?.signal.aborted).toBe(true);
    runtime.setBusyFor('left', first, '古い表示');
    expect(runtime.getSnapshot().busy.left).toBe('読み込み中');
    expect(runtime.endSlot('left', first)).toBe(false);
    expect(runtime.endSlot('left', second)).toBe(true);
    expect(runtime.getSnapshot().busy.left).toBeNull();
  });
});
