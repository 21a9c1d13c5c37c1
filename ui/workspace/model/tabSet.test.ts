import { describe, expect, it } from 'vitest';
import { labelOfTab, tabLabel, windowTitle } from './tabLabel';
import {
  activateTab,
  addTab,
  addTabOrThrow,
  assertTabSet,
  closeTab,
  createTabIdGenerator,
  createTabSet,
  MAX_TABS,
  openWorkspace,
  SessionTabsModelError,
  setFieldForTab,
  updateTab,
  type TabSet,
} from './tabSet';
import { freshWorkspace, type WorkspaceRecord } from './workspaceRecord';

function counterIds(): () => string {
  let n = 0;
  return () => `comparison-${++n}`;
}

function setWith(count: number, gen = counterIds()): TabSet {
  let set = createTabSet(freshWorkspace(), gen);
  for (let i = 1; i < count; i += 1) set = addTab(set, undefined, gen).set;
  return set;
}

function filled(name: string): WorkspaceRecord {
  return { ...freshWorkspace(), leftFile: { content: 'x', filename: name } };
}

function expectModelError(run: () => unknown, code: string, message: string) {
  try {
    run();
  } catch (error) {
    expect(error).toBeInstanceOf(SessionTabsModelError);
    expect((error as SessionTabsModelError).code).toBe(code);
    expect((error as Error).message).toBe(message);
    return;
  }
  throw new Error('no error raised');
}

describe('tab set invariants', () => {
  const tab = (id: unknown) => ({ id: id as string, workspace: freshWorkspace() });
  const cases: Array<[string, TabSet, string, string]> = [
    ['no tabs', { tabs: [], activeTabId: 'a', usedTabIds: [] }, 'invalid-state', '比較タブ数は1〜8件である必要があります'],
    [
      'nine tabs',
      { tabs: Array.from({ length: 9 }, (_, i) => tab(`t${i}`)), activeTabId: 't0', usedTabIds: Array.from({ length: 9 }, (_, i) => `t${i}`) },
      'invalid-state',
      '比較タブ数は1〜8件である必要があります',
    ],
    ['blank id', { tabs: [tab('  ')], activeTabId: '  ', usedTabIds: ['  '] }, 'invalid-id', '比較タブIDは1〜512文字の空白以外の文字列である必要があります'],
    ['id of 513 characters', { tabs: [tab('x'.repeat(513))], activeTabId: 'x'.repeat(513), usedTabIds: ['x'.repeat(513)] }, 'invalid-id', '比較タブIDは1〜512文字の空白以外の文字列である必要があります'],
    ['id that is not a string', { tabs: [tab(7)], activeTabId: '7', usedTabIds: ['7'] }, 'invalid-id', '比較タブIDは1〜512文字の空白以外の文字列である必要があります'],
    ['two open tabs share an id', { tabs: [tab('a'), tab('a')], activeTabId: 'a', usedTabIds: ['a'] }, 'invalid-state', '比較タブIDが重複しています'],
    ['active id names no tab', { tabs: [tab('a')], activeTabId: 'b', usedTabIds: ['a', 'b'] }, 'invalid-state', 'activeTabIdに対応する比較タブがありません'],
    ['used ids repeat', { tabs: [tab('a')], activeTabId: 'a', usedTabIds: ['a', 'a'] }, 'invalid-state', '使用済み比較タブIDが重複しています'],
    ['open id not recorded as used', { tabs: [tab('a'), tab('b')], activeTabId: 'a', usedTabIds: ['a'] }, 'invalid-state', '開いている比較タブIDが使用済みIDに記録されていません'],
  ];
  it.each(cases)('%s', (_reason, set, code, message) => {
    expectModelError(() => assertTabSet(set), code, message);
  });

  it('an id of exactly 512 characters is accepted', () => {
    const id = 'x'.repeat(512);
    expect(() => assertTabSet({ tabs: [tab(id)], activeTabId: id, usedTabIds: [id] })).not.toThrow();
  });

  it('a generated id that was used before is refused as a duplicate', () => {
    const set = createTabSet(freshWorkspace(), () => 'same');
    expectModelError(() => addTab(set, undefined, () => 'same'), 'duplicate-id', '比較タブIDは再利用できません: same');
  });

  it('adding to a full set is max-tabs for callers that did not check', () => {
    expectModelError(() => addTabOrThrow(setWith(MAX_TABS)), 'max-tabs', '比較タブは最大 8 件までです');
  });
});

