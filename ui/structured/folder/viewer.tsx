// The folder screen as the workspace's viewer for the "folder" kind, over the tab's narrow port:
// its state kept for the tab's lifetime, notices, opening a file pair, and what it publishes.
import { useCallback, useEffect, useSyncExternalStore } from 'react';
import type { NavigatorItem as WorkspaceNavigatorItem, TabPort, ViewerNavigator as WorkspaceNavigator, ViewerProps } from '../../workspace/viewers';
import { chooseDesktopFolder, pickedFilesOfListing, releaseDesktopFolder, requestedDesktopFolder, type PageFolderListing } from './folderPicking';
import { fileNameOfItem, folderSummary, FOLDER_UNIT, navigatorItems, navigatorTree, progressNote, type NavigatorNode } from './folderNavigator';
import { FOLDER_SIDES, FolderSession, type FolderSessionDeps, type FolderViewState, type ShellFolderChoice } from './folderSession';
import { FolderView } from './FolderView';
import type { ReadResult } from '../../workspace/model/workspaceRecord';
import { desktopLargeFolderBackend, type LargeFolderRun, type LargeFolderSource, type LargeFolderSummary } from './largeFolder';
import { extractFolderRichFile } from './richFiles';

export const FOLDER_SESSION_KEY = 'folder-session';

export function folderSessionDeps(desktop: boolean, notify: FolderSessionDeps['notify']): FolderSessionDeps {
  return {
    desktop,
    notify,
    extractRichFile: extractFolderRichFile,
    largeFolders: desktop ? desktopLargeFolderBackend() : undefined,
    chooseShellFolder: desktop
      ? async (side) => {
          const listing = await chooseDesktopFolder(side);
          return listing && choiceOfListing(listing);
        }
      : undefined,
  };
}

function sessionOfTab(tab: TabPort): FolderSession {
  return tab.keep(FOLDER_SESSION_KEY, () => new FolderSession(folderSessionDeps(tab.desktop, (notice) => tab.notifier.show(notice))));
}

function choiceOfListing(listing: PageFolderListing): ShellFolderChoice {
  const totalBytes = listing.files.reduce((sum, file) => sum + file.size, 0);
  return {
    files: pickedFilesOfListing(listing),
    release: () => releaseDesktopFolder(listing.token),
    token: listing.token,
    name: listing.name,
    size: { fileCount: listing.files.length, totalBytes, overflow: listing.overflow === true },
  };
}

/**
 * The two folders of a command-line request become the folder comparison of the request's tab,
 * already comparing. Fails when either folder cannot be listed; what was granted is given back
 * when that happens or when the tab closed meanwhile (`tabOf` answers null).
 */
export async function compareRequestedFolders(requestId: string, tabOf: () => TabPort | null): Promise<void> {
  const listed = await Promise.allSettled(FOLDER_SIDES.map((side) => requestedDesktopFolder(requestId, side)));
  const granted = listed.flatMap((l) => (l.status === 'fulfilled' ? [l.value] : []));
  const failed = listed.find((l) => l.status === 'rejected');
  const tab = failed ? null : tabOf();
  if (!tab) {
    for (const listing of granted) releaseDesktopFolder(listing.token);
    if (failed) throw failed.reason;
    return;
  }
  const [left, right] = granted;
  void sessionOfTab(tab).compareChosen({ left: choiceOfListing(left), right: choiceOfListing(right) });
}

/** A file of a large-folder pair as the large-text view takes it: a source the backend registered. */
function largeTextSide(source: LargeFolderSource): ReadResult {
  return {
    content: '',
    filename: source.filename,
    sourceMetadata: { name: source.filename, sizeBytes: source.size, modifiedAt: source.modifiedMs === null ? null : new Date(source.modifiedMs).toISOString(), picker: 'native' },
    nativeSource: { sourceId: source.sourceId, filename: source.filename, size: source.size, modifiedMs: source.modifiedMs },
  };
}

function toWorkspaceItems(nodes: readonly NavigatorNode[]): WorkspaceNavigatorItem[] {
  return nodes.map(({ item, children }) => {
    const out: WorkspaceNavigatorItem = { ...item };
    if (children.length > 0) out.children = toWorkspaceItems(children);
    return out;
  });
}

const revisions = new WeakMap<object, number>();
let lastRevision = 0;

/** A number per list of entries and skips: it changes exactly when they do, without writing thousands of names out. */
function revisionOf(entries: object, sides: object): string {
  const of = (value: object) => {
    let id = revisions.get(value);
    if (id === undefined) revisions.set(value, (id = ++lastRevision));
    return id;
  };
  return `${of(entries)}:${of(sides)}`;
}

