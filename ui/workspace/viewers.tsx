// Which component shows the results of each kind of comparison. Viewers built
// elsewhere register themselves here with one line; a kind without a viewer
// shows a notice saying that comparison is not in this build.
import type { ComponentType, ReactNode } from 'react';
import type { ViewerKind } from './intake/viewSelection';
import type { WorkspaceRecord } from './model/workspaceRecord';
import type { WorkspaceStore } from './store/workspaceStore';

export interface ViewerProps {
  tabId: string;
  workspace: WorkspaceRecord;
  store: WorkspaceStore;
  /** The results header's input pills and back button, for the viewer to place in its own header. */
  header: ReactNode;
  /** False while the tab's panel is hidden. */
  active: boolean;
}

const viewers = new Map<ViewerKind, ComponentType<ViewerProps>>();

export function registerViewer(kind: ViewerKind, component: ComponentType<ViewerProps>): void {
  viewers.set(kind, component);
}

export function viewerFor(kind: ViewerKind): ComponentType<ViewerProps> | undefined {
  return viewers.get(kind);
}

export const UNAVAILABLE_VIEWER_MESSAGES: Record<ViewerKind, string> = {
  patch: 'パッチの表示はこのバージョンではまだ使用できません',
  'native-text': '大容量テキストの比較はこのバージョンではまだ使用できません',
  image: '画像の比較はこのバージョンではまだ使用できません',
  spreadsheet: 'スプレッドシートの比較はこのバージョンではまだ使用できません',
  media: '音声・動画の比較はこのバージョンではまだ使用できません',
  markdown: 'Markdownの表示比較はこのバージョンではまだ使用できません',
  pdf: 'PDFのページ表示比較はこのバージョンではまだ使用できません',
  text: 'テキストの比較はこのバージョンではまだ使用できません',
  merge: '3-wayマージはこのバージョンではまだ使用できません',
  folder: 'フォルダ比較はこのバージョンではまだ使用できません',
  git: 'Git の変更の表示はこのバージョンではまだ使用できません',
};

export function unavailableViewerMessage(kind: ViewerKind): string {
  return UNAVAILABLE_VIEWER_MESSAGES[kind];
}
