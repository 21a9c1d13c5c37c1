// The comparison workspace: the tab bar and one panel per tab. Inactive panels stay rendered but hidden.
import { useEffect, useState } from 'react';
import { isDesktop } from '../platform/bridge';
import { IntakePanel } from './components/IntakePanel';
import { CommandPalette } from './components/CommandPalette';
import { isModKey, useWorkspace } from './components/hooks';
import { ResultsView } from './components/ResultsView';
import { panelDomId, TabBar, tabDomId } from './components/TabBar';
import { TextDiffViewer } from './components/TextDiffViewer';
import { FolderViewer } from '../structured/folder/viewer';
import { extractDocumentInPage, pageExtractorLibraries } from '../structured/document/documentLibraries';
import { ImageViewer } from '../media/image/ImageViewer';
import { MarkdownViewer } from '../structured/document/MarkdownViewer';
import { PdfViewer } from '../structured/document/PdfViewer';
import { extractWorkbookText, parseWorkbookFile } from '../structured/spreadsheet/parseWorkbook';
import { SpreadsheetViewer } from '../structured/spreadsheet/SpreadsheetViewer';
import { GitRepositoryViewer, PatchViewer } from './git/viewers';
import { decodeWithDetection } from './intake/encoding';
import { registerDocumentExtractor } from './intake/readFiles';
import { desktopShellOpenPorts, startShellOpens } from './launch/shellOpen';
import { pickNativeSource, releaseNativeSource } from './native/nativePicking';
import { NativeTextViewer } from './native/NativeTextViewer';
import { ProfileEditorHost } from './profiles/ProfileEditor';
import './profiles/profiles.css';
import type { WorkspaceRecord } from './model/workspaceRecord';
import { PRODUCT_NAME, windowTitle } from './model/tabLabel';
import { tabOrdinal } from './model/tabSet';
import { browserStorage } from './session/autosave';
import { indexedDbSessionCopy } from './session/durableCopy';
import { pageShareCodec } from './share/shareCodec';
import { openSharedLink } from './share/shareOpening';
import { WorkspaceStore, type WorkspaceDependencies } from './store/workspaceStore';
import { toastNotifier, toasts, Toaster } from './toast';
import { registerViewer } from './viewers';
import './workspace.css';

export const BASE_FILE_INPUT_ID = 'ws-base-file-input';

// One line per viewer; a kind left out shows the notice that it is not in this build.
registerViewer('text', TextDiffViewer);
registerViewer('native-text', NativeTextViewer);
registerViewer('patch', PatchViewer);
registerViewer('git', GitRepositoryViewer);
registerViewer('spreadsheet', SpreadsheetViewer);
registerViewer('pdf', PdfViewer);
registerViewer('markdown', MarkdownViewer);
registerViewer('folder', FolderViewer);
registerViewer('image', ImageViewer);
registerDocumentExtractor('excel', extractWorkbookText);
const documentLibraries = pageExtractorLibraries(
  (bytes, _name, signal) => parseWorkbookFile(new Blob([bytes as Uint8Array<ArrayBuffer>]), { signal }),
  (bytes) => decodeWithDetection(bytes).text,
);
registerDocumentExtractor('pdf', (file, options) => extractDocumentInPage(file, options, documentLibraries));
registerDocumentExtractor('word', (file, options) => extractDocumentInPage(file, options, documentLibraries));

export function createWorkspaceStore(overrides: Partial<WorkspaceDependencies> = {}): WorkspaceStore {
  return new WorkspaceStore({
    storage: browserStorage(),
    // The desktop's web view writes local storage at once; Chromium does so seconds late.
    sessionCopy: isDesktop() ? null : indexedDbSessionCopy(),
    notifier: toastNotifier(toasts),
    desktop: isDesktop(),
    releaseNativeSource,
    pickNativeSource,
    ...overrides,
  });
}

