// The footer under a text pair's rows: each side's encoding, the language and
// the line counts, and the way to the display settings.
import { Settings2 } from 'lucide-react';
import { useMemo } from 'react';
import type { WorkspaceRecord } from '../model/workspaceRecord';
import { useOpenSettings } from '../settings/SettingsRoot';
import type { WorkspaceStore } from '../store/workspaceStore';
import { lineCount, lineCountText, pairLanguage } from './displayFooter';
import { EncodingBadge } from './EncodingBadge';

export function DisplayFooter({ store, tabId, workspace }: { store: WorkspaceStore; tabId: string; workspace: WorkspaceRecord }) {
  const openSettings = useOpenSettings();
  const { leftFile, rightFile } = workspace;
  const lines = useMemo(() => lineCountText(lineCount(leftFile.content), lineCount(rightFile.content)), [leftFile.content, rightFile.content]);
  return (
    <footer className="ws-display-footer" aria-label="表示の情報">
      <span className="ws-display-footer-badges">
        <EncodingBadge store={store} tabId={tabId} side="left" input={leftFile} />
        <EncodingBadge store={store} tabId={tabId} side="right" input={rightFile} />
      </span>
      <span className="ws-display-footer-item" data-item="language">
        {pairLanguage(leftFile.filename, rightFile.filename)}
      </span>
      <span className="ws-display-footer-item" data-item="lines">
        {lines}
      </span>
      {openSettings ? (
        <button type="button" className="ws-button ws-button-small ws-button-quiet ws-display-footer-settings" onClick={openSettings}>
          <Settings2 size={13} aria-hidden="true" />
          表示設定
        </button>
      ) : null}
    </footer>
  );
}
