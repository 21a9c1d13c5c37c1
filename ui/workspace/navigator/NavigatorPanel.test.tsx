// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NavigatorItem, ViewerNavigator, ViewerSummary } from '../viewers';
import { NavigatorPanel } from './NavigatorPanel';
import { NavigatorPanelState, NAVIGATOR_STORAGE_KEY } from './navigatorPanelState';

afterEach(cleanup);

const item = (id: string, label: string, extra: Partial<NavigatorItem> = {}): NavigatorItem => ({
  id,
  label,
  kind: 'file',
  status: 'modified',
  navigable: true,
  ...extra,
});

const TREE: NavigatorItem[] = [
  item('group:src', 'src', { kind: 'folder', status: 'same', navigable: false, children: [item('file:src/a.c', 'src/a.c'), item('file:src/b.c', 'src/b.c', { status: 'added' })] }),
  item('file:readme.md', 'readme.md', { status: 'same' }),
  item('skipped:left:logo.png', 'logo.png', { status: 'same', navigable: false, availability: 'unchecked', detail: '左 · バイナリ' }),
];

/** A viewer stand-in: it keeps the active item and publishes a new record whenever it moves. */
function Host({ items, summary, note, initialActive = null }: { items: NavigatorItem[]; summary?: ViewerSummary; note?: string; initialActive?: string | null }) {
  const [activeId, setActiveId] = useState<string | null>(initialActive);
  const [open, setOpen] = useState(true);
  const navigator: ViewerNavigator = { unit: 'ファイル', items, activeId, revision: 'r1', note, goTo: (id) => setActiveId(id) };
  return <NavigatorPanel navigator={navigator} summary={summary ?? null} open={open} onOpenChange={setOpen} active />;
}

const rowTexts = () => screen.queryAllByRole('treeitem').map((r) => r.querySelector('.nav-label')!.textContent);
const activeRow = () => screen.queryAllByRole('treeitem').find((r) => r.getAttribute('aria-selected') === 'true')?.getAttribute('data-id') ?? null;

