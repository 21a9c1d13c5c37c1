import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createExcelDiffWorker, prepareExcelDiffWorker, SPARE_WORKER_IDLE_MS } from './excelDiffClient';

class StubWorker extends EventTarget {
  static made: StubWorker[] = [];
  terminated = false;
  constructor() {
    super();
    StubWorker.made.push(this);
  }
  terminate() {
    this.terminated = true;
  }
}

describe('the comparison worker made ahead', () => {
  beforeEach(() => {
    StubWorker.made = [];
    vi.useFakeTimers();
    vi.stubGlobal('Worker', StubWorker);
  });
  afterEach(() => {
    // Nothing made ahead outlives its test.
    createExcelDiffWorker();
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('is handed to the next comparison once, and only one is kept however often it is asked for', () => {
    prepareExcelDiffWorker();
    prepareExcelDiffWorker();
    expect(StubWorker.made).toHaveLength(1);
    expect(createExcelDiffWorker()).toBe(StubWorker.made[0]);
    expect(createExcelDiffWorker()).not.toBe(StubWorker.made[0]);
    // Taken by a job, it is the job's: the idle time no longer ends it.
    vi.advanceTimersByTime(SPARE_WORKER_IDLE_MS);
    expect(StubWorker.made[0].terminated).toBe(false);
  });

  it('is let go when no comparison takes it in time, or when it fails to load', () => {
    prepareExcelDiffWorker();
    vi.advanceTimersByTime(SPARE_WORKER_IDLE_MS);
    expect(StubWorker.made[0].terminated).toBe(true);
    expect(createExcelDiffWorker()).not.toBe(StubWorker.made[0]);
    prepareExcelDiffWorker();
    const failing = StubWorker.made[2];
    failing.dispatchEvent(new Event('error'));
    expect(failing.terminated).toBe(true);
    expect(createExcelDiffWorker()).not.toBe(failing);
  });
});
