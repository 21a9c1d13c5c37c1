import { useEffect, useMemo, useState } from 'react';
import { isDesktop } from '../platform/bridge';
import { readUpdateCheckEnabled, writeUpdateCheckEnabled } from '../platform/connectionLog';
import { checkAtStart, offerUpdate } from '../platform/updateFlow';
import { bridgeUpdaterPort, readConnectionLog } from '../platform/updaterClient';
import { History, Settings2 } from 'lucide-react';
import { freshWorkspace } from '../workspace/model/workspaceRecord';
import { createSettingsStore, SettingsRoot, useOpenSettings } from '../workspace/settings/SettingsRoot';
import { LibraryRoot, useLibraryAccess } from '../workspace/library/LibraryRoot';
import { LibraryRecorder, libraryRecoveryCheck } from '../workspace/library/libraryRecorder';
import { LibraryStore } from '../workspace/library/libraryStore';
import { browserStorage } from '../workspace/session/autosave';
import { toastNotifier, toasts } from '../workspace/toast';
import { createWorkspaceStore, Workspace } from '../workspace/Workspace';
import { ConnectionHistory, type ConnectionHistoryPort } from './ConnectionHistory';

function pageStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** Once after the main view mounts, in the desktop program, unless the user turned it off. */
function useUpdateCheckAtStart(desktop: boolean, enabled: boolean) {
  useEffect(() => {
    if (!desktop || !enabled) return;
    let mounted = true;
    void checkAtStart(bridgeUpdaterPort(toasts, () => mounted));
    return () => {
      mounted = false;
    };
    // The check runs once per start; turning the setting on later waits for the next start.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [desktop]);
}

function SettingsButton() {
  const open = useOpenSettings();
  if (!open) return null;
  return (
    <button type="button" className="app-settings" onClick={open} aria-label="表示設定" title="表示設定（テーマ・文字サイズ・タブ幅・レイアウト）">
      <Settings2 size={15} aria-hidden="true" />
      表示設定
    </button>
  );
}

function LibraryButton() {
  const access = useLibraryAccess();
  if (!access) return null;
  return (
    <button type="button" className="app-settings" onClick={access.openScreen} title="最近の比較と保存した比較">
      <History size={15} aria-hidden="true" />
      履歴
    </button>
  );
}

export function App() {
  const desktop = isDesktop();
  const [updateCheckEnabled, setUpdateCheckEnabled] = useState(() => readUpdateCheckEnabled(pageStorage()));
  useUpdateCheckAtStart(desktop, updateCheckEnabled);
  const historyPort = useMemo<ConnectionHistoryPort>(
    () => ({
      desktop,
      loadLog: readConnectionLog,
      checkNow: async () => {
        const port = bridgeUpdaterPort(toasts, () => true);
        try {
          const update = await port.check();
          if (!update) return '最新のバージョンです';
          offerUpdate(port, update);
          return `velmaris ${update.version} を利用できます`;
        } catch (error) {
          return `更新を確認できませんでした: ${error instanceof Error ? error.message : String(error)}`;
        }
      },
      updateCheckEnabled,
      setUpdateCheckEnabled: (enabled) => {
        writeUpdateCheckEnabled(pageStorage(), enabled);
        setUpdateCheckEnabled(enabled);
      },
    }),
    [desktop, updateCheckEnabled],
  );
  const [settings] = useState(() => createSettingsStore(toastNotifier(toasts)));
  // A new tab opens in the layout the user chose. Every comparison that reaches its results goes into the library; reopening one checks the files picked again.
  const [library] = useState(() => new LibraryStore(browserStorage(), toastNotifier(toasts)));
  const [workspace] = useState(() =>
    createWorkspaceStore({
      newWorkspace: () => ({ ...freshWorkspace(), unifiedView: settings.getSnapshot().settings.defaultLayout === 'unified' }),
      recoveryCheck: libraryRecoveryCheck((question) => window.confirm(question)),
      recordRecentComparison: async (w, replaceId) => {
        library.record(w, null, replaceId);
      },
    }),
  );
  useEffect(() => {
    const recorder = new LibraryRecorder(workspace, library, toastNotifier(toasts));
    return () => recorder.dispose();
  }, [workspace, library]);
  return (
    <SettingsRoot store={settings}>
      <LibraryRoot library={library} workspace={workspace}>
        <div className="app-frame" data-desktop={desktop ? 'true' : 'false'}>
          <header className="app-header">
            <span className="app-title">velmaris</span>
            <ConnectionHistory port={historyPort} />
            <span className="app-mode">{desktop ? 'デスクトップ版' : 'ブラウザ版'}</span>
            <LibraryButton />
            <SettingsButton />
          </header>
          <main className="app-main">
            <Workspace store={workspace} />
          </main>
        </div>
      </LibraryRoot>
    </SettingsRoot>
  );
}
