import { isDesktop } from '../platform/bridge';
import { Workspace } from '../workspace/Workspace';

export function App() {
  const desktop = isDesktop();
  return (
    <div className="app-frame" data-desktop={desktop ? 'true' : 'false'}>
      <header className="app-header">
        <span className="app-title">velmaris</span>
        <span className="app-tagline">比較する内容はこのコンピューターの外へ送信されません</span>
        <span className="app-mode">{desktop ? 'デスクトップ版' : 'ブラウザ版'}</span>
      </header>
      <main className="app-main">
        <Workspace />
      </main>
    </div>
  );
}