const trees = new WeakMap<object, { sides: object; items: WorkspaceNavigatorItem[] }>();

/**
 * The navigator's tree of a finished list, built once per list of entries and skips: a new
 * selection publishes the same items with another active item.
 */
function treeOf(session: FolderSession, state: FolderViewState): WorkspaceNavigatorItem[] {
  const kept = trees.get(state.entries);
  if (kept && kept.sides === state.sides) return kept.items;
  const items = toWorkspaceItems(navigatorTree(navigatorItems(state.entries, session.skippedFiles())));
  trees.set(state.entries, { sides: state.sides, items });
  return items;
}

const noGoTo = () => {};

/**
 * The navigator is offered once there is a finished list to go through. While the comparison
 * runs it already holds its place, showing the progress: the panel opening (and the list pane
 * stepping aside for it) then happens at the start, while the page is light, rather than in
 * the frames that draw the result.
 */
function navigatorOf(session: FolderSession, state: FolderViewState): WorkspaceNavigator | null {
  if (state.computing) return { unit: FOLDER_UNIT, items: [], activeId: null, revision: 'computing', note: progressNote(state.progress), pending: true, goTo: noGoTo };
  if (state.error !== null) return null;
  const items = treeOf(session, state);
  if (items.length === 0) return null;
  return {
    unit: FOLDER_UNIT,
    items,
    activeId: state.selectedName === null ? null : `file:${state.selectedName}`,
    revision: revisionOf(state.entries, state.sides),
    goTo: (id: string) => {
      if (fileNameOfItem(id) !== null) session.goToItem(id);
    },
  };
}

/** The counts of the backend's comparison once it finished, or null. */
function useLargeSummary(run: LargeFolderRun | null): LargeFolderSummary | null {
  const subscribe = useCallback((listener: () => void) => (run ? run.subscribe(listener) : () => {}), [run]);
  const snapshot = useCallback(() => run?.getSnapshot().summary ?? null, [run]);
  return useSyncExternalStore(subscribe, snapshot, snapshot);
}

function usePublishing(tab: TabPort, session: FolderSession, state: FolderViewState, active: boolean) {
  const { entries, computing, progress, error, selectedName, sides } = state;
  const large = useLargeSummary(state.large);
  useEffect(() => {
    if (!active) return;
    // The backend's result has no navigator (its list may hold far more files than a tree should), but its counts are the tab's summary.
    const { counts } = large ?? {};
    tab.publishSummary(counts ? { added: counts.rightOnly, removed: counts.leftOnly, modified: counts.different, unit: FOLDER_UNIT } : folderSummary(entries));
    return () => tab.publishSummary(null);
  }, [tab, active, entries, large]);
  useEffect(() => {
    if (!active) return;
    const publish = () => tab.publishNavigator(navigatorOf(session, session.getSnapshot()));
    // A new list's tree waits for the frame that draws the list and is built in a task of its
    // own, so the list's layout, the tree's build and the panel's first draw are three short
    // tasks rather than one long one; a tree already built, or the progress, goes at once.
    const kept = computing || trees.get(entries)?.sides === sides;
    if (kept || typeof requestAnimationFrame !== 'function') {
      const timer = setTimeout(publish, 0);
      return () => clearTimeout(timer);
    }
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        const state = session.getSnapshot();
        if (!state.computing && state.error === null) treeOf(session, state);
        timer = setTimeout(publish, 0);
      }, 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [tab, active, session, entries, computing, progress, error, selectedName, sides]);
  // Withdrawn only when the tab goes to the back or the view goes: a new selection replaces the
  // record in place, so the workspace's navigator keeps its scroll position and open folders.
  useEffect(() => {
    if (!active) return;
    return () => tab.publishNavigator(null);
  }, [tab, active]);
}

export function FolderViewer({ tab, header, active, navigatorShown = false }: ViewerProps) {
  const session = sessionOfTab(tab);
  const state = useSyncExternalStore(session.subscribe, session.getSnapshot, session.getSnapshot);
  usePublishing(tab, session, state, active);
  return (
    <div className="ws-results ws-results-folder">
      <FolderView
        session={session}
        desktop={tab.desktop}
        onOpenFilePair={(left, right) => tab.openFilePair(left, right)}
        onOpenLargePair={(left, right) => tab.openFilePair(largeTextSide(left), largeTextSide(right))}
        navigatorShown={navigatorShown}
        header={header}
      />
    </div>
  );
}