function TabPanel({ store, tabId, workspace, active }: { store: WorkspaceStore; tabId: string; workspace: WorkspaceRecord; active: boolean }) {
  const showsIntake = (workspace.mainTab === 'diff' || workspace.mainTab === 'merge') && workspace.inputStage === 'editing';
  return (
    <div
      role="tabpanel"
      id={panelDomId(tabId)}
      aria-labelledby={tabDomId(tabId)}
      className="ws-panel"
      hidden={!active}
      inert={!active}
      data-inactive={active ? undefined : 'true'}
      data-stage={showsIntake ? 'editing' : 'results'}
    >
      {showsIntake ? (
        <IntakePanel store={store} tabId={tabId} workspace={workspace} />
      ) : (
        <ResultsView store={store} tabId={tabId} workspace={workspace} active={active} />
      )}
    </div>
  );
}

// The link in the address opens once per page, however often the workspace mounts.
const storesGivenSharedLink = new WeakSet<WorkspaceStore>();

export function Workspace({ store: given }: { store?: WorkspaceStore } = {}) {
  const [store] = useState(() => given ?? createWorkspaceStore());
  const { tabSet, focus } = useWorkspace(store);

  // The desktop shell's window follows the document's title.
  const activeTab = tabSet.tabs.find((t) => t.id === tabSet.activeTabId);
  const title = activeTab ? windowTitle(activeTab.workspace, tabOrdinal(tabSet, activeTab.id)) : PRODUCT_NAME;
  useEffect(() => {
    document.title = title;
  }, [title]);

  useEffect(() => {
    store.mounted();
    if (!storesGivenSharedLink.has(store)) {
      storesGivenSharedLink.add(store);
      void openSharedLink({
        href: window.location.href,
        nowMs: Date.now(),
        codec: pageShareCodec(),
        activeTabId: store.activeTabId,
        openWorkspace: (workspace, preferred) => store.openWorkspace(workspace, preferred, { quietWhenFull: true }),
        notifier: store.notifier,
        replaceAddress: (href) => window.history.replaceState(window.history.state, '', href),
      });
    }
    const flush = () => store.flushSave();
    window.addEventListener('pagehide', flush);
    const onKeyDown = (event: KeyboardEvent) => {
      if (isModKey(event) && !event.altKey && !event.shiftKey && (event.key === 'k' || event.key === 'K')) {
        event.preventDefault();
        store.setPaletteOpen(true);
      }
      // Alt+O: the key order of JSON and YAML, on or off, for the active tab.
      if (event.altKey && !event.ctrlKey && !event.metaKey && event.code === 'KeyO') {
        const tabId = store.activeTabId;
        const workspace = store.workspaceOf(tabId);
        if (workspace && !workspace.leftFile.nativeSource && !workspace.rightFile.nativeSource) {
          event.preventDefault();
          store.updateOptions(tabId, { structuredDiff: !workspace.structuredDiff });
        }
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => {
      window.removeEventListener('pagehide', flush);
      window.removeEventListener('keydown', onKeyDown);
      store.unmounted();
    };
  }, [store]);

  // Files named on the desktop program's command line open as tabs of their own.
  useEffect(() => (store.desktop ? startShellOpens(store, desktopShellOpenPorts(releaseNativeSource)) : undefined), [store]);

  useEffect(() => {
    if (focus?.target !== 'text') return;
    const panel = document.getElementById(panelDomId(focus.tabId));
    const area = panel?.querySelector<HTMLTextAreaElement>(`textarea[data-side="${focus.side}"]`) ?? panel?.querySelector('textarea');
    area?.focus();
  }, [focus]);

  return (
    <section className="ws-root" aria-label="比較ワークスペース">
      <TabBar store={store} />
      <div className="ws-panels">
        {tabSet.tabs.map((tab) => (
          <TabPanel key={tab.id} store={store} tabId={tab.id} workspace={tab.workspace} active={tab.id === tabSet.activeTabId} />
        ))}
      </div>
      <CommandPalette store={store} />
      <ProfileEditorHost />
      <input
        type="file"
        hidden
        id={BASE_FILE_INPUT_ID}
        aria-label="共通祖先のファイルを選択"
        onChange={(event) => {
          const file = event.currentTarget.files?.[0];
          event.currentTarget.value = '';
          if (file) void store.handleBasePicked(file);
        }}
      />
      <Toaster store={toasts} />
    </section>
  );
}
