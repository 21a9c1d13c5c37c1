// The label of a tab in the tab bar and in its announcements.
import { tabOrdinal, type TabSet } from './tabSet';
import type { WorkspaceRecord } from './workspaceRecord';

export function tabLabel(workspace: WorkspaceRecord, ordinal: number): string {
  if (workspace.mainTab === 'folder') return 'フォルダ比較';
  if (workspace.mainTab === 'git') return 'Git の変更';
  const left = (workspace.leftFile.filename || workspace.pendingRecovery?.left.expected.name || '').trim();
  const right = (workspace.rightFile.filename || workspace.pendingRecovery?.right.expected.name || '').trim();
  if (!left && !right) return `新しい比較 ${ordinal}`;
  if (!right || left === right) return left;
  if (!left) return right;
  return `${left} ↔ ${right}`;
}

export function labelOfTab(set: TabSet, id: string): string {
  const tab = set.tabs.find((t) => t.id === id);
  return tab ? tabLabel(tab.workspace, tabOrdinal(set, id)) : '';
}
