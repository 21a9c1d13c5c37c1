// The native large-text pick for one side: the desktop dialog registers the file
// as a source, which the tab then holds instead of text. The flow goes through
// the same narrow port as the file intake, and hands the picked side to it.
import type { TabResource } from '../model/resourceTracker';
import type { ReadResult, Side, SourceMetadata } from '../model/workspaceRecord';
import type { IntakePort } from './intakeFlow';
import { RECOVERY_KEPT_MESSAGE } from './intakeFlow';
import { readFailureDescription } from './readFiles';
import * as actions from './workspaceActions';
import { modifiedAtFromMs } from './workspaceActions';

export const NATIVE_REGISTERING_STATUS = 'Korvanでファイルを登録中…';
export const NATIVE_OPEN_FAILED = '大容量テキストを開けませんでした';

export interface NativeSourceMeta {
  sourceId: string;
  filename: string;
  size: number;
  modifiedMs: number | null;
}

export interface NativePickPort
  extends Pick<IntakePort, 'workspaceOf' | 'updateWorkspace' | 'runtimeOf' | 'notifier' | 'tracker' | 'releaseNativeSource' | 'recoveryCheck'> {
  /** The native dialog for one side; null when cancelled. */
  pickNativeSource(side: Side): Promise<NativeSourceMeta | null>;
  /**
   * A side now holds a native source. Nothing of a large-text tab is saved, so the
   * stored session goes now rather than when such a tab is merely shown.
   */
  sourceLoaded(): void;
}

/** What the pick needs of the file intake: placing a side, and releasing what no tab took. */
export interface PickedSideSink {
  takeFile(tabId: string, side: Side, result: ReadResult): boolean;
  releaseUntracked(resource: TabResource): void;
}

export class NativePickFlow {
  constructor(
    private readonly port: NativePickPort,
    private readonly files: PickedSideSink,
  ) {}

  private releaseNative(sourceId: string) {
    this.port.releaseNativeSource(sourceId).catch(() => {});
  }

  private setLoading(tabId: string, side: Side, loading: boolean) {
    this.port.updateWorkspace(tabId, (w) => actions.setInputLoading(w, side, loading));
  }

  /** The native dialog for one side; the picked source is registered with the tracker or released. */
  async pickNative(tabId: string, side: Side): Promise<void> {
    const { port } = this;
    if (!port.workspaceOf(tabId)) return;
    const runtime = port.runtimeOf(tabId);
    const op = runtime.beginSlot(side, false);
    // A read this pick superseded no longer loads the side.
    this.setLoading(tabId, side, false);
    runtime.setBusyFor(side, op, NATIVE_REGISTERING_STATUS);
    let meta: NativeSourceMeta | null = null;
    let adopted = false;
    try {
      meta = await port.pickNativeSource(side);
      if (!meta) return;
      const resource: TabResource = { kind: 'native', sourceId: meta.sourceId };
      const workspace = port.workspaceOf(tabId);
      if (!runtime.ownsSlot(side, op) || !workspace) {
        this.releaseNative(meta.sourceId);
        return;
      }
      const metadata: SourceMetadata = { name: meta.filename, sizeBytes: meta.size, modifiedAt: modifiedAtFromMs(meta.modifiedMs), picker: 'native' };
      if (workspace.pendingRecovery && port.recoveryCheck) {
        if (!(await port.recoveryCheck(side, metadata, workspace.pendingRecovery[side].expected))) {
          this.releaseNative(meta.sourceId);
          port.notifier.show({ kind: 'info', title: RECOVERY_KEPT_MESSAGE });
          return;
        }
        if (!runtime.ownsSlot(side, op)) {
          this.releaseNative(meta.sourceId);
          return;
        }
      }
      if (!port.tracker.adopt(resource)) {
        this.releaseNative(meta.sourceId);
        return;
      }
      adopted = true;
      const taken = this.files.takeFile(tabId, side, {
        content: '',
        filename: meta.filename,
        sourceMetadata: metadata,
        nativeSource: { sourceId: meta.sourceId, filename: meta.filename, size: meta.size, modifiedMs: meta.modifiedMs },
      });
      if (!taken) port.tracker.discard(resource);
      else port.sourceLoaded();
    } catch (error) {
      // Until adopted, the tracker does not know the source and would not release it.
      if (meta && adopted) this.files.releaseUntracked({ kind: 'native', sourceId: meta.sourceId });
      else if (meta) this.releaseNative(meta.sourceId);
      port.notifier.show({ kind: 'error', title: NATIVE_OPEN_FAILED, description: readFailureDescription(error) });
    } finally {
      runtime.endSlot(side, op);
    }
  }
}
