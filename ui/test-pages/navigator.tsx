// Test page of the workspace's navigator: ?items=N (default 100,000) files in folders of 18, as a
// folder comparison publishes them, drawn by the panel; ?plain=1 draws the same files as one plain
// list of elements instead, the way a list without virtualisation would. The page records when
// it first drew (window.__drawnMs) and which item the panel sent it to (window.__wentTo).
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { NavigatorPanel } from '../workspace/navigator/NavigatorPanel';
import type { NavigatorItem, ViewerNavigator } from '../workspace/viewers';
import '../app/styles.css';

const params = new URLSearchParams(window.location.search);
const count = Number(params.get('items') ?? 100_000);
const FILES_A_FOLDER = 18;

function folderTree(files: number): NavigatorItem[] {
  const roots: NavigatorItem[] = [];
  for (let f = 0, n = 0; n < files; f++) {
    const children: NavigatorItem[] = [];
    for (let i = 0; i < FILES_A_FOLDER && n < files; i++, n++) {
      const name = `dir${f}/file${i}.txt`;
      children.push({ id: `file:${name}`, label: name, kind: 'file', status: n % 100 === 0 ? 'modified' : 'same', navigable: true });
    }
    roots.push({ id: `group:dir${f}`, label: `dir${f}`, kind: 'folder', status: 'same', navigable: false, children });
  }
  return roots;
}

const started = performance.now();
const items = folderTree(count);
const w = window as unknown as { __drawnMs?: number; __wentTo?: string };

function Page() {
  const [activeId, setActiveId] = useState<string | null>(null);
  const [open, setOpen] = useState(true);
  const navigator: ViewerNavigator = {
    unit: 'ファイル',
    items,
    activeId,
    revision: String(count),
    goTo: (id) => {
      w.__wentTo = id;
      setActiveId(id);
    },
  };
  return (
    <div style={{ display: 'flex', height: '100vh' }}>
      <NavigatorPanel navigator={navigator} summary={null} open={open} onOpenChange={setOpen} active />
    </div>
  );
}

function PlainList() {
  const rows: string[] = [];
  for (const folder of items) {
    rows.push(folder.label);
    for (const file of folder.children ?? []) rows.push(file.label);
  }
  return (
    <div style={{ height: '100vh', overflow: 'auto' }} role="list">
      {rows.map((label, i) => (
        <div key={i} role="listitem" style={{ height: 24 }}>
          {label}
        </div>
      ))}
    </div>
  );
}

createRoot(document.getElementById('root')!).render(params.get('plain') ? <PlainList /> : <Page />);
requestAnimationFrame(() => setTimeout(() => (w.__drawnMs = performance.now() - started), 0));
