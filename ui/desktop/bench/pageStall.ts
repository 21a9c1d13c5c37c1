// The page's longest stall while a benchmark runs: long tasks where the engine reports them
// (WebKitGTK does not), else the longest gap between the ticks of a 10 ms timer.

export interface PageStall {
  longest: number;
  longTasks: boolean;
  /** [ms after the watch started, length] of each stall over the goal. */
  tasks: [number, number][];
  from: number;
}

/** A script for `execute` that starts the watch; stalls longer than `goalMs` are listed. */
export function startStallWatch(goalMs: number): string {
  return `
    window.__stall = { longest: 0, longTasks: false, tasks: [], from: performance.now() };
    try {
      new PerformanceObserver((list) => { for (const e of list.getEntries()) { window.__stall.longTasks = true; window.__stall.longest = Math.max(window.__stall.longest, e.duration); window.__stall.tasks.push([Math.round(e.startTime - window.__stall.from), Math.round(e.duration)]); } })
        .observe({ type: 'longtask', buffered: false });
    } catch {}
    let last = performance.now();
    window.__stallTimer = setInterval(() => {
      const now = performance.now();
      const gap = now - last - 10;
      window.__stall.longest = Math.max(window.__stall.longest, gap);
      if (gap > ${goalMs}) window.__stall.tasks.push([Math.round(last - window.__stall.from), Math.round(gap)]);
      last = now;
    }, 10);
    return true;`;
}

/** A script for `execute` that stops the watch and answers its `PageStall`. */
export const STOP_STALL_WATCH = 'clearInterval(window.__stallTimer); return window.__stall;';
