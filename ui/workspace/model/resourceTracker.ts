// Releases temporary object URLs and native sources once no tab refers to them any more.
import type { TabSet } from './tabSet';
import { isObjectUrl, type InputRecord } from './workspaceRecord';

export type TabResource = { kind: 'objectUrl'; url: string } | { kind: 'native'; sourceId: string };

export interface ResourceTrackerOptions {
  revokeObjectURL?: (url: string) => void;
  releaseNativeSource: (sourceId: string) => Promise<void>;
  onError?: (error: unknown, resource: TabResource) => void;
  /** Defers the final release; a microtask so that an immediate remount (StrictMode) cancels it. */
  defer?: (run: () => void) => void;
}

function keyOf(resource: TabResource): string {
  return resource.kind === 'objectUrl' ? `url:${resource.url}` : `native:${resource.sourceId}`;
}

export function resourcesOfInput(input: InputRecord): TabResource[] {
  const found: TabResource[] = [];
  if (isObjectUrl(input.content)) found.push({ kind: 'objectUrl', url: input.content });
  if (input.nativeSource) found.push({ kind: 'native', sourceId: input.nativeSource.sourceId });
  return found;
}

export function referencedResources(set: TabSet): Map<string, TabResource> {
  const found = new Map<string, TabResource>();
  for (const { workspace } of set.tabs) {
    const inputs = [workspace.leftFile, workspace.rightFile];
    if (workspace.inputUndo) inputs.push(workspace.inputUndo.leftFile, workspace.inputUndo.rightFile);
    for (const input of inputs) for (const r of resourcesOfInput(input)) found.set(keyOf(r), r);
  }
  return found;
}

export interface ResourceTracker {
  /** Takes a freshly loaded resource under watch until a tab refers to it; false once disposed. */
  adopt(resource: TabResource): boolean;
  /** Releases an adopted resource that was not taken over by any tab. */
  discard(resource: TabResource): void;
  sync(set: TabSet): void;
  mounted(): void;
  scheduleDispose(): void;
  readonly disposed: boolean;
}

export function createResourceTracker(options: ResourceTrackerOptions): ResourceTracker {
  const revoke = options.revokeObjectURL ?? ((url: string) => URL.revokeObjectURL(url));
  const defer = options.defer ?? ((run: () => void) => queueMicrotask(run));
  const tracked = new Map<string, TabResource>();
  // Adopted but not yet seen in a tab; a sync in between must not release them.
  const pending = new Set<string>();
  let disposed = false;
  let disposeRequested = false;

  const release = (resource: TabResource) => {
    try {
      if (resource.kind === 'objectUrl') {
        revoke(resource.url);
      } else {
        options.releaseNativeSource(resource.sourceId).catch((error: unknown) => options.onError?.(error, resource));
      }
    } catch (error) {
      options.onError?.(error, resource);
    }
  };

  return {
    get disposed() {
      return disposed;
    },
    adopt(resource) {
      if (disposed) return false;
      const key = keyOf(resource);
      tracked.set(key, resource);
      pending.add(key);
      return true;
    },
    discard(resource) {
      const key = keyOf(resource);
      pending.delete(key);
      if (tracked.delete(key)) release(resource);
    },
    sync(set) {
      if (disposed) return;
      const referenced = referencedResources(set);
      for (const [key, resource] of referenced) {
        tracked.set(key, resource);
        pending.delete(key);
      }
      for (const [key, resource] of tracked) {
        if (!referenced.has(key) && !pending.has(key)) {
          tracked.delete(key);
          release(resource);
        }
      }
    },
    mounted() {
      disposeRequested = false;
    },
    scheduleDispose() {
      disposeRequested = true;
      defer(() => {
        if (!disposeRequested || disposed) return;
        disposed = true;
        for (const resource of tracked.values()) release(resource);
        tracked.clear();
        pending.clear();
      });
    },
  };
}