describe('the navigator panel', () => {
  it('draws the tree, the unit, the summary and the note, and sends the viewer to a clicked item', () => {
    render(<Host items={TREE} summary={{ added: 1, removed: 0, modified: 1, unit: 'ファイル' }} note="1 件は比較していません。" />);
    expect(screen.getByRole('heading').textContent).toBe('ナビゲーターファイル');
    expect(screen.getByTestId('navigator-summary').textContent).toBe('変更 1 · 追加 1 · 削除 0（ファイル）');
    expect(screen.getByRole('note').textContent).toBe('1 件は比較していません。');
    expect(rowTexts()).toEqual(['src', 'a.c', 'b.c', 'readme.md', 'logo.png']);
    fireEvent.click(screen.getByText('b.c'));
    expect(activeRow()).toBe('file:src/b.c');
    expect(screen.getByTestId('navigator-change-position').textContent).toBe('2 / 2（ファイル）');
  });

  it('leaves an item that cannot be opened inert, and a folder row opens and closes its folder', () => {
    render(<Host items={TREE} initialActive="file:src/a.c" />);
    const skipped = screen.getAllByRole('treeitem').find((r) => r.getAttribute('data-id') === 'skipped:left:logo.png')!;
    expect(skipped.getAttribute('aria-disabled')).toBe('true');
    expect(skipped.getAttribute('title')).toBe('logo.png · 同一 · 未確認 · 左 · バイナリ');
    fireEvent.click(skipped);
    expect(activeRow()).toBe('file:src/a.c');
    fireEvent.click(screen.getByText('src'));
    expect(rowTexts()).toEqual(['src', 'readme.md', 'logo.png']);
    expect(activeRow()).toBeNull();
  });

  it('is worked from the keyboard: arrows move, Right and Left open and close, Enter goes, F7 steps', () => {
    render(<Host items={TREE} initialActive="file:src/a.c" />);
    const tree = screen.getByRole('tree');
    act(() => tree.focus());
    const key = (k: string, init: object = {}) => fireEvent.keyDown(tree, { key: k, ...init });
    key('ArrowDown');
    key('Enter');
    expect(activeRow()).toBe('file:src/b.c');
    key('ArrowUp');
    key('ArrowUp');
    key('ArrowLeft');
    expect(rowTexts()).toEqual(['src', 'readme.md', 'logo.png']);
    key('ArrowRight');
    expect(rowTexts()).toEqual(['src', 'a.c', 'b.c', 'readme.md', 'logo.png']);
    key('F7', { shiftKey: true });
    expect(activeRow()).toBe('file:src/a.c');
    // The viewer's own F7 on the window is not reached while the tree answers it.
    const onWindow = vi.fn();
    window.addEventListener('keydown', onWindow);
    key('F7');
    window.removeEventListener('keydown', onWindow);
    expect(activeRow()).toBe('file:src/b.c');
    expect(onWindow).not.toHaveBeenCalled();
    expect(tree.getAttribute('aria-activedescendant')).toBe(screen.getAllByRole('treeitem')[2].id);
  });

  it('draws only the rows in view of 100,000 items and brings the active one into view', () => {
    const many = Array.from({ length: 100_000 }, (_, i) => item(`file:f${i}`, `f${i}.txt`, { status: i % 100 === 0 ? 'modified' : 'same' }));
    render(<Host items={many} initialActive="file:f73500" />);
    const drawn = screen.getAllByRole('treeitem');
    expect(drawn.length).toBeLessThan(100);
    expect(activeRow()).toBe('file:f73500');
    expect(screen.getByTestId('navigator-change-position').textContent).toBe('736 / 1,000（ファイル）');
    fireEvent.click(screen.getByRole('button', { name: '次の変更（ファイル）' }));
    expect(activeRow()).toBe('file:f73600');
  });

  it('collapses to a rail with a button, and Alt+N opens it again', () => {
    render(<Host items={TREE} />);
    fireEvent.click(screen.getByRole('button', { name: 'ナビゲーターを隠す' }));
    expect(screen.queryByRole('tree')).toBeNull();
    const rail = screen.getByRole('complementary', { name: 'ナビゲーター' });
    expect(within(rail).getByRole('button', { name: 'ナビゲーターを表示' })).toBeTruthy();
    fireEvent.keyDown(window, { key: 'n', code: 'KeyN', altKey: true });
    expect(screen.getByRole('tree')).toBe(document.activeElement);
  });

  it('steps from where it sent the viewer when the viewer publishes its move a task later', async () => {
    const flat = [item('file:1', '1'), item('file:2', '2'), item('file:3', '3')];
    let moveBack: (() => void) | null = null;
    function Lagging() {
      const [activeId, setActiveId] = useState<string | null>('file:1');
      moveBack = () => setActiveId('file:1');
      const navigator: ViewerNavigator = { unit: 'ファイル', items: flat, activeId, revision: 'r', goTo: (id) => void setTimeout(() => setActiveId(id), 0) };
      return <NavigatorPanel navigator={navigator} summary={null} open onOpenChange={() => {}} active />;
    }
    render(<Lagging />);
    fireEvent.click(screen.getByText('2'));
    fireEvent.keyDown(screen.getByRole('tree'), { key: 'F7' });
    await act(() => new Promise((done) => setTimeout(done, 10)));
    expect(activeRow()).toBe('file:3');
    // A move the viewer makes by itself is shown as it publishes it.
    act(() => moveBack!());
    expect(activeRow()).toBe('file:1');
  });

  it('shows only the note while the viewer still works its items out, then the tree in the same panel', async () => {
    const pending: ViewerNavigator = { unit: 'ファイル', items: [], activeId: null, revision: 'computing', note: '比較中… 3 / 10 ファイル', pending: true, goTo: () => {} };
    const { rerender } = render(<NavigatorPanel navigator={pending} summary={null} open onOpenChange={() => {}} active />);
    const panel = screen.getByRole('complementary', { name: 'ナビゲーター' });
    expect(within(panel).getByRole('status').textContent).toBe('比較中… 3 / 10 ファイル');
    expect(within(panel).queryByRole('group', { name: '変更の移動' })).toBeNull();
    expect(within(panel).queryByText('表示する項目はありません。')).toBeNull();
    await act(() => new Promise((done) => setTimeout(done, 100)));
    expect(panel.querySelectorAll('.nav-tree, .nav-row, [role="treeitem"]')).toHaveLength(0);
    rerender(<NavigatorPanel navigator={{ ...pending, items: TREE, revision: 'r1', note: undefined, pending: undefined }} summary={null} open onOpenChange={() => {}} active />);
    expect(screen.getByRole('complementary', { name: 'ナビゲーター' })).toBe(panel);
    expect(within(panel).queryByRole('status')).toBeNull();
    expect(rowTexts()).toEqual(['src', 'a.c', 'b.c', 'readme.md', 'logo.png']);
    expect(screen.getByTestId('navigator-change-position').textContent).toBe('– / 2（ファイル）');
  });

  it('draws nothing while the viewer publishes no navigator', () => {
    const { container } = render(<NavigatorPanel navigator={null} summary={null} open onOpenChange={() => {}} active />);
    expect(container.innerHTML).toBe('');
  });
});

describe('the panel state', () => {
  const memory = (initial: Record<string, string> = {}) => {
    const data = new Map(Object.entries(initial));
    return { getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v), removeItem: (k: string) => void data.delete(k), data };
  };

  it.each([
    ['nothing stored', {}, true],
    ['closed before', { [NAVIGATOR_STORAGE_KEY]: '{"open":false}' }, false],
    ['a damaged record', { [NAVIGATOR_STORAGE_KEY]: '{"open":"no"' }, true],
    ['a record of another shape', { [NAVIGATOR_STORAGE_KEY]: '{"open":false,"width":3}' }, true],
  ])('starts open unless the user closed it: %s', (_why, stored, open) => {
    expect(new NavigatorPanelState(memory(stored)).getSnapshot()).toBe(open);
  });

  it('remembers a change and tells its listeners', () => {
    const storage = memory();
    const state = new NavigatorPanelState(storage);
    const listener = vi.fn();
    state.subscribe(listener);
    state.toggle();
    expect([state.getSnapshot(), storage.data.get(NAVIGATOR_STORAGE_KEY), listener.mock.calls.length]).toEqual([false, '{"open":false}', 1]);
    expect(new NavigatorPanelState(storage).getSnapshot()).toBe(false);
  });

  it('keeps working when the storage refuses writes', () => {
    const state = new NavigatorPanelState({ getItem: () => null, setItem: () => { throw new Error('quota'); }, removeItem: () => {} });
    state.setOpen(false);
    expect(state.getSnapshot()).toBe(false);
  });
});
