// The page's workspace: the tab set and everything that acts on it. Components
// subscribe to it and to each tab's runtime; they hold no state of their own
// beyond what the DOM needs.
import type { StructuredSideAdvisory, TextDiffService } from '../../diff_engine';
import type { TextEncodingName } from '../intake/encoding';
import { IntakeFlow, type IntakeOptions, type IntakePort } from '../intake/intakeFlow';
import { NativePickFlow, type NativeSourceMeta } from '../intake/nativePickFlow';
import type { ReadCancelledError } from '../intake/readFiles';
import { PREVIEW_DELAY_MS, previewEligibility, usesBrowserTextDiff } from '../intake/viewSelection';
import { createResourceTracker, type ResourceTracker } from '../model/resourceTracker';
import { labelOfTab } from '../model/tabLabel';
import * as tabSets from '../model/tabSet';
import { MAX_TABS_MESSAGE, type TabIdGenerator, type TabSet } from '../model/tabSet';
import * as actions from '../intake/workspaceActions';
import { freshWorkspace, type ComparisonProfile, type ExcelComparisonStatus, type ReadResult, type Side, type SourceMetadata, type WorkspaceRecord } from '../model/workspaceRecord';
import {
  AUTOSAVE_DELAY_MS,
  AUTOSAVE_WARNING_DESCRIPTION,
  AUTOSAVE_WARNING_TITLE,
  savedFingerprint,
  SessionAutosave,
  workspaceOfSession,
  type DurableSessionCopy,
  type KeyValueStorage,
  type SaveResult,
  type StoredSession,
} from '../session/autosave';
import type { Notifier } from '../toast/notifier';
import { advisoriesFor, structuredSidesFor } from '../../structured/json-yaml/structuredAdvisories';
import { TabRuntime } from './tabRuntime';

export { NATIVE_OPEN_FAILED, NATIVE_REGISTERING_STATUS, type NativeSourceMeta } from '../intake/nativePickFlow';
export type { IntakeOptions } from '../intake/intakeFlow';
export const BLOCKED_SESSION_TITLE = '前回のセッションを復元できませんでした';
export const BLOCKED_SESSION_DESCRIPTION = '保存されている内容を読み取れないため、自動保存を停止しました。保存済みのデータは変更しません。';

export interface WorkspaceDependencies {
  storage: KeyValueStorage | null;
  /** A durable second copy of the stored session (the web build's IndexedDB); none on the desktop. */
  sessionCopy?: DurableSessionCopy | null;
  notifier: Notifier;
  desktop: boolean;
  releaseNativeSource: (sourceId: string) => Promise<void>;
  pickNativeSource?: (side: Side) => Promise<NativeSourceMeta | null>;
  confirm?: (question: string) => boolean;
  /** Offered the metadata of a file loaded during a recovery; false keeps the recovery waiting. */
  recoveryCheck?: (side: Side, metadata: SourceMetadata, expected: SourceMetadata) => Promise<boolean>;
  /** Writes the recent comparison again once a recovery completed (`replaceId` = the recovered record's id). */
  recordRecentComparison?: (workspace: WorkspaceRecord, replaceId: string) => Promise<void>;
  now?: () => number;
  generateTabId?: TabIdGenerator;
  makeTextDiffService?: () => TextDiffService;
  revokeObjectURL?: (url: string) => void;
  createObjectURL?: (file: File) => string;
  /** The workspace of a new tab (the user's default layout); a fresh one without it. */
  newWorkspace?: () => WorkspaceRecord;
}

export type FocusRequest =
  | { target: 'tab'; tabId: string; seq: number }
  | { target: 'back'; tabId: string; seq: number }
  | { target: 'text'; tabId: string; side: Side; seq: number };

type FocusTarget = FocusRequest extends infer F ? (F extends FocusRequest ? Omit<F, 'seq'> : never) : never;

export interface WorkspaceSnapshot {
  tabSet: TabSet;
  announcement: { text: string; seq: number };
  focus: FocusRequest | null;
  paletteOpen: boolean;
}

