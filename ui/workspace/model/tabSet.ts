// The set of comparison tabs. Every operation returns a new value and checks the invariants.
import { copyWorkspace, freshWorkspace, isBlankWorkspace, type WorkspaceRecord } from './workspaceRecord';

export const MAX_TABS = 8;
export const MAX_TAB_ID_LENGTH = 512;
export const TAB_ID_ATTEMPTS = 32;

export const MAX_TABS_MESSAGE = '比較タブは最大 8 件までです';

export interface ComparisonTab {
  id: string;
  workspace: WorkspaceRecord;
}

export interface TabSet {
  tabs: readonly ComparisonTab[];
  activeTabId: string;
  usedTabIds: readonly string[];
}

export type SessionTabsModelErrorCode = 'max-tabs' | 'invalid-id' | 'duplicate-id' | 'invalid-state';

export class SessionTabsModelError extends Error {
  override name = 'SessionTabsModelError';
  constructor(
    readonly code: SessionTabsModelErrorCode,
    message: string,
  ) {
    super(message);
  }
}

export type TabIdGenerator = () => string;

/**
 * Ids this page has produced; kept so that a weak random source or a clock
 * standing still can never hand out an id twice.
 */
export function createTabIdGenerator(options: { randomUUID?: (() => string) | null; now?: () => number } = {}): TabIdGenerator {
  const produced = new Set<string>();
  let counter = 0;
  // null stands for a platform without a UUID source.
  const platformUUID = typeof globalThis.crypto?.randomUUID === 'function' ? () => globalThis.crypto.randomUUID() : undefined;
  const randomUUID = options.randomUUID === null ? undefined : (options.randomUUID ?? platformUUID);
  const now = options.now ?? (() => Date.now());
  return () => {
    for (let attempt = 0; attempt < TAB_ID_ATTEMPTS; attempt += 1) {
      let id: string;
      if (randomUUID) {
        id = `comparison-${randomUUID()}`;
      } else {
        counter += 1;
        id = `comparison-${now().toString(36)}-${counter.toString(36)}`;
      }
      if (!produced.has(id)) {
        produced.add(id);
        return id;
      }
    }
    throw new SessionTabsModelError('invalid-state', '一意な比較タブIDを生成できませんでした');
  };
}

export const generateTabId: TabIdGenerator = createTabIdGenerator();

function checkId(id: unknown): asserts id is string {
  if (typeof id !== 'string' || id.trim() === '' || id.length > MAX_TAB_ID_LENGTH) {
    throw new SessionTabsModelError('invalid-id', '比較タブIDは1〜512文字の空白以外の文字列である必要があります');
  }
}

export function assertTabSet(set: TabSet): TabSet {
  if (set.tabs.length < 1 || set.tabs.length > MAX_TABS) {
    throw new SessionTabsModelError('invalid-state', '比較タブ数は1〜8件である必要があります');
  }
  const open = new Set<string>();
  for (const tab of set.tabs) {
    checkId(tab.id);
    if (open.has(tab.id)) throw new SessionTabsModelError('invalid-state', '比較タブIDが重複しています');
    open.add(tab.id);
  }
  if (!open.has(set.activeTabId)) {
    throw new SessionTabsModelError('invalid-state', 'activeTabIdに対応する比較タブがありません');
  }
  const used = new Set(set.usedTabIds);
  if (used.size !== set.usedTabIds.length) {
    throw new SessionTabsModelError('invalid-state', '使用済み比較タブIDが重複しています');
  }
  for (const id of open) {
    if (!used.has(id)) {
      throw new SessionTabsModelError('invalid-state', '開いている比較タブIDが使用済みIDに記録されていません');
    }
  }
  return set;
}

function newIdFor(set: Pick<TabSet, 'usedTabIds'>, generate: TabIdGenerator): string {
  const id = generate();
  checkId(id);
  if (set.usedTabIds.includes(id)) throw new SessionTabsModelError('duplicate-id', `比較タブIDは再利用できません: ${id}`);
  return id;
}

export function createTabSet(initial: WorkspaceRecord = freshWorkspace(), generate: TabIdGenerator = generateTabId): TabSet {
  const id = newIdFor({ usedTabIds: [] }, generate);
  return assertTabSet({ tabs: [{ id, workspace: copyWorkspace(initial) }], activeTabId: id, usedTabIds: [id] });
}

export function canAddTab(set: TabSet): boolean {
  return set.tabs.length < MAX_TABS;
}

export function getActiveTab(set: TabSet): ComparisonTab {
  const tab = set.tabs.find((t) => t.id === set.activeTabId);
  if (!tab) throw new SessionTabsModelError('invalid-state', 'アクティブな比較タブがありません');
  return tab;
}

