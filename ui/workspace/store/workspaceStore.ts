// The page's workspace: the tab set and everything that acts on it. Components
// subscribe to it and to each tab's runtime; they hold no state of their own
// beyond what the DOM needs.
import type { TextDiffServiceLike } from '../comparison/textComparison';
import { ENCODING_LABELS, decodeBytes, type TextEncodingName } from '../intake/encoding';
import {
  checkFileCount,
  checkSizes,
  containsNul,
  FileReadError,
  NOT_TEXT_FILE_HINT,
  NOT_TEXT_MESSAGE,
  ReadCancelledError,
  readFailureDescription,
  readIntakeFile,
  readTextFile,
} from '../intake/readFiles';
import { PREVIEW_DELAY_MS, previewEligibility, usesBrowserTextDiff } from '../intake/viewSelection';
import { createResourceTracker, resourcesOfInput, type ResourceTracker, type TabResource } from '../model/resourceTracker';
import { labelOfTab } from '../model/tabLabel';
import * as tabSets from '../model/tabSet';
import { MAX_TABS_MESSAGE, type TabIdGenerator, type TabSet } from '../model/tabSet';
import * as actions from '../model/workspaceActions';
import { modifiedAtFromMs, type ReadResult } from '../model/workspaceActions';
import {
  fileOf,
  freshWorkspace,
  type InputRecord,
  type Side,
  type SourceMetadata,
  type WorkspaceRecord,
} from '../model/workspaceRecord';
import {
  AUTOSAVE_DELAY_MS,
  AUTOSAVE_WARNING_DESCRIPTION,
  AUTOSAVE_WARNING_TITLE,
  savedFingerprint,
  SessionAutosave,
  workspaceOfSession,
  type KeyValueStorage,
  type SaveResult,
} from '../session/autosave';
import type { Notice, Notifier } from './notifier';
import { TabRuntime } from './tabRuntime';

export const NATIVE_REGISTERING_STATUS = 'Korvanでファイルを登録中…';
export const NATIVE_OPEN_FAILED = '大容量テキストを開けませんでした';
export const BLOCKED_SESSION_TITLE = '前回のセッションを復元できませんでした';
export const BLOCKED_SESSION_DESCRIPTION = '保存されている内容を読み取れないため、自動保存を停止しました。保存済みのデータは変更しません。';

export interface NativeSourceMeta {
  sourceId: string;
  filename: string;
  size: number;
  modifiedMs: number | null;
}

export interface WorkspaceDependencies {
  storage: KeyValueStorage | null;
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
  makeTextDiffService?: () => TextDiffServiceLike;
  revokeObjectURL?: (url: string) => void;
  createObjectURL?: (file: File) => string;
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

export interface IntakeOptions {
  /** False during a recovery: each slot takes its own file. */
  acceptsPair?: boolean;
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

