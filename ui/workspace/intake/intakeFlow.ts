// How files reach a tab's inputs: reading them (with the size gate, decoding and
// the recovery check), re-reading a side in another encoding and the common
// ancestor. The flow acts through a narrow port: it updates a tab's workspace,
// drives the slot status of its runtime, tells the user through the notifier and
// hands what it creates to the resource tracker.
import { ON_PAGE_TEXT_DIFF_MAX_CODE_UNITS } from '../../diff_engine';
import type { ResourceTracker, TabResource } from '../model/resourceTracker';
import { resourcesOfInput } from '../model/resourceTracker';
import { fileOf, type InputRecord, type ReadResult, type Side, type SourceMetadata, type WorkspaceRecord } from '../model/workspaceRecord';
import type { Notifier } from '../toast/notifier';
import { ENCODING_LABELS, decodeBytes, type TextEncodingName } from './encoding';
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
} from './readFiles';
import * as actions from './workspaceActions';

export const RECOVERY_KEPT_MESSAGE = 'ファイルを変更せず、復旧待ちのままにしました';
export const RECENT_RECORD_FAILED = '最近使った比較を記録できませんでした';

/** A read or native pick running in one slot; the controller cancels a read. */
export interface SlotOperation {
  controller: AbortController | null;
}

/** What the flows use of a tab's runtime: who owns each slot, and its status line. */
export interface SlotRuntime {
  beginSlot(side: Side, withController: boolean): SlotOperation;
  ownsSlot(side: Side, op: SlotOperation): boolean;
  setBusyFor(side: Side, op: SlotOperation, text: string | null): void;
  /** False when another operation took the slot over meanwhile (and so owns its status). */
  endSlot(side: Side, op: SlotOperation): boolean;
  /** Readies the tab's comparison worker while files that will need it are still being read. */
  prepareComparison?(): void;
}

/**
 * Files whose texts will most likely be compared in a worker rather than on the page: documents
 * (long extracted texts) and anything whose bytes alone come near the page's limit.
 */
export function comparedOffThePage(file: File): boolean {
  return /\.(docx|pdf)$/i.test(file.name) || file.size > ON_PAGE_TEXT_DIFF_MAX_CODE_UNITS / 2;
}

export interface IntakePort {
  workspaceOf(tabId: string): WorkspaceRecord | undefined;
  /** Applies `update` to the tab's workspace (null leaves it); false when nothing changed or the tab is gone. */
  updateWorkspace(tabId: string, update: (workspace: WorkspaceRecord) => WorkspaceRecord | null): boolean;
  runtimeOf(tabId: string): SlotRuntime;
  notifier: Notifier;
  tracker: Pick<ResourceTracker, 'adopt' | 'discard' | 'disposed'>;
  releaseNativeSource(sourceId: string): Promise<void>;
  revokeObjectURL?: (url: string) => void;
  createObjectURL?: (file: File) => string;
  confirm: (question: string) => boolean;
  /** Offered the metadata of a file loaded during a recovery; false keeps the recovery waiting. */
  recoveryCheck?: (side: Side, metadata: SourceMetadata, expected: SourceMetadata) => Promise<boolean>;
  /** Writes the recent comparison again once a recovery completed (`replaceId` = the recovered record's id). */
  recordRecentComparison?: (workspace: WorkspaceRecord, replaceId: string) => Promise<void>;
}

export interface IntakeOptions {
  /** False during a recovery: each slot takes its own file. */
  acceptsPair?: boolean;
}

export class IntakeFlow {
  private readonly recentFailuresShown = new Set<string>();

  constructor(private readonly port: IntakePort) {}

  private setLoading(tabId: string, side: Side, loading: boolean) {
    this.port.updateWorkspace(tabId, (w) => actions.setInputLoading(w, side, loading));
  }

  /** Ends an operation and, when it still owned the slot, the slot's loading state. */
  private end(tabId: string, side: Side, runtime: SlotRuntime, op: SlotOperation) {
    if (runtime.endSlot(side, op)) this.setLoading(tabId, side, false);
  }

  /** Puts one read file into a side; false when the workspace did not take it. */
  takeFile(tabId: string, side: Side, result: ReadResult): boolean {
    let outcome: actions.FileLoadOutcome | null = null;
    const applied = this.port.updateWorkspace(tabId, (w) => {
      outcome = actions.handleFileLoad(w, side, result);
      return outcome.workspace;
    });
    const done = outcome as actions.FileLoadOutcome | null;
    if (applied && done) {
      this.port.notifier.show({ kind: 'success', title: done.toast });
      if (done.completedRecovery) this.recordRecovered(done.workspace, done.completedRecovery.recentComparisonId);
    }
    return applied;
  }

  private recordRecovered(workspace: WorkspaceRecord, replaceId: string) {
    const record = this.port.recordRecentComparison;
    if (!record) return;
    record(workspace, replaceId).catch((error: unknown) => {
      if (this.recentFailuresShown.has(replaceId)) return;
      this.recentFailuresShown.add(replaceId);
      this.port.notifier.show({ kind: 'warning', title: RECENT_RECORD_FAILED, description: readFailureDescription(error) });
    });
  }

  private adoptAll(resources: TabResource[]): boolean {
    for (const r of resources) {
      if (!this.port.tracker.adopt(r)) return false;
    }
    return true;
  }

  private discardAll(results: readonly ReadResult[]) {
    for (const result of results) for (const r of resourcesOfInput({ content: result.content, filename: result.filename })) this.releaseUntracked(r);
  }

