// Per-tab state that is not part of the workspace record: running reads, slot status, preview timing, the comparison.
import type { TextDiffService } from '../../diff_engine';
import { TabTextComparison } from '../comparison/textComparison';
import type { SlotOperation, SlotRuntime } from '../intake/intakeFlow';
import { ReadCancelledError } from '../intake/readFiles';
import type { DiffViewPlace } from '../diff-view/DiffView';
import type { Side, SidePair } from '../model/workspaceRecord';
import type { ViewerNavigator, ViewerSummary } from '../viewers';

export type { SlotOperation } from '../intake/intakeFlow';

export interface TabRuntimeSnapshot {
  /** The status line of a slot while it reads or registers a file. */
  busy: SidePair<string | null>;
  previewWaiting: boolean;
  /** What the tab's viewer published of its comparison. */
  summary: ViewerSummary | null;
  navigator: ViewerNavigator | null;
}

export class TabRuntime implements SlotRuntime {
  readonly comparison: TabTextComparison;
  /** The structured comparison's precision warning last shown in this tab. */
  shownStructuredWarning: string | null = null;
  private snapshot: TabRuntimeSnapshot = { busy: { left: null, right: null }, previewWaiting: false, summary: null, navigator: null };
  private readonly listeners = new Set<() => void>();
  private readonly slots: SidePair<SlotOperation | null> = { left: null, right: null };
  private previewTimer: ReturnType<typeof setTimeout> | null = null;
  private previewRun: (() => void) | null = null;
  private composing = false;
  private delayMs = 0;
  /** Set when the results are shown, so that the first result of that view may be computed on the page. */
  resultsShown = false;
  /** Where the results view of these texts stands, so that a rerun shows the same place. */
  readonly viewPlace: { current: DiffViewPlace | null } = { current: null };

  /** What a viewer keeps for the tab's lifetime (the folder screen's state); disposed with the tab. */
  private readonly attachments = new Map<string, { dispose(): void }>();

  attachment<T extends { dispose(): void }>(key: string, create: () => T): T {
    let found = this.attachments.get(key) as T | undefined;
    if (!found) {
      found = create();
      this.attachments.set(key, found);
    }
    return found;
  }

  constructor(makeService?: () => TextDiffService) {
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

  publishSummary(summary: ViewerSummary | null) {
    if (this.snapshot.summary !== summary) this.update({ summary });
  }

  publishNavigator(navigator: ViewerNavigator | null) {
    if (this.snapshot.navigator !== navigator) this.update({ navigator });
  }

  private setBusy(side: Side, text: string | null) {
    if (this.snapshot.busy[side] === text) return;
    this.update({ busy: { ...this.snapshot.busy, [side]: text } });
  }

  /**
   * Starts a read or a native pick in a slot. Whatever ran there is cancelled
   * (`superseded`) and the new operation owns the slot's status from now on.
   */
  beginSlot(side: Side, withController: boolean): SlotOperation {
    this.abort(side, 'superseded');
    const op: SlotOperation = { controller: withController ? new AbortController() : null };
    this.slots[side] = op;
    return op;
  }

  ownsSlot(side: Side, op: SlotOperation): boolean {
    return this.slots[side] === op;
  }

  setBusyFor(side: Side, op: SlotOperation, text: string | null) {
    if (this.ownsSlot(side, op)) this.setBusy(side, text);
  }

  /** Ends an operation; false when another took the slot over meanwhile (and so owns its status). */
  endSlot(side: Side, op: SlotOperation): boolean {
    if (!this.ownsSlot(side, op)) return false;
    this.slots[side] = null;
    this.setBusy(side, null);
    return true;
  }

  private abort(side: Side, reason: ReadCancelledError['reason']): boolean {
    const running = this.slots[side];
    if (!running) return false;
    this.slots[side] = null;
    running.controller?.abort(new ReadCancelledError(reason));
    return true;
  }

  prepareComparison() {
    this.comparison.prepare();
  }

  /** Cancels what runs in the slot because the slot was cleared, replaced or hidden; true when something ran. */
  cancelSlot(side: Side, reason: ReadCancelledError['reason']): boolean {
    const cancelled = this.abort(side, reason);
    if (cancelled) this.setBusy(side, null);
    return cancelled;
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
    this.abort('left', 'shutdown');
    this.abort('right', 'shutdown');
    this.cancelPreview();
    this.comparison.dispose();
    for (const attached of this.attachments.values()) attached.dispose();
    this.attachments.clear();
    this.listeners.clear();
  }
}
