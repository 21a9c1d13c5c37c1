// Which component shows the results of each kind of comparison, and the narrow
// port a viewer gets of its tab. Viewers built elsewhere register themselves
// here with one line; a kind without a viewer shows a notice saying that
// comparison is not in this build.
import type { ComponentType, ReactNode } from 'react';
import type { ComparisonState } from './comparison/textComparison';
import type { DiffViewPlace } from './diff-view';
import type { ViewerKind } from './intake/viewSelection';
import type { ExcelComparisonStatus, InputRecord, ReadResult, WorkspaceRecord } from './model/workspaceRecord';
import type { Notifier } from './toast/notifier';

/** The tab's comparison settings and display toggles, as the viewer reads them. */
export type ViewerOptions = Pick<
  WorkspaceRecord,
  | 'unifiedView'
  | 'showInlineDiff'
  | 'showWhitespace'
  | 'changesOnly'
  | 'foldUnchanged'
  | 'foldContext'
  | 'ignoreWhitespace'
  | 'structuredDiff'
  | 'appliedProfile'
  | 'profileRun'
>;

/** What a viewer may change of the options; none of it is an input change. */
export type ViewerOptionsPatch = Partial<
  Pick<ViewerOptions, 'unifiedView' | 'showInlineDiff' | 'showWhitespace' | 'changesOnly' | 'foldUnchanged' | 'foldContext' | 'ignoreWhitespace'>
>;

/** The counts a viewer shows for its comparison, for the workspace's header and library. */
export interface ViewerSummary {
  added: number;
  removed: number;
  modified: number;
  /** What the counts count: "行", "ファイル", "セル". */
  unit: string;
  text?: string;
}

export type NavigatorStatus = 'added' | 'removed' | 'modified' | 'same';

export interface NavigatorItem {
  id: string;
  label: string;
  kind: string;
  status: NavigatorStatus;
  detail?: string;
  availability?: 'compared' | 'unchecked' | 'failed';
  navigable: boolean;
  location?: { type: string; value: string };
  children?: readonly NavigatorItem[];
  /**
   * Leaves too many to make at once (a sheet's changed cells): the panel makes only those it
   * draws. An item with them starts collapsed, its `children` are not read, and the
   * workspace's change buttons do not step through them.
   */
  leaves?: NavigatorLeaves;
}

/** Leaf items made one at a time, in tree order. */
export interface NavigatorLeaves {
  readonly count: number;
  at(index: number): NavigatorItem;
  /** The position of the leaf with this id, or -1 when there is none; found without making the leaves. */
  indexOf(id: string): number;
}

/** Next and previous change as the viewer counts them (sheets, pages), for the workspace's buttons. */
export interface ChangeNavigation {
  unit: string;
  count: number;
  /** Which of the `count` steps is shown (0-based), or null when none is. */
  index: number | null;
  step(direction: 'next' | 'previous'): void;
}

/** The items a viewer offers for navigation; the workspace calls `goTo` with an item's id. */
export interface ViewerNavigator {
  unit: string;
  /**
   * Children given as a getter are built only when the workspace opens their parent
   * (the cells of a sheet), so a parent whose children are a getter starts collapsed.
   */
  items: readonly NavigatorItem[];
  activeId: string | null;
  /** Changes whenever the items do, so that a navigator list can tell a new set from the same one. */
  revision: string;
  note?: string;
  /**
   * Set while the viewer is still working its items out: the panel takes its place at once and
   * shows only the note, so that the viewer's area does not change width when the items arrive.
   */
  pending?: boolean;
  goTo(id: string): void;
  /** Without it the workspace steps through the navigable items that are not "same". */
  changes?: ChangeNavigation;
}

/** The tab's browser text comparison, for the viewers that show its rows. */
export interface TextComparisonPort {
  subscribe(listener: () => void): () => void;
  getSnapshot(): ComparisonState;
  retry(): void;
}

/** All a viewer sees of its tab: its inputs and options, and the few operations it may call. */
export interface TabPort {
  readonly tabId: string;
  readonly inputs: { readonly left: InputRecord; readonly right: InputRecord; readonly base: InputRecord };
  /** The original PDF files beside their extracted text, for the page view. */
  readonly pdfSources: { readonly left: Blob | null; readonly right: Blob | null };
  readonly options: ViewerOptions;
  /** True inside the desktop shell, where native sources, folders and git are available. */
  readonly desktop: boolean;
  readonly notifier: Notifier;
  readonly comparison: TextComparisonPort;
  /** Where the view of these inputs stands, so that a rerun or a return shows the same place. */
  readonly viewPlace: { current: DiffViewPlace | null };
  updateOptions(patch: ViewerOptionsPatch): void;
  /** Null withdraws what was published (the viewer unmounts or has nothing to show). */
  publishSummary(summary: ViewerSummary | null): void;
  publishNavigator(navigator: ViewerNavigator | null): void;
  /** Where the tab's spreadsheet comparison stands, kept with the tab; null once no comparison is shown. */
  reportExcelStatus(status: ExcelComparisonStatus | null): void;
  /** Shows a pair of files in this tab's text view, with the way back to this viewer. */
  openFilePair(left: ReadResult, right: ReadResult): void;
  /**
   * State a viewer keeps for the tab's lifetime: made on first use, disposed when the tab
   * closes, so that it outlives the viewer (the folder list while a pair of it is open).
   */
  keep<T extends { dispose(): void }>(key: string, make: () => T): T;
}

export interface ViewerProps {
  tab: TabPort;
  /** The results header's input pills and back button, for the viewer to place in its own header. */
  header: ReactNode;
  /** False while the tab's panel is hidden. */
  active: boolean;
  /** True while the workspace's navigator panel is open beside the viewer to draw what it publishes. */
  navigatorShown?: boolean;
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
