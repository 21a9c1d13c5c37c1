import { useEffect, useMemo, useState } from 'react';
import { isDesktop } from '../platform/bridge';
import { readUpdateCheckEnabled, writeUpdateCheckEnabled } from '../platform/connectionLog';
import { checkAtStart, offerUpdate } from '../platform/updateFlow';
import { bridgeUpdaterPort, readConnectionLog } from '../platform/updaterClient';
import { toasts } from '../workspace/toast';
import { Workspace } from '../workspace/Workspace';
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
  return (
    <div className="app-frame" data-desktop={desktop ? 'true' : 'false'}>
      <header className="app-header">
        <span className="app-title">velmaris</span>
        <ConnectionHistory port={historyPort} />
        <span className="app-mode">{desktop ? 'デスクトップ版' : 'ブラウザ版'}</span>
      </header>
      <main className="app-main">
        <Workspace />
      </main>
    </div>
  );
}
