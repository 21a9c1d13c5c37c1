// What the folder view tells its workspace: the summary counts and the navigator's items and tree.
import type { FolderCompareEntry, FolderEntryStatus } from './folderCompare';
import { SKIP_REASON_LABELS, type SkippedFile } from './folderReader';

export type FolderSide = 'left' | 'right';
export type SidedSkip = SkippedFile & { side: FolderSide };

export interface FolderSummaryCounts {
  different: number;
  same: number;
  leftOnly: number;
  rightOnly: number;
}

export function summaryCounts(entries: readonly FolderCompareEntry[]): FolderSummaryCounts {
  const counts: FolderSummaryCounts = { different: 0, same: 0, leftOnly: 0, rightOnly: 0 };
  for (const entry of entries) {
    if (entry.status === 'different') counts.different++;
    else if (entry.status === 'same') counts.same++;
    else if (entry.status === 'left-only') counts.leftOnly++;
    else counts.rightOnly++;
  }
  return counts;
}

export const FOLDER_UNIT = 'ファイル';

export interface FolderSummaryRecord {
  added: number;
  removed: number;
  modified: number;
  unit: string;
}

export function folderSummary(entries: readonly FolderCompareEntry[]): FolderSummaryRecord | null {
  if (entries.length === 0) return null;
  const counts = summaryCounts(entries);
  return { added: counts.rightOnly, removed: counts.leftOnly, modified: counts.different, unit: FOLDER_UNIT };
}

export type NavigatorStatus = 'modified' | 'same' | 'removed' | 'added';

export interface NavigatorItem {
  id: string;
  label: string;
  kind: 'file' | 'folder';
  status: NavigatorStatus;
  navigable: boolean;
  detail?: string;
  availability?: 'failed' | 'unchecked';
  location?: { type: 'file'; value: string };
}

export interface NavigatorNode {
  item: NavigatorItem;
  children: NavigatorNode[];
}

export const NAVIGATOR_STATUS: Record<FolderEntryStatus, NavigatorStatus> = {
  different: 'modified',
  same: 'same',
  'left-only': 'removed',
  'right-only': 'added',
};

export const FILE_ITEM_PREFIX = 'file:';

export function navigatorItems(entries: readonly FolderCompareEntry[], skipped: readonly SidedSkip[]): NavigatorItem[] {
  const items: NavigatorItem[] = entries.map((entry) => ({
    id: `${FILE_ITEM_PREFIX}${entry.name}`,
    label: entry.name,
    kind: 'file',
    status: NAVIGATOR_STATUS[entry.status],
    navigable: true,
    location: { type: 'file', value: entry.name },
  }));
  for (const skip of skipped) {
    items.push({
      id: `skipped:${skip.side}:${skip.path}`,
      label: skip.path,
      kind: 'file',
      status: 'same',
      navigable: false,
      detail: `${skip.side === 'left' ? '左' : '右'} · ${SKIP_REASON_LABELS[skip.reason]}`,
      availability: skip.reason === 'parse-failed' ? 'failed' : 'unchecked',
    });
  }
  return items;
}

/** Every proper prefix of a label's "/"-path becomes a folder node, created in first-seen order. */
export function navigatorTree(items: readonly NavigatorItem[]): NavigatorNode[] {
  const roots: NavigatorNode[] = [];
  const folders = new Map<string, NavigatorNode>();
  for (const item of items) {
    const segments = item.label.split('/');
    let siblings = roots;
    let prefix = '';
    for (let i = 0; i < segments.length - 1; i++) {
      prefix = prefix ? `${prefix}/${segments[i]}` : segments[i];
      let folder = folders.get(prefix);
      if (!folder) {
        folder = {
          item: { id: `group:${prefix}`, label: segments[i], kind: 'folder', status: 'same', navigable: false },
          children: [],
        };
        folders.set(prefix, folder);
        siblings.push(folder);
      }
      siblings = folder.children;
    }
    siblings.push({ item, children: [] });
  }
  return roots;
}

/** Where a running comparison stands, as the navigator shows it until the files arrive. */
export function progressNote(progress: { processed: number; total: number; reported: boolean } | null): string {
  if (!progress?.reported) return '比較中… 準備中';
  return `比較中… ${progress.processed} / ${progress.total === 0 ? '?' : progress.total} ${FOLDER_UNIT}`;
}

/** The name a "file:" item goes to, or null for any other id. */
export function fileNameOfItem(id: string): string | null {
  return id.startsWith(FILE_ITEM_PREFIX) ? id.slice(FILE_ITEM_PREFIX.length) : null;
}
