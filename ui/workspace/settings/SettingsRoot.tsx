// The settings around the whole interface: applied to the document and to the
// diff rows, and edited in one dialog that any part of the page can open.
import * as Dialog from '@radix-ui/react-dialog';
import { createContext, useContext, useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';
import { DiffDisplayContext } from '../diff-view';
import { browserStorage } from '../session/autosave';
import type { Notifier } from '../toast/notifier';
import { FONT_SIZES, TAB_WIDTHS, THEME_LABELS, THEMES, type Settings } from './settings';
import { applySettingsToDocument, SettingsStore, type SettingsSnapshot } from './settingsStore';
import './settings.css';

export function createSettingsStore(notifier: Notifier): SettingsStore {
  const query = typeof window !== 'undefined' && typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-color-scheme: dark)') : null;
  return new SettingsStore(browserStorage(), notifier, query);
}

export function useSettings(store: SettingsStore): SettingsSnapshot {
  return useSyncExternalStore(store.subscribe, store.getSnapshot);
}

const OpenSettingsContext = createContext<(() => void) | null>(null);

/** Opens the settings dialog, or null outside a settings root. */
export function useOpenSettings(): (() => void) | null {
  return useContext(OpenSettingsContext);
}

export function SettingsRoot({ store, children }: { store: SettingsStore; children: ReactNode }) {
  const snapshot = useSettings(store);
  const [open, setOpen] = useState(false);
  useEffect(() => applySettingsToDocument(document.documentElement, snapshot), [snapshot]);
  // Another window changed the settings.
  useEffect(() => {
    const onStorage = () => store.refreshFromStorage();
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, [store]);
  return (
    <OpenSettingsContext.Provider value={() => setOpen(true)}>
      <DiffDisplayContext.Provider value={{ tabSize: snapshot.settings.tabWidth, wrapLines: snapshot.settings.wrapLines }}>
        {children}
        <SettingsDialog open={open} onOpenChange={setOpen} settings={snapshot.settings} onChange={(patch) => store.update(patch)} />
      </DiffDisplayContext.Provider>
    </OpenSettingsContext.Provider>
  );
}

function SettingsDialog({
  open,
  onOpenChange,
  settings,
  onChange,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  settings: Settings;
  onChange: (patch: Partial<Settings>) => void;
}) {
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="st-overlay" />
        <Dialog.Content className="st-dialog" aria-describedby={undefined}>
          <Dialog.Title className="st-title">表示設定</Dialog.Title>
          <fieldset className="st-field">
            <legend>テーマ</legend>
            {THEMES.map((theme) => (
              <label key={theme} className="st-choice">
                <input type="radio" name="st-theme" checked={settings.theme === theme} onChange={() => onChange({ theme })} />
                {THEME_LABELS[theme]}
              </label>
            ))}
          </fieldset>
          <label className="st-field st-row">
            文字サイズ
            <select className="st-select" value={settings.fontSize} onChange={(e) => onChange({ fontSize: Number(e.target.value) })}>
              {FONT_SIZES.map((size) => (
                <option key={size} value={size}>
                  {size} px
                </option>
              ))}
            </select>
          </label>
          <label className="st-field st-row">
            タブ幅
            <select className="st-select" value={settings.tabWidth} onChange={(e) => onChange({ tabWidth: Number(e.target.value) })}>
              {TAB_WIDTHS.map((width) => (
                <option key={width} value={width}>
                  {width} 文字
                </option>
              ))}
            </select>
          </label>
          <label className="st-field st-choice" title="大容量テキストの比較は折り返さず、横にスクロールします">
            <input type="checkbox" checked={settings.wrapLines} onChange={(e) => onChange({ wrapLines: e.currentTarget.checked })} />
            長い行を折り返す
          </label>
          <fieldset className="st-field">
            <legend>新しい比較のレイアウト</legend>
            <label className="st-choice">
              <input type="radio" name="st-layout" checked={settings.defaultLayout === 'split'} onChange={() => onChange({ defaultLayout: 'split' })} />
              分割（左右に並べる）
            </label>
            <label className="st-choice">
              <input type="radio" name="st-layout" checked={settings.defaultLayout === 'unified'} onChange={() => onChange({ defaultLayout: 'unified' })} />
              統合（1 列にまとめる）
            </label>
          </fieldset>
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
