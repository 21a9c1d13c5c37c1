import { useSyncExternalStore } from 'react';
import type { ComparisonState } from '../comparison/textComparison';
import type { TabRuntimeSnapshot } from '../store/tabRuntime';
import type { WorkspaceSnapshot, WorkspaceStore } from '../store/workspaceStore';
import type { TextComparisonPort } from '../viewers';

export function useWorkspace(store: WorkspaceStore): WorkspaceSnapshot {
  return useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
}

export function useTabRuntime(store: WorkspaceStore, tabId: string): TabRuntimeSnapshot {
  const runtime = store.runtimeOf(tabId);
  return useSyncExternalStore(runtime.subscribe, runtime.getSnapshot, runtime.getSnapshot);
}

export function useComparison(store: WorkspaceStore, tabId: string): ComparisonState {
  const { comparison } = store.runtimeOf(tabId);
  return useSyncExternalStore(comparison.subscribe, comparison.getSnapshot, comparison.getSnapshot);
}

/** The same as useComparison, for a viewer that has only its tab's port. */
export function useTextComparison(comparison: TextComparisonPort): ComparisonState {
  return useSyncExternalStore(comparison.subscribe, comparison.getSnapshot, comparison.getSnapshot);
}

export const IS_MAC = typeof navigator !== 'undefined' && /Mac|iPhone|iPad/.test(navigator.platform);

/** Ctrl on Windows and Linux, Command on macOS. */
export function isModKey(event: { ctrlKey: boolean; metaKey: boolean }): boolean {
  return IS_MAC ? event.metaKey : event.ctrlKey;
}

export function modLabel(key: string): string {
  return IS_MAC ? `⌘${key}` : `Ctrl+${key}`;
}
