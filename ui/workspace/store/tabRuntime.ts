// Per-tab state that is not part of the workspace record: running reads, slot status, preview timing, the comparison.
import { TabTextComparison, type TextDiffServiceLike } from '../comparison/textComparison';
import { ReadCancelledError } from '../intake/readFiles';
import type { Side, SidePair } from '../model/workspaceRecord';

export interface TabRuntimeSnapshot {
  /** The status line of a slot while it reads or registers a file. */
  busy: SidePair<string | null>;
  previewWaiting: boolean;
}

export class TabRuntime {
  readonly comparison: TabTextComparison;
  private snapshot: TabRuntimeSnapshot = { busy: { left: null, right: null }, previewWaiting: false };
  private readonly listeners = new Set<() => void>();
  private readonly reads: SidePair<AbortController | null> = { left: null, right: null };
  private readonly nativePicks: SidePair<number> = { left: 0, right: 0 };
  private previewTimer: ReturnType<typeof setTimeout> | null = null;
  private previewRun: (() => void) | null = null;
  private composing = false;
  /** Set when the results are shown, so that the first result of that view may be computed on the page. */
  resultsShown = false;

  constructor(makeService?: () => TextDiffServiceLike) {
    this.comparison = new TabTextComparison(makeService);
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): TabRuntimeSnapshot => this.snapshot;

  private update(patch: Partial<TabRuntimeSnapshot>) {
    this.snapshot = { ...this.snapshot, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  setBusy(side: Side, text: string | null) {
    if (this.snapshot.busy[side] === text) return;
    this.update({ busy: { ...this.snapshot.busy, [side]: text } });
  }

  /** A new read in a slot supersedes the one still running there. */
  beginRead(side: Side): AbortController {
    this.cancelRead(side, 'superseded');
    const controller = new AbortController();
    this.reads[side] = controller;
    return controller;
  }

  endRead(side: Side, controller: AbortController) {
    if (this.reads[side] === controller) this.reads[side] = null;
  }

  isCurrentRead(side: Side, controller: AbortController): boolean {
    return this.reads[side] === controller;
  }

  cancelRead(side: Side, reason: ReadCancelledError['reason']) {
    const running = this.reads[side];
    if (!running) return;
    this.reads[side] = null;
    running.abort(new ReadCancelledError(reason));
  }

  cancelReads(reason: ReadCancelledError['reason']) {
    this.cancelRead('left', reason);
    this.cancelRead('right', reason);
  }

  beginNativePick(side: Side): number {
    this.nativePicks[side] += 1;
    return this.nativePicks[side];
  }

  isCurrentNativePick(side: Side, token: number): boolean {
    return this.nativePicks[side] === token;
  }

  supersedeNativePick(side: Side) {
    this.nativePicks[side] += 1;
  }

  /** Runs `run` once the inputs have been still for `delayMs`; composition holds the timer. */
  schedulePreview(run: () => void, delayMs: number) {
    this.previewRun = run;
    if (this.previewTimer) clearTimeout(this.previewTimer);
    this.previewTimer = null;
    if (!this.composing) this.previewTimer = setTimeout(() => this.firePreview(), delayMs);
    this.delayMs = delayMs;
    if (!this.snapshot.previewWaiting) this.update({ previewWaiting: true });
  }

  private delayMs = 0;

  private firePreview() {
    this.previewTimer = null;
    const run = this.previewRun;
    this.previewRun = null;
    this.update({ previewWaiting: false });
    run?.();
  }

  cancelPreview() {
    if (this.previewTimer) clearTimeout(this.previewTimer);
    this.previewTimer = null;
    this.previewRun = null;
    if (this.snapshot.previewWaiting) this.update({ previewWaiting: false });
  }

  setComposing(composing: boolean) {
    if (this.composing === composing) return;
    this.composing = composing;
    if (composing) {
      if (this.previewTimer) clearTimeout(this.previewTimer);
      this.previewTimer = null;
    } else if (this.previewRun) {
      this.previewTimer = setTimeout(() => this.firePreview(), this.delayMs);
    }
  }

  get isComposing(): boolean {
    return this.composing;
  }

  dispose() {
    this.cancelReads('shutdown');
    this.cancelPreview();
    this.nativePicks.left += 1;
    this.nativePicks.right += 1;
    this.comparison.dispose();
    this.listeners.clear();
  }
}
