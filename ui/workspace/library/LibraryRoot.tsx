// The library around the workspace: the recent chips of the intake panel, the
// banner of a comparison waiting for its files, and the library screen where
// entries are reopened, renamed, saved and deleted.
import * as Dialog from '@radix-ui/react-dialog';
import { createContext, useContext, useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';
import type { Side, WorkspaceRecord } from '../model/workspaceRecord';
import { pickerFor, type WorkspaceStore } from '../store/workspaceStore';
import { entryLabel, needsFiles, RECENT_CHIPS, workspaceOfEntry, type LibraryEntry } from './library';
import type { LibraryStore, LibrarySnapshot } from './libraryStore';
import './library.css';

interface LibraryAccess {
  library: LibraryStore;
  openScreen: () => void;
  reopen: (entry: LibraryEntry, tabId: string) => void;
}

const LibraryContext = createContext<LibraryAccess | null>(null);

export function useLibraryAccess(): LibraryAccess | null {
  return useContext(LibraryContext);
}

function useLibrarySnapshot(library: LibraryStore): LibrarySnapshot {
  return useSyncExternalStore(library.subscribe, library.getSnapshot);
}

export function LibraryRoot({ library, workspace, children }: { library: LibraryStore; workspace: WorkspaceStore; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  const [access] = useState<LibraryAccess>(() => ({
    library,
    openScreen: () => setOpen(true),
    reopen: (entry, tabId) => {
      workspace.openWorkspace(workspaceOfEntry(entry), tabId);
      setOpen(false);
    },
  }));
  // Another window recorded or changed an entry.
  useEffect(() => {
    const onStorage = () => library.refreshFromStorage();
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, [library]);
  return (
    <LibraryContext.Provider value={access}>
      {children}
      <LibraryScreen open={open} onOpenChange={setOpen} access={access} activeTabId={() => workspace.activeTabId} />
    </LibraryContext.Provider>
  );
}

function pairText(entry: LibraryEntry): string {
  return `${entry.left.name || '無題'} ↔ ${entry.right.name || '無題'}`;
}

/** Title of a chip: the pair, and what opening it asks of the user. */
export function chipTitle(entry: LibraryEntry): string {
  return needsFiles(entry) ? `${pairText(entry)}（ファイルを選び直して開きます）` : pairText(entry);
}

export function RecentChips({ tabId }: { tabId: string }) {
  const access = useLibraryAccess();
  if (!access) return null;
  return <Chips access={access} tabId={tabId} />;
}

function Chips({ access, tabId }: { access: LibraryAccess; tabId: string }) {
  const { entries, blocked } = useLibrarySnapshot(access.library);
  if (blocked || entries.length === 0) return null;
  return (
    <div className="lb-recent" role="group" aria-label="最近の比較">
      <span className="lb-recent-label">最近</span>
      {entries.slice(0, RECENT_CHIPS).map((entry) => (
        <button key={entry.id} type="button" className="lb-chip" title={chipTitle(entry)} onClick={() => access.reopen(entry, tabId)}>
          {pairText(entry)}
        </button>
      ))}
      <button type="button" className="ws-link-button" onClick={access.openScreen}>
        すべての履歴
      </button>
    </div>
  );
}

export function useHasRecent(): boolean {
  const access = useLibraryAccess();
  const snapshot = useSyncExternalStore(access?.library.subscribe ?? noSubscribe, access?.library.getSnapshot ?? noSnapshot);
  return snapshot.entries.length > 0;
}
const EMPTY: LibrarySnapshot = { entries: [], blocked: false };
const noSubscribe = () => () => {};
const noSnapshot = () => EMPTY;

/** A reopened comparison waiting for its files: which are still missing, and the pickers. */
export function RecoveryBanner({ store, tabId, workspace }: { store: WorkspaceStore; tabId: string; workspace: WorkspaceRecord }) {
  const recovery = workspace.pendingRecovery;
  if (!recovery) return null;
  const pick = (side: Side) => {
    const handle = pickerFor(store, tabId, side);
    if (recovery[side].expected.picker === 'native' && store.desktop) handle?.openNativePicker();
    else handle?.openFilePicker();
  };
  const sideLine = (side: Side, label: string) => (
    <li key={side}>
      {label}: {recovery[side].expected.name || '無題'}
      {recovery[side].recovered ? (
        <span className="lb-done"> ・選択済み</span>
      ) : (
        <button type="button" className="ws-button ws-button-small" onClick={() => pick(side)}>
          {label}を選ぶ
        </button>
      )}
    </li>
  );
  return (
    <div className="lb-banner" role="status">
      <p className="lb-banner-title">履歴の比較を開いています。記録したファイルを左右それぞれ選び直してください。</p>
      <ul className="lb-banner-sides">
        {sideLine('left', '変更前')}
        {sideLine('right', '変更後')}
      </ul>
      <button type="button" className="ws-button ws-button-quiet ws-button-small" onClick={() => store.clearComparison(tabId)}>
        やめる
      </button>
    </div>
  );
}

function formatTime(ms: number): string {
  return new Date(ms).toLocaleString('ja-JP', { year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit' });
}

function countsText(entry: LibraryEntry): string | null {
  const c = entry.counts;
  return c ? `+${c.added.toLocaleString('ja-JP')} −${c.removed.toLocaleString('ja-JP')} ~${c.modified.toLocaleString('ja-JP')}` : null;
}

function LibraryScreen({ open, onOpenChange, access, activeTabId }: { open: boolean; onOpenChange: (open: boolean) => void; access: LibraryAccess; activeTabId: () => string }) {
  const { entries, blocked } = useLibrarySnapshot(access.library);
  const saved = entries.filter((e) => e.saved);
  const recent = entries.filter((e) => !e.saved);
  const list = (title: string, items: LibraryEntry[]) => (
    <section className="lb-section" aria-label={title}>
      <h3 className="lb-section-title">{title}</h3>
      {items.length === 0 ? <p className="ws-muted">ありません</p> : <ul className="lb-list">{items.map((entry) => <EntryRow key={entry.id} entry={entry} access={access} activeTabId={activeTabId} />)}</ul>}
    </section>
  );
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="st-overlay" />
        <Dialog.Content className="st-dialog lb-dialog" aria-describedby={undefined}>
          <Dialog.Title className="st-title">比較の履歴</Dialog.Title>
          {blocked ? (
            <p className="ws-muted">保存されている履歴を読み込めないため、この画面では使えません。</p>
          ) : (
            <>
              {list('保存した比較', saved)}
              {list('最近の比較', recent)}
            </>
          )}
          <div className="st-actions">
            <Dialog.Close asChild>
              <button type="button" className="ws-button">
                閉じる
              </button>
            </Dialog.Close>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function EntryRow({ entry, access, activeTabId }: { entry: LibraryEntry; access: LibraryAccess; activeTabId: () => string }) {
  const [editing, setEditing] = useState<string | null>(null);
  const label = entryLabel(entry);
  const counts = countsText(entry);
  return (
    <li className="lb-entry" data-entry={entry.id}>
      <div className="lb-entry-main">
        {editing === null ? (
          <span className="lb-entry-label">{label}</span>
        ) : (
          <input
            className="dv-search lb-rename"
            aria-label="比較の名前"
            value={editing}
            autoFocus
            onChange={(e) => setEditing(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                access.library.rename(entry.id, editing);
                setEditing(null);
              } else if (e.key === 'Escape') {
                e.stopPropagation();
                setEditing(null);
              }
            }}
          />
        )}
        <span className="ws-muted lb-entry-detail">
          {entry.title ? `${entry.left.name || '無題'} ↔ ${entry.right.name || '無題'} · ` : ''}
          {formatTime(entry.recordedAt)}
          {counts ? ` · ${counts}` : ''}
          {needsFiles(entry) ? ' · ファイルを選び直して開きます' : ''}
        </span>
      </div>
      <div className="lb-entry-actions">
        <button type="button" className="ws-button ws-button-small" aria-label={`「${label}」を開く`} onClick={() => access.reopen(entry, activeTabId())}>
          開く
        </button>
        {editing === null ? (
          <button type="button" className="ws-button ws-button-small" aria-label={`「${label}」の名前を変更`} onClick={() => setEditing(entry.title ?? label)}>
            名前を変更
          </button>
        ) : (
          <button
            type="button"
            className="ws-button ws-button-small"
            onClick={() => {
              access.library.rename(entry.id, editing);
              setEditing(null);
            }}
          >
            決定
          </button>
        )}
        <button type="button" className="ws-button ws-button-small" aria-pressed={entry.saved} aria-label={`「${label}」を保存`} onClick={() => access.library.setSaved(entry.id, !entry.saved)}>
          {entry.saved ? '保存済み' : '保存'}
        </button>
        <button type="button" className="ws-button ws-button-small ws-button-quiet" aria-label={`「${label}」を削除`} onClick={() => access.library.delete(entry.id)}>
          削除
        </button>
      </div>
    </li>
  );
}
