// The comparison workspace: the tab bar and one panel per tab. Inactive panels stay rendered but hidden.
import { useEffect, useState } from 'react';
import { isDesktop } from '../app/bridge';
import { IntakePanel } from './components/IntakePanel';
import { CommandPalette } from './components/CommandPalette';
import { isModKey, useWorkspace } from './components/hooks';
import { ResultsView } from './components/ResultsView';
import { panelDomId, TabBar, tabDomId } from './components/TabBar';
import { TextDiffViewer } from './components/TextDiffViewer';
import { FolderViewer } from '../structured/folder/viewer';
import { GitRepositoryViewer, PatchViewer } from './git/viewers';
import { pickNativeSource, releaseNativeSource } from './native/nativePicking';
import { NativeTextViewer } from './native/NativeTextViewer';
import type { WorkspaceRecord } from './model/workspaceRecord';
import { browserStorage } from './session/autosave';
import type { Notifier } from './store/notifier';
import { WorkspaceStore, type WorkspaceDependencies } from './store/workspaceStore';
import { toasts, Toaster, type ToastStore } from './toast';
import { registerViewer } from './viewers';
import './workspace.css';

export const BASE_FILE_INPUT_ID = 'ws-base-file-input';

// One line per viewer; a kind left out shows the notice that it is not in this build.
registerViewer('text', TextDiffViewer);
registerViewer('native-text', NativeTextViewer);
registerViewer('patch', PatchViewer);
registerViewer('git', GitRepositoryViewer);
registerViewer('folder', FolderViewer);

export function toastNotifier(store: ToastStore): Notifier {
  return {
    show: (notice) => {
      store.show({ ...notice, kind: notice.kind === 'info' ? 'success' : notice.kind });
    },
    dismissAll: () => store.dismissAll(),
  };
}

export function createWorkspaceStore(overrides: Partial<WorkspaceDependencies> = {}): WorkspaceStore {
  return new WorkspaceStore({
    storage: browserStorage(),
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

export function Workspace({ store: given }: { store?: WorkspaceStore } = {}) {
  const [store] = useState(() => given ?? createWorkspaceStore());
  const { tabSet, focus } = useWorkspace(store);

  useEffect(() => {
    store.mounted();
    const flush = () => store.flushSave();
    window.addEventListener('pagehide', flush);
    const onKeyDown = (event: KeyboardEvent) => {
      if (isModKey(event) && !event.altKey && !event.shiftKey && (event.key === 'k' || event.key === 'K')) {
        event.preventDefault();
        store.setPaletteOpen(true);
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => {
      window.removeEventListener('pagehide', flush);
      window.removeEventListener('keydown', onKeyDown);
      store.unmounted();
    };
  }, [store]);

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