  /** Releases a resource no tab took; once the tracker is gone, directly. */
  releaseUntracked(resource: TabResource) {
    this.port.tracker.discard(resource);
    if (this.port.tracker.disposed) {
      if (resource.kind === 'objectUrl') (this.port.revokeObjectURL ?? URL.revokeObjectURL)(resource.url);
      else this.port.releaseNativeSource(resource.sourceId).catch(() => {});
    }
  }

  async intakeFiles(tabId: string, side: Side, files: readonly File[], options: IntakeOptions = {}): Promise<void> {
    const { port } = this;
    const workspace = port.workspaceOf(tabId);
    if (!workspace || files.length === 0) return;
    const acceptsPair = options.acceptsPair ?? workspace.pendingRecovery === null;
    const { notifier } = port;
    const count = checkFileCount(files.length, acceptsPair);
    if (!count.ok) {
      notifier.show({ kind: 'error', title: count.message });
      return;
    }
    const runtime = port.runtimeOf(tabId);
    const op = runtime.beginSlot(side, true);
    const signal = (op.controller as AbortController).signal;
    const gate = checkSizes(files, port.confirm);
    if (!gate.ok) {
      this.end(tabId, side, runtime, op);
      if (gate.refusal) notifier.show({ kind: 'error', title: gate.refusal.title, description: gate.refusal.description });
      return;
    }
    if (files.length === 1 && workspace.pendingRecovery && port.recoveryCheck) {
      const metadata = actions.sourceMetadataOfFile(files[0]);
      let accepted: boolean;
      try {
        accepted = await port.recoveryCheck(side, metadata, workspace.pendingRecovery[side].expected);
      } catch (error) {
        // Nothing awaits this method: a failed check must end the slot and be told, not escape as a rejection.
        this.end(tabId, side, runtime, op);
        notifier.show({ kind: 'error', title: `${files[0].name} を読み込めませんでした`, description: readFailureDescription(error) });
        return;
      }
      if (!accepted) {
        this.end(tabId, side, runtime, op);
        notifier.show({ kind: 'info', title: RECOVERY_KEPT_MESSAGE });
        return;
      }
    }
    if (files.some(comparedOffThePage)) runtime.prepareComparison?.();
    const readFrom = { left: workspace.leftFile, right: workspace.rightFile };
    const results: ReadResult[] = [];
    let current: File | null = null;
    this.setLoading(tabId, side, true);
    // Both files of a pair start reading at once (two workbooks parse in two workers side
    // by side); their results are taken in order.
    const reads = files.map((file) => {
      const read = readIntakeFile(file, {
        signal,
        onProgress: (message) => runtime.setBusyFor(side, op, message),
        createObjectURL: port.createObjectURL,
      });
      read.catch(() => undefined);
      return read;
    });
    try {
      for (const [index, file] of files.entries()) {
        current = file;
        runtime.setBusyFor(side, op, `${file.name} を読み込み中…`);
        const result = await reads[index];
        results.push(result);
        if (!this.adoptAll(resourcesOfInput({ content: result.content, filename: result.filename }))) {
          throw new ReadCancelledError('shutdown');
        }
        if (signal.aborted) throw signal.reason;
      }
      let taken = false;
      if (results.length === 2) {
        const pair = [results[0], results[1]] as const;
        taken = port.updateWorkspace(tabId, (w) => actions.loadFilePair(w, readFrom, pair));
        if (taken) notifier.show({ kind: 'success', title: `${pair[0].filename} を読み込みました` });
        if (taken) notifier.show({ kind: 'success', title: `${pair[1].filename} を読み込みました` });
      } else {
        taken = this.takeFile(tabId, side, results[0]);
      }
      if (!taken) this.discardAll(results);
    } catch (error) {
      this.discardAll(results);
      // A read that was not taken gives back what it made once it settles.
      for (const read of reads.slice(results.length)) read.then((result) => this.discardAll([result]), () => undefined);
      if (!(error instanceof ReadCancelledError)) {
        notifier.show({ kind: 'error', title: `${current?.name ?? ''} を読み込めませんでした`, description: readFailureDescription(error) });
      }
    } finally {
      this.end(tabId, side, runtime, op);
    }
  }

  async setBaseFile(tabId: string, file: File): Promise<void> {
    try {
      const { content, encoding } = await readTextFile(file);
      this.port.updateWorkspace(tabId, (w) => actions.setBaseFile(w, { content, filename: file.name, encoding, sourceFile: file }));
      this.port.notifier.show({ kind: 'success', title: `共通祖先に ${file.name} を設定しました` });
    } catch (error) {
      const description = error instanceof Error && error.message ? error.message : NOT_TEXT_FILE_HINT;
      this.port.notifier.show({ kind: 'error', title: `${file.name} を読み込めませんでした`, description });
    }
  }

  async changeEncoding(tabId: string, side: Side, encoding: TextEncodingName): Promise<void> {
    const workspace = this.port.workspaceOf(tabId);
    const input: InputRecord | undefined = workspace ? fileOf(workspace, side) : undefined;
    if (!input?.sourceFile) return;
    try {
      const text = decodeBytes(new Uint8Array(await input.sourceFile.arrayBuffer()), encoding);
      if (containsNul(text)) throw new FileReadError(NOT_TEXT_MESSAGE);
      const applied = this.port.updateWorkspace(tabId, (w) => actions.applyEncoding(w, side, input, text, { encoding, source: 'manual' }));
      if (applied) this.port.notifier.show({ kind: 'success', title: `${ENCODING_LABELS[encoding]} で読み直しました` });
    } catch (error) {
      this.port.notifier.show({ kind: 'error', title: 'エンコーディングを変更できませんでした', description: readFailureDescription(error) });
    }
  }
}