export class WorkspaceStore {
  private snapshot: WorkspaceSnapshot;
  private readonly listeners = new Set<() => void>();
  private readonly runtimes = new Map<string, TabRuntime>();
  private readonly tracker: ResourceTracker;
  private readonly autosave: SessionAutosave;
  private readonly now: () => number;
  private readonly generate: TabIdGenerator;
  private saveTimer: ReturnType<typeof setTimeout> | null = null;
  private lastSaved: { tabId: string; fingerprint: readonly unknown[] } | null = null;
  private storageWarned = false;
  private seq = 0;
  private readonly intake: IntakeFlow;
  private readonly picking: NativePickFlow | null;

  constructor(private readonly deps: WorkspaceDependencies) {
    this.now = deps.now ?? (() => Date.now());
    this.generate = deps.generateTabId ?? tabSets.generateTabId;
    this.tracker = createResourceTracker({
      releaseNativeSource: deps.releaseNativeSource,
      revokeObjectURL: deps.revokeObjectURL,
    });
    const port: IntakePort = {
      workspaceOf: (tabId) => this.workspaceOf(tabId),
      updateWorkspace: (tabId, update) => this.updateWorkspace(tabId, update),
      runtimeOf: (tabId) => this.runtimeOf(tabId),
      notifier: deps.notifier,
      tracker: this.tracker,
      releaseNativeSource: deps.releaseNativeSource,
      revokeObjectURL: deps.revokeObjectURL,
      createObjectURL: deps.createObjectURL,
      confirm: deps.confirm ?? ((question) => window.confirm(question)),
      recoveryCheck: deps.recoveryCheck,
      recordRecentComparison: deps.recordRecentComparison,
    };
    this.intake = new IntakeFlow(port);
    const pick = deps.pickNativeSource;
    this.picking = pick
      ? new NativePickFlow({ ...port, pickNativeSource: pick, sourceLoaded: () => this.autosave.remove() }, this.intake)
      : null;
    this.autosave = new SessionAutosave(deps.storage, deps.sessionCopy ?? null);
    const session = this.autosave.readAtStart();
    const initial = session ? workspaceOfSession(session, { desktop: deps.desktop }) : this.newWorkspace();
    const tabSet = tabSets.createTabSet(initial, this.generate);
    this.snapshot = { tabSet, announcement: { text: '', seq: 0 }, focus: null, paletteOpen: false };
    const active = tabSets.getActiveTab(tabSet);
    // What was just read back counts as saved; only a change writes again.
    this.lastSaved = { tabId: active.id, fingerprint: savedFingerprint(active.workspace) };
    // A restored comparison is shown (or previewed) at once, without waiting for a change.
    this.afterWorkspaceChange(active.id, undefined, active.workspace);
    if (deps.sessionCopy) {
      const shown = active.workspace;
      void this.autosave.newerCopyAtStart().then((newer) => {
        if (newer) this.adoptNewerSession(active.id, shown, newer);
      });
    }
    if (this.autosave.isBlocked) {
      queueMicrotask(() => deps.notifier.show({ kind: 'warning', title: BLOCKED_SESSION_TITLE, description: BLOCKED_SESSION_DESCRIPTION }));
    }
  }

  /** The durable copy of the session, newer than local storage's: shown if nothing changed since start. */
  private adoptNewerSession(tabId: string, shown: WorkspaceRecord, session: StoredSession) {
    if (this.tabSet.tabs.length !== 1 || this.workspaceOf(tabId) !== shown) return;
    const workspace = workspaceOfSession(session, { desktop: this.deps.desktop });
    // It is what storage holds now: only a later change writes again.
    this.lastSaved = { tabId, fingerprint: savedFingerprint(workspace) };
    this.updateWorkspace(tabId, () => workspace);
  }

