// The tab bar: one tab per comparison, an add button and a live region for opening and closing.
import { useEffect, useRef, type KeyboardEvent } from 'react';
import { canAddTab, tabOrdinal } from '../model/tabSet';
import { tabLabel } from '../model/tabLabel';
import type { WorkspaceStore } from '../store/workspaceStore';
import { useWorkspace } from './hooks';

export function tabDomId(tabId: string): string {
  return `tab-${tabId}`;
}

export function panelDomId(tabId: string): string {
  return `panel-${tabId}`;
}

export function TabBar({ store }: { store: WorkspaceStore }) {
  const { tabSet, announcement, focus } = useWorkspace(store);
  const listRef = useRef<HTMLDivElement>(null);
  const full = !canAddTab(tabSet);

  useEffect(() => {
    if (focus?.target !== 'tab') return;
    const element = document.getElementById(tabDomId(focus.tabId));
    element?.focus();
  }, [focus]);

  const onKeyDown = (event: KeyboardEvent, index: number) => {
    const count = tabSet.tabs.length;
    let target: number | null = null;
    if (event.key === 'ArrowRight') target = (index + 1) % count;
    else if (event.key === 'ArrowLeft') target = (index - 1 + count) % count;
    else if (event.key === 'Home') target = 0;
    else if (event.key === 'End') target = count - 1;
    else if (event.key === 'Delete') {
      event.preventDefault();
      store.closeTab(tabSet.tabs[index].id);
      return;
    }
    if (target === null) return;
    event.preventDefault();
    store.activateTab(tabSet.tabs[target].id, { focus: true });
  };

  return (
    <div className="ws-tabbar">
      <div ref={listRef} role="tablist" aria-label="比較セッション" className="ws-tablist">
        {tabSet.tabs.map((tab, index) => {
          const label = tabLabel(tab.workspace, tabOrdinal(tabSet, tab.id));
          const selected = tab.id === tabSet.activeTabId;
          return (
            <div key={tab.id} className="ws-tab-wrap" data-active={selected ? 'true' : 'false'}>
              <button
                type="button"
                role="tab"
                id={tabDomId(tab.id)}
                className="ws-tab"
                aria-selected={selected}
                aria-controls={panelDomId(tab.id)}
                tabIndex={selected ? 0 : -1}
                title={label}
                onClick={() => store.activateTab(tab.id)}
                onKeyDown={(event) => onKeyDown(event, index)}
              >
                <span className="ws-tab-label">{label}</span>
              </button>
              <button
                type="button"
                className="ws-tab-close"
                tabIndex={-1}
                title={`「${label}」を閉じる`}
                aria-label={`「${label}」を閉じる`}
                onClick={() => store.closeTab(tab.id)}
              >
                ×
              </button>
            </div>
          );
        })}
      </div>
      <button
        type="button"
        className="ws-tab-add"
        aria-label="新しい比較を開く"
        title={full ? '開ける比較は最大 8 件です' : '新しい比較を開く'}
        disabled={full}
        onClick={() => store.addTab()}
      >
        +
      </button>
      <div className="ws-visually-hidden" aria-live="polite" aria-atomic="true" data-testid="tab-announcement">
        {announcement.text}
      </div>
    </div>
  );
}