describe('tab id generator', () => {
  it('uses the platform UUID, else the time and a counter in base 36', () => {
    expect(createTabIdGenerator()()).toMatch(/^comparison-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    const fallback = createTabIdGenerator({ randomUUID: null, now: () => 36 ** 3 });
    expect([fallback(), fallback()]).toEqual(['comparison-1000-1', 'comparison-1000-2']);
  });

  it('gives up after 32 attempts at a fresh id', () => {
    let calls = 0;
    const gen = createTabIdGenerator({ randomUUID: () => (calls++, 'fixed') });
    expect(gen()).toBe('comparison-fixed');
    expect(() => gen()).toThrow('一意な比較タブIDを生成できませんでした');
    expect(calls).toBe(1 + 32);
  });
});

describe('tab set operations', () => {
  it('addTab appends, activates and records the id; a full set returns no id and stays', () => {
    const gen = counterIds();
    const one = createTabSet(freshWorkspace(), gen);
    const { set, tabId } = addTab(one, filled('a.txt'), gen);
    expect(tabId).toBe('comparison-2');
    expect(set.activeTabId).toBe(tabId);
    expect(set.usedTabIds).toEqual(['comparison-1', 'comparison-2']);
    const full = setWith(MAX_TABS);
    expect(addTab(full)).toEqual({ set: full, tabId: null });
  });

  it('activateTab ignores unknown and already active ids by returning the same value', () => {
    const set = setWith(2);
    expect(activateTab(set, 'nope')).toBe(set);
    expect(activateTab(set, set.activeTabId)).toBe(set);
    expect(activateTab(set, 'comparison-1').activeTabId).toBe('comparison-1');
  });

  const closing: Array<[string, number, string, string, string]> = [
    // [reason, tabs, active before, closed, active after]
    ['closing the active middle tab activates its right neighbour', 3, 'comparison-2', 'comparison-2', 'comparison-3'],
    ['closing the active rightmost tab activates its left neighbour', 3, 'comparison-3', 'comparison-3', 'comparison-2'],
    ['closing an inactive tab leaves the active one', 3, 'comparison-1', 'comparison-3', 'comparison-1'],
  ];
  it.each(closing)('%s', (_reason, count, activeBefore, closed, activeAfter) => {
    const set = activateTab(setWith(count), activeBefore);
    const next = closeTab(set, closed);
    expect(next.activeTabId).toBe(activeAfter);
    expect(next.tabs.map((t) => t.id)).not.toContain(closed);
    expect(next.usedTabIds).toEqual(set.usedTabIds);
  });

  it('closing the only tab gives one fresh tab with a never-used id, labelled by its position in the used ids', () => {
    const gen = counterIds();
    let set = setWith(3, gen);
    set = closeTab(closeTab(set, 'comparison-2', gen), 'comparison-3', gen);
    set = updateTab(set, 'comparison-1', () => filled('a.txt')).set;
    const next = closeTab(set, 'comparison-1', gen);
    expect(next.tabs).toHaveLength(1);
    expect(next.activeTabId).toBe('comparison-4');
    expect(set.usedTabIds).not.toContain(next.activeTabId);
    expect(next.tabs[0].workspace).toEqual(freshWorkspace());
    expect(labelOfTab(next, next.activeTabId)).toBe('新しい比較 4');
  });

  it('closing an unknown id changes nothing', () => {
    const set = setWith(2);
    expect(closeTab(set, 'nope')).toBe(set);
  });

  it('updates keep the identity of nested records they did not replace, and report unknown ids', () => {
    const set = setWith(1);
    const id = set.activeTabId;
    const before = set.tabs[0].workspace;
    const { set: next, changed } = setFieldForTab(set, id, 'unifiedView', (old) => !old);
    expect(changed).toBe(true);
    expect(next.tabs[0].workspace.unifiedView).toBe(true);
    expect(next.tabs[0].workspace.leftFile).toBe(before.leftFile);
    expect(next.tabs[0].workspace.pdfSources).toBe(before.pdfSources);
    expect(updateTab(set, 'nope', (w) => w).changed).toBe(false);
  });

  it('a workspace taken into the set is deep-copied', () => {
    const given = filled('a.txt');
    const { set, tabId } = addTab(setWith(1), given);
    const stored = set.tabs.find((t) => t.id === tabId)!.workspace;
    expect(stored).toEqual(given);
    expect(stored.leftFile).not.toBe(given.leftFile);
  });

  it('openWorkspace replaces a blank preferred tab, adds otherwise, and reports a full set', () => {
    const gen = counterIds();
    const set = setWith(2, gen);
    const replaced = openWorkspace(set, filled('a.txt'), 'comparison-1', gen);
    expect(replaced).toMatchObject({ status: 'replaced', tabId: 'comparison-1' });
    expect(replaced.set.activeTabId).toBe('comparison-1');
    const added = openWorkspace(replaced.set, filled('b.txt'), 'comparison-1', gen);
    expect(added).toMatchObject({ status: 'added', tabId: 'comparison-3' });
    expect(openWorkspace(setWith(MAX_TABS), filled('c.txt'), null).status).toBe('full');
  });
});

describe('tab labels', () => {
  const ws = (left: string, right: string, patch: Partial<WorkspaceRecord> = {}): WorkspaceRecord => ({
    ...freshWorkspace(),
    leftFile: { content: '', filename: left },
    rightFile: { content: '', filename: right },
    ...patch,
  });
  const expected = { name: 'expected.txt', sizeBytes: 1, modifiedAt: null, picker: 'web' as const };
  const cases: Array<[string, WorkspaceRecord, string]> = [
    ['both empty', ws('', ''), '新しい比較 2'],
    ['left only', ws('a.txt', ''), 'a.txt'],
    ['right only', ws('', 'b.txt'), 'b.txt'],
    ['both equal', ws('a.txt', 'a.txt'), 'a.txt'],
    ['both set', ws('a.txt', 'b.txt'), 'a.txt ↔ b.txt'],
    ['names are trimmed', ws('  a.txt ', ''), 'a.txt'],
    ['folder screen', ws('a.txt', 'b.txt', { mainTab: 'folder' }), 'フォルダ比較'],
    ['git screen', ws('', '', { mainTab: 'git' }), 'Git の変更'],
    [
      'a pending recovery names the left side',
      ws('', '', { pendingRecovery: { recentComparisonId: 'r', left: { expected, recovered: false }, right: { expected, recovered: false } } }),
      'expected.txt',
    ],
  ];
  it.each(cases)('%s', (_reason, workspace, label) => {
    expect(tabLabel(workspace, 2)).toBe(label);
    // The window names the same comparison; a tab without names leaves the product's name alone.
    expect(windowTitle(workspace, 2)).toBe(label === '新しい比較 2' ? 'velmaris' : `${label} — velmaris`);
  });
});
