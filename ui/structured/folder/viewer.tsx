// The folder screen as the workspace's viewer for the "folder" kind. It takes from the tab only
// what it needs: a place to keep its state for the tab's lifetime, notices and opening a file pair.
import { useMemo } from 'react';
import type { ViewerProps } from '../../workspace/viewers';
import { chooseDesktopFolder, pickedFilesOfListing, releaseDesktopFolder } from './folderPicking';
import { FolderSession, type FolderSessionDeps } from './folderSession';
import { FolderView, type FolderFileRecord } from './FolderView';
import { extractFolderRichFile } from './richFiles';

export const FOLDER_SESSION_KEY = 'folder-session';

export interface FolderTabPort {
  desktop: boolean;
  /** The tab's folder state, made once and disposed with the tab. */
  folderSession(make: () => FolderSession): FolderSession;
  notify: FolderSessionDeps['notify'];
  openFilePair(left: FolderFileRecord, right: FolderFileRecord): void;
}

export function folderSessionDeps(desktop: boolean, notify: FolderSessionDeps['notify']): FolderSessionDeps {
  return {
    desktop,
    notify,
    extractRichFile: extractFolderRichFile,
    chooseShellFolder: desktop
      ? async (side) => {
          const listing = await chooseDesktopFolder(side);
          return listing && { files: pickedFilesOfListing(listing), release: () => releaseDesktopFolder(listing.token) };
        }
      : undefined,
  };
}

export function FolderScreen({ port, header }: { port: FolderTabPort; header?: React.ReactNode }) {
  const session = port.folderSession(() => new FolderSession(folderSessionDeps(port.desktop, port.notify)));
  return <FolderView session={session} desktop={port.desktop} onOpenFilePair={port.openFilePair} header={header} />;
}

/** Adapts the workspace's viewer props to the folder screen's narrow port. */
export function FolderViewer({ tabId, store, header }: ViewerProps) {
  const port = useMemo<FolderTabPort>(
    () => ({
      desktop: store.desktop,
      folderSession: (make) => store.runtimeOf(tabId).attachment(FOLDER_SESSION_KEY, make),
      notify: (notice) => store.notify(notice),
      openFilePair: (left, right) => store.openFromFolder(left, right, tabId),
    }),
    [store, tabId],
  );
  return (
    <div className="ws-results ws-results-folder">
      <FolderScreen port={port} header={header} />
    </div>
  );
}