export function findTab(set: TabSet, id: string): ComparisonTab | undefined {
  return set.tabs.find((t) => t.id === id);
}

export interface AddTabResult {
  set: TabSet;
  tabId: string | null;
}

export function addTab(set: TabSet, workspace?: WorkspaceRecord, generate: TabIdGenerator = generateTabId): AddTabResult {
  if (!canAddTab(set)) return { set, tabId: null };
  const id = newIdFor(set, generate);
  const next = assertTabSet({
    tabs: [...set.tabs, { id, workspace: workspace ? copyWorkspace(workspace) : freshWorkspace() }],
    activeTabId: id,
    usedTabIds: [...set.usedTabIds, id],
  });
  return { set: next, tabId: id };
}

/** Like addTab for callers that did not check canAddTab first: a full set is an error. */
export function addTabOrThrow(set: TabSet, workspace?: WorkspaceRecord, generate: TabIdGenerator = generateTabId): AddTabResult {
  if (!canAddTab(set)) throw new SessionTabsModelError('max-tabs', MAX_TABS_MESSAGE);
  return addTab(set, workspace, generate);
}

export function activateTab(set: TabSet, id: string): TabSet {
  if (id === set.activeTabId || !findTab(set, id)) return set;
  return assertTabSet({ ...set, activeTabId: id });
}

export function closeTab(set: TabSet, id: string, generate: TabIdGenerator = generateTabId): TabSet {
  const index = set.tabs.findIndex((t) => t.id === id);
  if (index < 0) return set;
  if (set.tabs.length === 1) {
    const fresh = newIdFor(set, generate);
    return assertTabSet({
      tabs: [{ id: fresh, workspace: freshWorkspace() }],
      activeTabId: fresh,
      usedTabIds: [...set.usedTabIds, fresh],
    });
  }
  const tabs = set.tabs.filter((t) => t.id !== id);
  let activeTabId = set.activeTabId;
  if (activeTabId === id) activeTabId = (tabs[index] ?? tabs[index - 1]).id;
  return assertTabSet({ ...set, tabs, activeTabId });
}

export interface UpdateResult {
  set: TabSet;
  changed: boolean;
}

export function updateTab(set: TabSet, id: string, update: (workspace: WorkspaceRecord) => WorkspaceRecord): UpdateResult {
  const index = set.tabs.findIndex((t) => t.id === id);
  if (index < 0) return { set, changed: false };
  const before = set.tabs[index].workspace;
  const after = update(before);
  if (after === before) return { set, changed: true };
  const tabs = set.tabs.slice();
  tabs[index] = { id, workspace: after };
  return { set: assertTabSet({ ...set, tabs }), changed: true };
}

export function replaceTab(set: TabSet, id: string, workspace: WorkspaceRecord): UpdateResult {
  return updateTab(set, id, () => copyWorkspace(workspace));
}

export function setFieldForTab<K extends keyof WorkspaceRecord>(
  set: TabSet,
  id: string,
  field: K,
  value: WorkspaceRecord[K] | ((old: WorkspaceRecord[K]) => WorkspaceRecord[K]),
): UpdateResult {
  return updateTab(set, id, (workspace) => {
    const next =
      typeof value === 'function' ? (value as (old: WorkspaceRecord[K]) => WorkspaceRecord[K])(workspace[field]) : value;
    return Object.is(next, workspace[field]) ? workspace : { ...workspace, [field]: next };
  });
}

export type OpenWorkspaceResult =
  | { status: 'replaced'; tabId: string; set: TabSet }
  | { status: 'added'; tabId: string; set: TabSet }
  | { status: 'full'; set: TabSet };

export function openWorkspace(
  set: TabSet,
  workspace: WorkspaceRecord,
  preferredTabId?: string | null,
  generate: TabIdGenerator = generateTabId,
): OpenWorkspaceResult {
  const preferred = preferredTabId ? findTab(set, preferredTabId) : undefined;
  if (preferred && isBlankWorkspace(preferred.workspace)) {
    const replaced = replaceTab(set, preferred.id, workspace).set;
    return { status: 'replaced', tabId: preferred.id, set: activateTab(replaced, preferred.id) };
  }
  if (!canAddTab(set)) return { status: 'full', set };
  const added = addTab(set, workspace, generate);
  return { status: 'added', tabId: added.tabId as string, set: added.set };
}

/** 1-based position of the id among every id used in this page; numbers "新しい比較 N". */
export function tabOrdinal(set: TabSet, id: string): number {
  return set.usedTabIds.indexOf(id) + 1;
}