  // ---- subscription

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): WorkspaceSnapshot => this.snapshot;

  get desktop(): boolean {
    return this.deps.desktop;
  }

  get notifier(): Notifier {
    return this.deps.notifier;
  }

  get tabSet(): TabSet {
    return this.snapshot.tabSet;
  }

  get activeTabId(): string {
    return this.snapshot.tabSet.activeTabId;
  }

  workspaceOf(tabId: string): WorkspaceRecord | undefined {
    return tabSets.findTab(this.tabSet, tabId)?.workspace;
  }

  runtimeOf(tabId: string): TabRuntime {
    let runtime = this.runtimes.get(tabId);
    if (!runtime) {
      runtime = new TabRuntime(this.deps.makeTextDiffService);
      this.runtimes.set(tabId, runtime);
      const comparison = runtime.comparison;
      comparison.subscribe(() => {
        const state = comparison.getSnapshot();
        if (state.status === 'done' && state.result.structured) this.showStructuredOutcome(tabId, state.result.structured);
      });
    }
    return runtime;
  }

  private emit(patch: Partial<WorkspaceSnapshot>) {
    this.snapshot = { ...this.snapshot, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  private commit(tabSet: TabSet, patch: Partial<WorkspaceSnapshot> = {}) {
    if (tabSet === this.snapshot.tabSet && Object.keys(patch).length === 0) return;
    const before = this.snapshot.tabSet;
    this.emit({ ...patch, tabSet });
    this.tracker.sync(tabSet);
    for (const id of this.runtimes.keys()) {
      if (!tabSets.findTab(tabSet, id)) {
        this.runtimes.get(id)?.dispose();
        this.runtimes.delete(id);
      }
    }
    for (const tab of tabSet.tabs) {
      const previous = tabSets.findTab(before, tab.id)?.workspace;
      if (previous !== tab.workspace) this.afterWorkspaceChange(tab.id, previous, tab.workspace);
    }
    this.scheduleSave();
  }

  private announce(text: string) {
    return { announcement: { text, seq: ++this.seq } };
  }

  private focusOn(request: FocusTarget): Pick<WorkspaceSnapshot, 'focus'> {
    return { focus: { ...request, seq: ++this.seq } as FocusRequest };
  }

  private updateWorkspace(tabId: string, update: (w: WorkspaceRecord) => WorkspaceRecord | null): boolean {
    let applied = false;
    const { set } = tabSets.updateTab(this.tabSet, tabId, (w) => {
      const next = update(w);
      if (next === null) return w;
      applied = true;
      return next;
    });
    if (applied) this.commit(set);
    return applied;
  }

  // ---- comparison and preview follow the workspace

  private afterWorkspaceChange(tabId: string, previous: WorkspaceRecord | undefined, workspace: WorkspaceRecord) {
    const runtime = this.runtimeOf(tabId);
    if (previous && (previous.leftFile.content !== workspace.leftFile.content || previous.rightFile.content !== workspace.rightFile.content)) {
      runtime.viewPlace.current = null;
    }
    if (workspace.inputStage === 'results') {
      runtime.cancelPreview();
      if (previous?.inputStage !== 'results') runtime.resultsShown = true;
      if (workspace.mainTab === 'diff' && usesBrowserTextDiff(workspace)) {
        runtime.comparison.request(this.textRequest(workspace, runtime.resultsShown, true));
        runtime.resultsShown = false;
      }
      return;
    }
    runtime.resultsShown = false;
    const eligibility = previewEligibility(workspace);
    if (!eligibility.on) {
      runtime.cancelPreview();
      runtime.comparison.reset();
      return;
    }
    const textsChanged =
      !previous ||
      previous.leftFile.content !== workspace.leftFile.content ||
      previous.rightFile.content !== workspace.rightFile.content ||
      previous.ignoreWhitespace !== workspace.ignoreWhitespace ||
      previous.appliedProfile !== workspace.appliedProfile ||
      previous.profileRun !== workspace.profileRun ||
      !previewEligibility(previous).on;
    if (!textsChanged) return;
    runtime.schedulePreview(() => {
      const current = this.workspaceOf(tabId);
      if (current && previewEligibility(current).on) runtime.comparison.request(this.textRequest(current, false));
    }, PREVIEW_DELAY_MS);
  }

  private textRequest(workspace: WorkspaceRecord, firstResultOfView: boolean, started = false) {
    return {
      leftText: workspace.leftFile.content,
      rightText: workspace.rightFile.content,
      ignoreWhitespace: workspace.ignoreWhitespace,
      profile: workspace.appliedProfile,
      profileRunCounter: workspace.profileRun,
      firstResultOfView,
      structured: structuredSidesFor({
        structuredDiff: workspace.structuredDiff,
        started,
        hasProfile: workspace.appliedProfile !== null,
        native: Boolean(workspace.leftFile.nativeSource || workspace.rightFile.nativeSource),
        leftName: workspace.leftFile.filename,
        rightName: workspace.rightFile.filename,
      }),
    };
  }

  /** The notices of a structured comparison's outcome, once per new error or warning; the errors stay with the tab. */
  private showStructuredOutcome(tabId: string, outcome: { left: StructuredSideAdvisory; right: StructuredSideAdvisory }) {
    const workspace = this.workspaceOf(tabId);
    if (!workspace?.structuredDiff) return;
    const runtime = this.runtimeOf(tabId);
    const { notices, shown } = advisoriesFor({ errors: workspace.structuredErrors, warning: runtime.shownStructuredWarning }, outcome);
    runtime.shownStructuredWarning = shown.warning;
    for (const notice of notices) this.deps.notifier.show(notice);
    const { left, right } = shown.errors;
    if (left !== workspace.structuredErrors.left || right !== workspace.structuredErrors.right) {
      this.updateWorkspace(tabId, (w) => ({ ...w, structuredErrors: { left, right } }));
    }
  }

  setComposing(tabId: string, composing: boolean) {
    this.runtimeOf(tabId).setComposing(composing);
  }

  /** Kept only when it says something new, so a repeated report does not redraw the workspace. */
  setExcelComparisonStatus(tabId: string, status: ExcelComparisonStatus | null) {
    this.updateWorkspace(tabId, (w) => {
      const current = w.excelComparisonStatus;
      if (current === status) return null;
      if (current && status && current.token === status.token && current.computing === status.computing && current.error === status.error) return null;
      return { ...w, excelComparisonStatus: status && { ...status } };
    });
  }

  retryComparison(tabId: string) {
    this.runtimeOf(tabId).comparison.retry();
  }

  /**
   * The waiting notice's cancel: the running comparison stops and the tab goes back to its
   * inputs, which stay as they were. The live preview is not started again for the same
   * texts, or the cancelled work would begin anew; the next change of an input starts it.
   */
  cancelComparison(tabId?: string) {
    const id = this.tabOr(tabId);
    const runtime = this.runtimeOf(id);
    runtime.comparison.stop();
    if (this.updateWorkspace(id, (w) => (w.inputStage === 'results' ? { ...w, inputStage: 'editing' } : null))) {
      runtime.cancelPreview();
      const workspace = this.workspaceOf(id);
      const side: Side = workspace && workspace.leftFile.content === '' && workspace.rightFile.content !== '' ? 'right' : 'left';
      this.emit(this.focusOn({ target: 'text', tabId: id, side }));
    }
  }

  /**
   * Compares the tab as large text instead: the native dialog for each side in turn, and the
   * comparison once both sides hold a native source. Cancelling a dialog stops there.
   */
  async compareAsLargeText(tabId?: string): Promise<void> {
    const id = this.tabOr(tabId);
    await this.pickNative('left', id);
    if (!this.workspaceOf(id)?.leftFile.nativeSource) return;
    await this.pickNative('right', id);
    const workspace = this.workspaceOf(id);
    if (workspace?.leftFile.nativeSource && workspace.rightFile.nativeSource) this.startComparison(id);
  }

  // ---- autosave

  private scheduleSave() {
    const active = tabSets.getActiveTab(this.tabSet);
    const { workspace } = active;
    if (workspace.leftFile.nativeSource || workspace.rightFile.nativeSource) {
      // Nothing of a large-text tab is saved; the stored record goes only when a source is loaded
      // (pickNative), so looking at such a tab keeps the text tab's record for the next start.
      if (this.saveTimer) clearTimeout(this.saveTimer);
      this.saveTimer = null;
      this.lastSaved = { tabId: active.id, fingerprint: savedFingerprint(workspace) };
      return;
    }
    const fingerprint = savedFingerprint(workspace);
    if (this.lastSaved && this.lastSaved.tabId === active.id && sameFingerprint(this.lastSaved.fingerprint, fingerprint)) return;
    if (this.saveTimer) clearTimeout(this.saveTimer);
    this.saveTimer = setTimeout(() => this.saveNow(), AUTOSAVE_DELAY_MS);
  }

  /** Deletes the saved session and counts the present state as saved, so the cleared inputs are not written back. */
  private forgetSavedSession() {
    if (this.saveTimer) clearTimeout(this.saveTimer);
    this.saveTimer = null;
    this.autosave.remove();
    const active = tabSets.getActiveTab(this.tabSet);
    this.lastSaved = { tabId: active.id, fingerprint: savedFingerprint(active.workspace) };
  }

  /** Writes the pending save at once (the page is going away). */
  flushSave(): SaveResult | null {
    if (!this.saveTimer) return null;
    return this.saveNow();
  }

  private saveNow(): SaveResult {
    if (this.saveTimer) clearTimeout(this.saveTimer);
    this.saveTimer = null;
    const active = tabSets.getActiveTab(this.tabSet);
    const result = this.autosave.save(active.workspace, this.now());
    this.lastSaved = { tabId: active.id, fingerprint: savedFingerprint(active.workspace) };
    if ((result === 'tooLarge' || result === 'unavailable') && !this.storageWarned) {
      this.storageWarned = true;
      this.deps.notifier.show({ kind: 'warning', title: AUTOSAVE_WARNING_TITLE, description: AUTOSAVE_WARNING_DESCRIPTION });
    }
    return result;
  }

  // ---- tab set operations

  private newWorkspace(): WorkspaceRecord {
    return this.deps.newWorkspace?.() ?? freshWorkspace();
  }

  addTab(workspace?: WorkspaceRecord): string | null {
    const { set, tabId } = tabSets.addTab(this.tabSet, workspace ?? this.newWorkspace(), this.generate);
    if (!tabId) {
      this.deps.notifier.show({ kind: 'warning', title: MAX_TABS_MESSAGE });
      return null;
    }
    this.leaveTab(this.activeTabId);
    this.commit(set, { ...this.announce(`${labelOfTab(set, tabId)}を開きました`), ...this.focusOn({ target: 'tab', tabId }) });
    return tabId;
  }

  /** `quietWhenFull` leaves the no-room notice to a caller that words it for its own case. */
  openWorkspace(workspace: WorkspaceRecord, preferredTabId?: string | null, options: { quietWhenFull?: boolean } = {}): tabSets.OpenWorkspaceResult['status'] {
    const result = tabSets.openWorkspace(this.tabSet, workspace, preferredTabId, this.generate);
    if (result.status === 'full') {
      if (!options.quietWhenFull) this.deps.notifier.show({ kind: 'warning', title: MAX_TABS_MESSAGE });
      return 'full';
    }
    if (result.tabId !== this.activeTabId) this.leaveTab(this.activeTabId);
    this.commit(result.set);
    return result.status;
  }

  activateTab(tabId: string, options: { focus?: boolean } = {}) {
    const set = tabSets.activateTab(this.tabSet, tabId);
    if (set === this.tabSet) {
      if (options.focus) this.emit(this.focusOn({ target: 'tab', tabId }));
      return;
    }
    this.leaveTab(this.activeTabId);
    this.commit(set, options.focus ? this.focusOn({ target: 'tab', tabId }) : {});
  }

  /** Leaving a tab abandons its reads, dismisses toasts and starts a fresh extension cache for the next save. */
  private leaveTab(tabId: string) {
    if (this.runtimes.has(tabId)) {
      this.resetSlot(tabId, 'left', 'inactive');
      this.resetSlot(tabId, 'right', 'inactive');
    }
    this.deps.notifier.dismissAll();
    this.autosave.resetExtensions();
  }

  closeTab(tabId: string) {
    const before = this.tabSet;
    if (!tabSets.findTab(before, tabId)) return;
    const label = labelOfTab(before, tabId);
    const wasActive = before.activeTabId === tabId;
    let set = tabSets.closeTab(before, tabId, this.generate);
    // Closing the only tab leaves a new one, which opens as a new tab does.
    if (before.tabs.length === 1 && set !== before) set = { ...set, tabs: [{ id: set.tabs[0].id, workspace: this.newWorkspace() }] };
    if (wasActive) {
      this.deps.notifier.dismissAll();
      this.autosave.resetExtensions();
    }
    this.commit(set, { ...this.announce(`${label}を閉じました`), ...this.focusOn({ target: 'tab', tabId: set.activeTabId }) });
  }

  canAddTab(): boolean {
    return tabSets.canAddTab(this.tabSet);
  }

  // ---- workspace actions on a tab (the active one unless named)

  private tabOr(tabId?: string): string {
    return tabId ?? this.activeTabId;
  }

  changeInputText(side: Side, text: string, tabId?: string) {
    const id = this.tabOr(tabId);
    this.resetSlot(id, side, 'replaced');
    this.updateWorkspace(id, (w) => actions.changeInputText(w, side, text));
  }

  pasteText(side: Side, text: string, tabId?: string) {
    const id = this.tabOr(tabId);
    this.resetSlot(id, side, 'replaced');
    this.updateWorkspace(id, (w) => actions.pasteText(w, side, text));
  }

  swapFiles(tabId?: string) {
    this.updateWorkspace(this.tabOr(tabId), actions.swapFiles);
  }

  loadSample(tabId?: string) {
    const id = this.tabOr(tabId);
    this.resetSlot(id, 'left', 'replaced');
    this.resetSlot(id, 'right', 'replaced');
    this.autosave.resetExtensions();
    this.updateWorkspace(id, actions.loadSample);
  }

  // The buttons of undo and clearing go away once used; focus goes to a text area instead of the page.
  undoInput(tabId?: string) {
    const id = this.tabOr(tabId);
    if (this.updateWorkspace(id, actions.undoInput)) this.emit(this.focusOn({ target: 'text', tabId: id, side: 'left' }));
  }

  /** A file card's 編集する: the side's text goes into the text area, which takes the focus. */
  openInEditor(side: Side, tabId?: string) {
    const id = this.tabOr(tabId);
    if (this.updateWorkspace(id, (w) => actions.openInEditor(w, side))) this.emit(this.focusOn({ target: 'text', tabId: id, side }));
  }

  /** The user stops the read running in a slot; what the slot held before stays. */
  cancelRead(side: Side, tabId?: string) {
    this.resetSlot(this.tabOr(tabId), side, 'user');
  }

  clearSide(side: Side, tabId?: string) {
    const id = this.tabOr(tabId);
    this.resetSlot(id, side, 'cleared');
    if (this.updateWorkspace(id, (w) => actions.clearSide(w, side))) this.emit(this.focusOn({ target: 'text', tabId: id, side }));
  }

  startComparison(tabId?: string): boolean {
    const id = this.tabOr(tabId);
    const applied = this.updateWorkspace(id, actions.startComparison);
    if (applied) this.emit(this.focusOn({ target: 'back', tabId: id }));
    return applied;
  }

  /** A pair opened from the folder comparison: straight to its results, with the way back to the folder list. */
  openFromFolder(left: ReadResult, right: ReadResult, tabId?: string) {
    const id = this.tabOr(tabId);
    this.resetSlot(id, 'left', 'replaced');
    this.resetSlot(id, 'right', 'replaced');
    this.autosave.resetExtensions();
    const applied = this.updateWorkspace(id, (w) => {
      const loaded = actions.loadFilePair({ ...w, pendingRecovery: null }, { left: w.leftFile, right: w.rightFile }, [left, right]);
      return loaded && { ...loaded, mainTab: 'diff', cameFromFolder: true, folderEverOpened: true, inputStage: 'results' };
    });
    // A large pair's sources were registered for this tab; no tab holding them, nothing would release them.
    if (!applied) for (const side of [left, right]) if (side.nativeSource) this.deps.releaseNativeSource(side.nativeSource.sourceId).catch(() => {});
  }

  /** The results header's back button. */
  backToInputs(tabId?: string) {
    const id = this.tabOr(tabId);
    const workspace = this.workspaceOf(id);
    if (!workspace) return;
    if (workspace.mainTab === 'merge') {
      this.updateWorkspace(id, (w) => ({ ...w, mainTab: 'diff' }));
      return;
    }
    if (workspace.mainTab === 'diff' && workspace.cameFromFolder) {
      this.updateWorkspace(id, (w) => ({ ...w, mainTab: 'folder', folderEverOpened: true }));
      return;
    }
    this.updateWorkspace(id, (w) => ({ ...w, mainTab: 'diff', inputStage: 'editing' }));
    const side: Side = workspace.leftFile.content === '' && workspace.rightFile.content !== '' ? 'right' : 'left';
    this.emit(this.focusOn({ target: 'text', tabId: id, side }));
  }

  setField<K extends keyof WorkspaceRecord>(field: K, value: WorkspaceRecord[K], tabId?: string) {
    const { set } = tabSets.setFieldForTab(this.tabSet, this.tabOr(tabId), field, value);
    this.commit(set);
  }

  /** Display toggles from the diff view; none of them is an input change. */
  updateOptions(
    tabId: string,
    patch: Partial<Pick<WorkspaceRecord, 'unifiedView' | 'showInlineDiff' | 'showWhitespace' | 'changesOnly' | 'foldUnchanged' | 'foldContext' | 'ignoreWhitespace' | 'structuredDiff'>>,
  ) {
    this.updateWorkspace(tabId, (w) => {
      const changed = (Object.keys(patch) as (keyof typeof patch)[]).some((k) => patch[k] !== undefined && w[k] !== patch[k]);
      if (!changed) return null;
      const next = { ...w, ...patch };
      // The plain options and a profile exclude each other: a profile brings its own whitespace rules.
      if (patch.structuredDiff === true || patch.ignoreWhitespace === true) next.appliedProfile = null;
      // Switching the option off forgets what it showed, so that switching it on shows it again.
      if (patch.structuredDiff === false) {
        next.structuredErrors = { left: null, right: null };
        this.runtimeOf(tabId).shownStructuredWarning = null;
      }
      return next;
    });
  }

  /** Applies a comparison profile, or the plain diff with or without whitespace, from the header or the palette. */
  applyProfile(tabId: string, patch: { appliedProfile: ComparisonProfile | null; ignoreWhitespace: boolean; structuredDiff: boolean }) {
    this.updateWorkspace(tabId, (w) => {
      const same = (a: ComparisonProfile | null, b: ComparisonProfile | null) => (a === null || b === null ? a === b : a.id === b.id && a.revision === b.revision);
      if (same(w.appliedProfile, patch.appliedProfile) && w.ignoreWhitespace === patch.ignoreWhitespace && w.structuredDiff === patch.structuredDiff) return null;
      return {
        ...w,
        appliedProfile: patch.appliedProfile ? structuredClone(patch.appliedProfile) : null,
        ignoreWhitespace: patch.ignoreWhitespace,
        structuredDiff: patch.structuredDiff,
      };
    });
  }

  /** The folder and repository screens; the repository needs the desktop shell. */
  openScreen(mainTab: 'folder' | 'git', tabId?: string) {
    this.updateWorkspace(this.tabOr(tabId), (w) => ({ ...w, mainTab, folderEverOpened: w.folderEverOpened || mainTab === 'folder' }));
  }

  clearBaseFile(tabId?: string) {
    this.updateWorkspace(this.tabOr(tabId), actions.clearBaseFile);
  }

  clearComparison(tabId?: string) {
    const id = this.tabOr(tabId);
    const workspace = this.workspaceOf(id);
    if (!workspace) return;
    this.resetSlot(id, 'left', 'cleared');
    this.resetSlot(id, 'right', 'cleared');
    const outcome = actions.clearComparison(workspace, freshWorkspace());
    this.updateWorkspace(id, () => outcome.workspace);
    this.forgetSavedSession();
    this.emit(this.focusOn({ target: 'text', tabId: id, side: 'left' }));
    if (!outcome.released) return;
    const { notifier } = this.deps;
    if (outcome.released === 'native') {
      notifier.show({ kind: 'info', title: actions.CLEAR_MESSAGES.title, description: actions.CLEAR_MESSAGES.native });
    } else if (outcome.released === 'media') {
      notifier.show({ kind: 'info', title: actions.CLEAR_MESSAGES.title, description: actions.CLEAR_MESSAGES.media });
    } else {
      notifier.show({
        kind: 'info',
        title: actions.CLEAR_MESSAGES.title,
        description: actions.CLEAR_MESSAGES.other,
        action: {
          label: actions.CLEAR_MESSAGES.undo,
          onClick: () => this.updateWorkspace(id, (w) => actions.restoreCleared(w, outcome.previous)),
        },
      });
    }
  }

  setPaletteOpen(open: boolean) {
    if (this.snapshot.paletteOpen !== open) this.emit({ paletteOpen: open });
  }

  // ---- file intake: the flows own it; the store lends them its workspace and runtimes

  intakeFiles(side: Side, files: readonly File[], options: IntakeOptions = {}, tabId?: string): Promise<void> {
    return this.intake.intakeFiles(this.tabOr(tabId), side, files, options);
  }

  /** Stops what runs in a slot and ends its loading state. */
  private resetSlot(tabId: string, side: Side, reason: ReadCancelledError['reason']) {
    if (this.runtimeOf(tabId).cancelSlot(side, reason)) this.updateWorkspace(tabId, (w) => actions.setInputLoading(w, side, false));
  }

  pickNative(side: Side, tabId?: string): Promise<void> {
    if (!this.picking) return Promise.resolve();
    return this.picking.pickNative(this.tabOr(tabId), side);
  }

  handleBasePicked(file: File, tabId?: string): Promise<void> {
    return this.intake.setBaseFile(this.tabOr(tabId), file);
  }

  changeEncoding(side: Side, encoding: TextEncodingName, tabId?: string): Promise<void> {
    return this.intake.changeEncoding(this.tabOr(tabId), side, encoding);
  }

  // ---- lifetime

  mounted() {
    this.leaving = false;
    this.tracker.mounted();
  }

  /** The screen went away; unless it mounts again at once, stop every tab's work and release its resources. */
  unmounted() {
    this.leaving = true;
    this.flushSave();
    this.tracker.scheduleDispose();
    queueMicrotask(() => {
      if (!this.leaving) return;
      for (const runtime of this.runtimes.values()) runtime.dispose();
      this.runtimes.clear();
    });
  }

  private leaving = false;
}

function sameFingerprint(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((v, i) => Object.is(v, b[i]));
}

export interface PickerHandle {
  openFilePicker(): void;
  openNativePicker(): void;
}

const pickers = new WeakMap<WorkspaceStore, Map<string, PickerHandle>>();

/** The intake slots register their pickers so that commands and alerts can open them. */
export function registerPicker(store: WorkspaceStore, tabId: string, side: Side, handle: PickerHandle): () => void {
  let map = pickers.get(store);
  if (!map) pickers.set(store, (map = new Map()));
  const key = `${tabId}:${side}`;
  map.set(key, handle);
  return () => {
    if (map.get(key) === handle) map.delete(key);
  };
}

export function pickerFor(store: WorkspaceStore, tabId: string, side: Side): PickerHandle | undefined {
  return pickers.get(store)?.get(`${tabId}:${side}`);
}
