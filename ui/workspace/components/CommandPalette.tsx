// Mod+K: every workspace action by name.
import * as Dialog from '@radix-ui/react-dialog';
import { useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { getActiveTab } from '../model/tabSet';
import type { WorkspaceRecord } from '../model/workspaceRecord';
import type { Profile } from '../../diff_engine';
import { canStartComparison, usesBrowserTextDiff } from '../intake/viewSelection';
import { currentChoiceId, patchForChoice, profileChoices } from '../profiles/profileChoices';
import { openProfileEditor, pageProfileStore } from '../profiles/useProfiles';
import { pickerFor, type WorkspaceStore } from '../store/workspaceStore';
import { useLibraryAccess } from '../library/LibraryRoot';
import { pageNavigatorPanel } from '../navigator/navigatorPanelState';
import { useOpenSettings } from '../settings/SettingsRoot';
import { useWorkspace } from './hooks';
import { backButtonLabel } from './ResultsView';

export interface PaletteCommand {
  id: string;
  label: string;
  enabled: boolean;
  run: () => void;
}

/** One command per profile the tab could switch to, read from the store each time the palette opens. */
function profileCommands(store: WorkspaceStore, tabId: string, workspace: WorkspaceRecord): PaletteCommand[] {
  if (!usesBrowserTextDiff(workspace)) return [];
  const listed = pageProfileStore()?.list();
  const current = currentChoiceId({ appliedProfile: workspace.appliedProfile as Profile | null, ignoreWhitespace: workspace.ignoreWhitespace });
  return profileChoices(listed?.ok ? listed.value : [])
    .filter((choice) => choice.id !== current)
    .map((choice) => ({
      id: `profile:${choice.id}`,
      label: `プロファイル: ${choice.label}`,
      enabled: true,
      run: () => store.applyProfile(tabId, patchForChoice(choice)),
    }));
}

export function workspaceCommands(store: WorkspaceStore, tabId: string, workspace: WorkspaceRecord): PaletteCommand[] {
  const results = workspace.inputStage === 'results';
  return [
    { id: 'compare', label: '比較する', enabled: canStartComparison(workspace) && !results, run: () => store.startComparison(tabId) },
    { id: 'back', label: backButtonLabel(workspace), enabled: results, run: () => store.backToInputs(tabId) },
    { id: 'swap', label: '変更前と変更後を入れ替え', enabled: true, run: () => store.swapFiles(tabId) },
    { id: 'open-left', label: '変更前のファイルを開く', enabled: true, run: () => pickerFor(store, tabId, 'left')?.openFilePicker() },
    { id: 'open-right', label: '変更後のファイルを開く', enabled: true, run: () => pickerFor(store, tabId, 'right')?.openFilePicker() },
    ...(store.desktop
      ? [
          { id: 'native-left', label: '変更前を大容量テキスト（Korvan）で開く', enabled: true, run: () => void store.pickNative('left', tabId) },
          { id: 'native-right', label: '変更後を大容量テキスト（Korvan）で開く', enabled: true, run: () => void store.pickNative('right', tabId) },
        ]
      : []),
    {
      id: 'base',
      label: '共通祖先を選ぶ',
      enabled: true,
      run: () => document.getElementById('ws-base-file-input')?.click(),
    },
    { id: 'base-clear', label: '共通祖先をクリア', enabled: workspace.baseFile.filename !== '', run: () => store.clearBaseFile(tabId) },
    { id: 'sample', label: 'サンプルで試す', enabled: true, run: () => store.loadSample(tabId) },
    { id: 'undo', label: '元に戻す', enabled: workspace.inputUndo !== null, run: () => store.undoInput(tabId) },
    { id: 'clear-left', label: '変更前をクリア', enabled: true, run: () => store.clearSide('left', tabId) },
    { id: 'clear-right', label: '変更後をクリア', enabled: true, run: () => store.clearSide('right', tabId) },
    { id: 'clear', label: '比較をクリア', enabled: true, run: () => store.clearComparison(tabId) },
    {
      id: 'layout',
      label: workspace.unifiedView ? '左右に並べて表示' : '統合表示に切り替え',
      enabled: true,
      run: () => store.updateOptions(tabId, { unifiedView: !workspace.unifiedView }),
    },
    {
      id: 'whitespace',
      label: workspace.ignoreWhitespace ? '空白の違いを比較する' : '空白の違いを無視する',
      enabled: true,
      run: () => store.updateOptions(tabId, { ignoreWhitespace: !workspace.ignoreWhitespace }),
    },
    {
      id: 'structured',
      label: workspace.structuredDiff ? 'JSON / YAML のキー順を比較する' : 'JSON / YAML のキー順を無視する',
      enabled: !workspace.leftFile.nativeSource && !workspace.rightFile.nativeSource,
      run: () => store.updateOptions(tabId, { structuredDiff: !workspace.structuredDiff }),
    },
    {
      id: 'navigator',
      label: pageNavigatorPanel().getSnapshot() ? 'ナビゲーターを隠す' : 'ナビゲーターを表示',
      enabled: results && store.runtimeOf(tabId).getSnapshot().navigator !== null,
      run: () => pageNavigatorPanel().toggle(),
    },
    ...profileCommands(store, tabId, workspace),
    { id: 'profile-editor', label: 'プロファイルの管理', enabled: true, run: openProfileEditor },
    { id: 'new-tab', label: '新しい比較を開く', enabled: store.canAddTab(), run: () => void store.addTab() },
    { id: 'close-tab', label: 'この比較を閉じる', enabled: true, run: () => store.closeTab(tabId) },
  ];
}

export function CommandPalette({ store }: { store: WorkspaceStore }) {
  const { tabSet, paletteOpen } = useWorkspace(store);
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(0);
  const active = getActiveTab(tabSet);
  // Opened by a shortcut, the dialog has no trigger to give the focus back to; it goes back where it was.
  const returnTo = useRef<HTMLElement | null>(null);
  // The settings and the library live around the workspace; their screens open from here too.
  const openSettings = useOpenSettings();
  const library = useLibraryAccess();
  const commands = useMemo(() => {
    const around: PaletteCommand[] = [
      ...(openSettings ? [{ id: 'settings', label: '表示設定を開く', enabled: true, run: openSettings }] : []),
      ...(library ? [{ id: 'library', label: '比較の履歴を開く', enabled: true, run: library.openScreen }] : []),
    ];
    return [...workspaceCommands(store, active.id, active.workspace), ...around].filter((c) => c.enabled && c.label.includes(query.trim()));
  }, [store, active, query, openSettings, library]);
  const close = () => {
    store.setPaletteOpen(false);
    setQuery('');
    setSelected(0);
  };
  const run = (command: PaletteCommand | undefined) => {
    if (!command) return;
    close();
    // After the dialog has returned focus, so that a picker or a focus move of the command wins.
    setTimeout(command.run, 0);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      setSelected((i) => Math.min(i + 1, commands.length - 1));
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      setSelected((i) => Math.max(i - 1, 0));
    } else if (event.key === 'Enter' && !event.nativeEvent.isComposing) {
      event.preventDefault();
      run(commands[selected]);
    }
  };
  return (
    <Dialog.Root open={paletteOpen} onOpenChange={(open) => (open ? store.setPaletteOpen(true) : close())}>
      <Dialog.Portal>
        <Dialog.Overlay className="ws-palette-overlay" />
        <Dialog.Content
          className="ws-palette"
          aria-describedby={undefined}
          onKeyDown={onKeyDown}
          onOpenAutoFocus={() => {
            returnTo.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
          }}
          onCloseAutoFocus={(event) => {
            const target = returnTo.current;
            returnTo.current = null;
            if (!target?.isConnected) return;
            event.preventDefault();
            target.focus({ preventScroll: true });
          }}
        >
          <Dialog.Title className="ws-visually-hidden">すべての操作</Dialog.Title>
          <input
            className="ws-palette-input"
            aria-label="操作を検索"
            placeholder="操作を検索"
            value={query}
            onChange={(event) => {
              setQuery(event.currentTarget.value);
              setSelected(0);
            }}
          />
          <ul className="ws-palette-list" role="listbox" aria-label="すべての操作">
            {commands.map((command, index) => (
              <li
                key={command.id}
                role="option"
                aria-selected={index === selected}
                className="ws-palette-item"
                onMouseEnter={() => setSelected(index)}
                onClick={() => run(command)}
              >
                {command.label}
              </li>
            ))}
            {commands.length === 0 ? <li className="ws-muted">該当する操作はありません</li> : null}
          </ul>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
