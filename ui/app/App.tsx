import { Settings2 } from 'lucide-react';
import { useState } from 'react';
import { isDesktop } from './bridge';
import { freshWorkspace } from '../workspace/model/workspaceRecord';
import { createSettingsStore, SettingsRoot, useOpenSettings } from '../workspace/settings/SettingsRoot';
import { toasts } from '../workspace/toast';
import { createWorkspaceStore, toastNotifier, Workspace } from '../workspace/Workspace';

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

export function App() {
  const desktop = isDesktop();
  const [settings] = useState(() => createSettingsStore(toastNotifier(toasts)));
  // A new tab opens in the layout the user chose.
  const [workspace] = useState(() =>
    createWorkspaceStore({ newWorkspace: () => ({ ...freshWorkspace(), unifiedView: settings.getSnapshot().settings.defaultLayout === 'unified' }) }),
  );
  return (
    <SettingsRoot store={settings}>
      <div className="app-frame" data-desktop={desktop ? 'true' : 'false'}>
        <header className="app-header">
          <span className="app-title">velmaris</span>
          <span className="app-tagline">比較する内容はこのコンピューターの外へ送信されません</span>
          <span className="app-mode">{desktop ? 'デスクトップ版' : 'ブラウザ版'}</span>
          <SettingsButton />
        </header>
        <main className="app-main">
          <Workspace store={workspace} />
        </main>
      </div>
    </SettingsRoot>
  );
}