  constructor(private readonly deps: WorkspaceDependencies) {
    this.now = deps.now ?? (() => Date.now());
    this.generate = deps.generateTabId ?? tabSets.generateTabId;
    this.tracker = createResourceTracker({
      releaseNativeSource: deps.releaseNativeSource,
      revokeObjectURL: deps.revokeObjectURL,
    });
    this.autosave = new SessionAutosave(deps.storage);
    const session = this.autosave.readAtStart();
    const initial = session ? workspaceOfSession(session, { desktop: deps.desktop }) : freshWorkspace();
    const tabSet = tabSets.createTabSet(initial, this.generate);
    this.snapshot = { tabSet, announcement: { text: '', seq: 0 }, focus: null, paletteOpen: false };
    const active = tabSets.getActiveTab(tabSet);
    // What was just read back counts as saved; only a change writes again.
    this.lastSaved = { tabId: active.id, fingerprint: savedFingerprint(active.workspace) };
    // A restored comparison is shown (or previewed) at once, without waiting for a change.
    this.afterWorkspaceChange(active.id, undefined, active.workspace);
    if (this.autosave.isBlocked) {
      queueMicrotask(() => deps.notifier.show({ kind: 'warning', title: BLOCKED_SESSION_TITLE, description: BLOCKED_SESSION_DESCRIPTION }));
    }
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

  /** A notice from a viewer, shown like the workspace's own. */
  notify(notice: Notice) {
    this.deps.notifier.show(notice);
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
        runtime.comparison.request(this.textRequest(workspace, runtime.resultsShown));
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

  private textRequest(workspace: WorkspaceRecord, firstResultOfView: boolean) {
    return {
      leftText: workspace.leftFile.content,
      rightText: workspace.rightFile.content,
      ignoreWhitespace: workspace.ignoreWhitespace,
      profile: workspace.appliedProfile,
      profileRunCounter: workspace.profileRun,
      firstResultOfView,
    };
  }

  setComposing(tabId: string, composing: boolean) {
    this.runtimeOf(tabId).setComposing(composing);
  }

  retryComparison(tabId: string) {
    this.runtimeOf(tabId).comparison.retry();
  }

  // ---- autosave

  private scheduleSave() {
    const active = tabSets.getActiveTab(this.tabSet);
    const { workspace } = active;
    if (workspace.leftFile.nativeSource || workspace.rightFile.nativeSource) {
      if (this.saveTimer) clearTimeout(this.saveTimer);
      this.saveTimer = null;
      const wasNative = this.lastSaved?.fingerprint.at(-1) === true && this.lastSaved.tabId === active.id;
      if (!wasNative) this.autosave.remove();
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

  addTab(workspace?: WorkspaceRecord): string | null {
    const { set, tabId } = tabSets.addTab(this.tabSet, workspace, this.generate);
    if (!tabId) {
      this.deps.notifier.show({ kind: 'warning', title: MAX_TABS_MESSAGE });
      return null;
    }
    this.leaveTab(this.activeTabId);
    this.commit(set, { ...this.announce(`${labelOfTab(set, tabId)}を開きました`), ...this.focusOn({ target: 'tab', tabId }) });
    return tabId;
  }

  openWorkspace(workspace: WorkspaceRecord, preferredTabId?: string | null): tabSets.OpenWorkspaceResult['status'] {
    const result = tabSets.openWorkspace(this.tabSet, workspace, preferredTabId, this.generate);
    if (result.status === 'full') {
      this.deps.notifier.show({ kind: 'warning', title: MAX_TABS_MESSAGE });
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
    const set = tabSets.closeTab(before, tabId, this.generate);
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
    this.updateWorkspace(id, (w) => {
      const loaded = actions.loadFilePair({ ...w, pendingRecovery: null }, { left: w.leftFile, right: w.rightFile }, [left, right]);
      return loaded && { ...loaded, mainTab: 'diff', cameFromFolder: true, folderEverOpened: true, inputStage: 'results' };
    });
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
  updateOptions(tabId: string, patch: Partial<Pick<WorkspaceRecord, 'unifiedView' | 'showInlineDiff' | 'showWhitespace' | 'changesOnly' | 'foldUnchanged' | 'foldContext' | 'ignoreWhitespace'>>) {
    this.updateWorkspace(tabId, (w) => {
      const changed = (Object.keys(patch) as (keyof typeof patch)[]).some((k) => patch[k] !== undefined && w[k] !== patch[k]);
      return changed ? { ...w, ...patch } : null;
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

  // ---- file intake

  private fileLoaded(tabId: string, side: Side, result: ReadResult): boolean {
    let outcome: actions.FileLoadOutcome | null = null;
    const applied = this.updateWorkspace(tabId, (w) => {
      outcome = actions.handleFileLoad(w, side, result);
      return outcome.workspace;
    });
    const done = outcome as actions.FileLoadOutcome | null;
    if (applied && done) {
      this.deps.notifier.show({ kind: 'success', title: done.toast });
      if (done.completedRecovery) this.recordRecovered(done.workspace, done.completedRecovery.recentComparisonId);
    }
    return applied;
  }

  private readonly recentFailuresShown = new Set<string>();

  private recordRecovered(workspace: WorkspaceRecord, replaceId: string) {
    const record = this.deps.recordRecentComparison;
    if (!record) return;
    record(workspace, replaceId).catch((error: unknown) => {
      if (this.recentFailuresShown.has(replaceId)) return;
      this.recentFailuresShown.add(replaceId);
      this.deps.notifier.show({ kind: 'warning', title: '最近使った比較を記録できませんでした', description: readFailureDescription(error) });
    });
  }

  private adoptAll(resources: TabResource[]): boolean {
    for (const r of resources) {
      if (!this.tracker.adopt(r)) return false;
    }
    return true;
  }

  private discardAll(results: readonly ReadResult[]) {
    for (const result of results) for (const r of resourcesOfInput({ content: result.content, filename: result.filename })) this.releaseUntracked(r);
  }

  private releaseUntracked(resource: TabResource) {
    this.tracker.discard(resource);
    if (this.tracker.disposed) {
      if (resource.kind === 'objectUrl') (this.deps.revokeObjectURL ?? URL.revokeObjectURL)(resource.url);
      else this.deps.releaseNativeSource(resource.sourceId).catch(() => {});
    }
  }

  async intakeFiles(side: Side, files: readonly File[], options: IntakeOptions = {}, tabId?: string): Promise<void> {
    const id = this.tabOr(tabId);
    const workspace = this.workspaceOf(id);
    if (!workspace || files.length === 0) return;
    const acceptsPair = options.acceptsPair ?? workspace.pendingRecovery === null;
    const { notifier } = this.deps;
    const count = checkFileCount(files.length, acceptsPair);
    if (!count.ok) {
      notifier.show({ kind: 'error', title: count.message });
      return;
    }
    const runtime = this.runtimeOf(id);
    const op = runtime.beginSlot(side, true);
    const signal = (op.controller as AbortController).signal;
    const gate = checkSizes(files, this.deps.confirm ?? ((q) => window.confirm(q)));
    if (!gate.ok) {
      if (runtime.endSlot(side, op)) this.setLoading(id, side, false);
      if (gate.refusal) notifier.show({ kind: 'error', title: gate.refusal.title, description: gate.refusal.description });
      return;
    }
    if (files.length === 1 && workspace.pendingRecovery && this.deps.recoveryCheck) {
      const metadata = actions.sourceMetadataOfFile(files[0]);
      let accepted: boolean;
      try {
        accepted = await this.deps.recoveryCheck(side, metadata, workspace.pendingRecovery[side].expected);
      } catch (error) {
        // Nothing awaits this method: a failed check must end the slot and be told, not escape as a rejection.
        if (runtime.endSlot(side, op)) this.setLoading(id, side, false);
        notifier.show({ kind: 'error', title: `${files[0].name} を読み込めませんでした`, description: readFailureDescription(error) });
        return;
      }
      if (!accepted) {
        if (runtime.endSlot(side, op)) this.setLoading(id, side, false);
        notifier.show({ kind: 'info', title: 'ファイルを変更せず、復旧待ちのままにしました' });
        return;
      }
    }
    const readFrom = { left: workspace.leftFile, right: workspace.rightFile };
    const results: ReadResult[] = [];
    let current: File | null = null;
    this.setLoading(id, side, true);
    try {
      for (const file of files) {
        current = file;
        runtime.setBusyFor(side, op, `${file.name} を読み込み中…`);
        const result = await readIntakeFile(file, {
          signal,
          onProgress: (message) => runtime.setBusyFor(side, op, message),
          createObjectURL: this.deps.createObjectURL,
        });
        results.push(result);
        if (!this.adoptAll(resourcesOfInput({ content: result.content, filename: result.filename }))) {
          throw new ReadCancelledError('shutdown');
        }
        if (signal.aborted) throw signal.reason;
      }
      let taken = false;
      if (results.length === 2) {
        const pair = [results[0], results[1]] as const;
        taken = this.updateWorkspace(id, (w) => actions.loadFilePair(w, readFrom, pair));
        if (taken) notifier.show({ kind: 'success', title: `${pair[0].filename} を読み込みました` });
        if (taken) notifier.show({ kind: 'success', title: `${pair[1].filename} を読み込みました` });
      } else {
        taken = this.fileLoaded(id, side, results[0]);
      }
      if (!taken) this.discardAll(results);
    } catch (error) {
      this.discardAll(results);
      if (!(error instanceof ReadCancelledError)) {
        notifier.show({ kind: 'error', title: `${current?.name ?? ''} を読み込めませんでした`, description: readFailureDescription(error) });
      }
    } finally {
      if (runtime.endSlot(side, op)) this.setLoading(id, side, false);
    }
  }

  /** Stops what runs in a slot and ends its loading state. */
  private resetSlot(tabId: string, side: Side, reason: ReadCancelledError['reason']) {
    if (this.runtimeOf(tabId).cancelSlot(side, reason)) this.setLoading(tabId, side, false);
  }

  private setLoading(tabId: string, side: Side, loading: boolean) {
    this.updateWorkspace(tabId, (w) => actions.setInputLoading(w, side, loading));
  }

  async pickNative(side: Side, tabId?: string): Promise<void> {
    const id = this.tabOr(tabId);
    const pick = this.deps.pickNativeSource;
    if (!pick || !this.workspaceOf(id)) return;
    const runtime = this.runtimeOf(id);
    const op = runtime.beginSlot(side, false);
    // A read this pick superseded no longer loads the side.
    this.setLoading(id, side, false);
    runtime.setBusyFor(side, op, NATIVE_REGISTERING_STATUS);
    let meta: NativeSourceMeta | null = null;
    let adopted = false;
    try {
      meta = await pick(side);
      if (!meta) return;
      const resource: TabResource = { kind: 'native', sourceId: meta.sourceId };
      const workspace = this.workspaceOf(id);
      if (!runtime.ownsSlot(side, op) || !workspace) {
        this.deps.releaseNativeSource(meta.sourceId).catch(() => {});
        return;
      }
      const metadata: SourceMetadata = { name: meta.filename, sizeBytes: meta.size, modifiedAt: modifiedAtFromMs(meta.modifiedMs), picker: 'native' };
      if (workspace.pendingRecovery && this.deps.recoveryCheck) {
        if (!(await this.deps.recoveryCheck(side, metadata, workspace.pendingRecovery[side].expected))) {
          this.deps.releaseNativeSource(meta.sourceId).catch(() => {});
          this.deps.notifier.show({ kind: 'info', title: 'ファイルを変更せず、復旧待ちのままにしました' });
          return;
        }
        if (!runtime.ownsSlot(side, op)) {
          this.deps.releaseNativeSource(meta.sourceId).catch(() => {});
          return;
        }
      }
      if (!this.tracker.adopt(resource)) {
        this.deps.releaseNativeSource(meta.sourceId).catch(() => {});
        return;
      }
      adopted = true;
      const taken = this.fileLoaded(id, side, {
        content: '',
        filename: meta.filename,
        sourceMetadata: metadata,
        nativeSource: { sourceId: meta.sourceId, filename: meta.filename, size: meta.size, modifiedMs: meta.modifiedMs },
      });
      if (!taken) this.tracker.discard(resource);
    } catch (error) {
      // Until adopted, the tracker does not know the source and would not release it.
      if (meta && adopted) this.releaseUntracked({ kind: 'native', sourceId: meta.sourceId });
      else if (meta) this.deps.releaseNativeSource(meta.sourceId).catch(() => {});
      this.deps.notifier.show({ kind: 'error', title: NATIVE_OPEN_FAILED, description: readFailureDescription(error) });
    } finally {
      runtime.endSlot(side, op);
    }
  }

  async handleBasePicked(file: File, tabId?: string): Promise<void> {
    const id = this.tabOr(tabId);
    try {
      const { content, encoding } = await readTextFile(file);
      this.updateWorkspace(id, (w) => actions.setBaseFile(w, { content, filename: file.name, encoding, sourceFile: file }));
      this.deps.notifier.show({ kind: 'success', title: `共通祖先に ${file.name} を設定しました` });
    } catch (error) {
      const description = error instanceof Error && error.message ? error.message : NOT_TEXT_FILE_HINT;
      this.deps.notifier.show({ kind: 'error', title: `${file.name} を読み込めませんでした`, description });
    }
  }

  async changeEncoding(side: Side, encoding: TextEncodingName, tabId?: string): Promise<void> {
    const id = this.tabOr(tabId);
    const workspace = this.workspaceOf(id);
    const input: InputRecord | undefined = workspace ? fileOf(workspace, side) : undefined;
    if (!input?.sourceFile) return;
    try {
      const text = decodeBytes(new Uint8Array(await input.sourceFile.arrayBuffer()), encoding);
      if (containsNul(text)) throw new FileReadError(NOT_TEXT_MESSAGE);
      const applied = this.updateWorkspace(id, (w) => actions.applyEncoding(w, side, input, text, { encoding, source: 'manual' }));
      if (applied) this.deps.notifier.show({ kind: 'success', title: `${ENCODING_LABELS[encoding]} で読み直しました` });
    } catch (error) {
      this.deps.notifier.show({ kind: 'error', title: 'エンコーディングを変更できませんでした', description: readFailureDescription(error) });
    }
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
