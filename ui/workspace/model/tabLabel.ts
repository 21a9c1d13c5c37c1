// The label of a tab in the tab bar and in its announcements.
import { tabOrdinal, type TabSet } from './tabSet';
import type { WorkspaceRecord } from './workspaceRecord';

function sideName(workspace: WorkspaceRecord, side: 'left' | 'right'): string {
  const file = side === 'left' ? workspace.leftFile : workspace.rightFile;
  return (file.filename || workspace.pendingRecovery?.[side].expected.name || '').trim();
}

export function tabLabel(workspace: WorkspaceRecord, ordinal: number): string {
  if (workspace.mainTab === 'folder') return 'フォルダ比較';
  if (workspace.mainTab === 'git') return 'Git の変更';
  const left = sideName(workspace, 'left');
  const right = sideName(workspace, 'right');
  if (!left && !right) return `新しい比較 ${ordinal}`;
  if (!right || left === right) return left;
  if (!left) return right;
  return `${left} ↔ ${right}`;
}

export function labelOfTab(set: TabSet, id: string): string {
  const tab = set.tabs.find((t) => t.id === id);
  return tab ? tabLabel(tab.workspace, tabOrdinal(set, id)) : '';
}

export const PRODUCT_NAME = 'velmaris';

/** The window's title: the active comparison's names, or the product's name while it has none. */
export function windowTitle(workspace: WorkspaceRecord, ordinal: number): string {
  const named = workspace.mainTab === 'folder' || workspace.mainTab === 'git' || Boolean(sideName(workspace, 'left') || sideName(workspace, 'right'));
  return named ? `${tabLabel(workspace, ordinal)} — ${PRODUCT_NAME}` : PRODUCT_NAME;
}
