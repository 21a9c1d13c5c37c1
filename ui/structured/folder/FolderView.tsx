// The folder screen: two folder selectors, progress, statistics, the file list and the preview of the selected file.
import { useDeferredValue, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent, type ReactNode } from 'react';
import type { FolderCompareEntry, FolderEntryStatus } from './folderCompare';
import { navigatorTree, summaryCounts, type NavigatorNode, type SidedSkip } from './folderNavigator';
import { previewExcerpt } from './folderPreview';
import { type PickedFile } from './folderReader';
import { FilterButtons, ListPaneHeader, onListPaneKey, SkippedSection, STATUS_ICONS, STATUS_LABELS, type ListPaneKeys } from './folderListPane';
import { filterEntries, type FolderFilter, type FolderSession, type FolderSide, type FolderViewState } from './folderSession';
import { LARGE_FOLDER_ACTION, LARGE_FOLDER_HINT, type LargeFolderPair, type LargeFolderSource } from './largeFolder';
import { LargeFolderView } from './LargeFolderView';
import { TypeSample, type TypeSampleLine } from '../../workspace/typeSample';
import './folder.css';

export interface FolderFileRecord {
  content: string;
  filename: string;
}

export interface FolderViewProps {
  session: FolderSession;
  /** Inside the desktop shell the selectors open its folder dialog instead of the directory input. */
  desktop: boolean;
  /** Opens the pair as an ordinary two-file comparison. */
  onOpenFilePair(left: FolderFileRecord, right: FolderFileRecord): void;
  /** Opens a pair of files too large for the page in the large-text view; the sources are the backend's. */
  onOpenLargePair?(left: LargeFolderSource, right: LargeFolderSource): void;
  /** Set when the workspace shows the files in its own navigator; the list pane then steps aside. */
  navigatorShown?: boolean;
  header?: ReactNode;
}

const SIDE_LABELS: Record<FolderSide, string> = { left: '左フォルダ', right: '右フォルダ' };

export function useFolderState(session: FolderSession): FolderViewState {
  return useSyncExternalStore(session.subscribe, session.getSnapshot, session.getSnapshot);
}

function formatSeconds(ms: number): string {
  return `${(ms / 1000).toFixed(ms < 10_000 ? 2 : 1)} 秒`;
}

function DirectoryInput({ side, onFiles, label }: { side: FolderSide; onFiles: (files: PickedFile[]) => void; label: string }) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    // React knows no webkitdirectory prop; the attribute turns the file input into a folder picker.
    ref.current?.setAttribute('webkitdirectory', '');
  }, []);
  return (
    <input
      ref={ref}
      type="file"
      multiple
      className="fv-directory-input"
      data-side={side}
      aria-label={label}
      onChange={(event) => {
        const files = Array.from(event.currentTarget.files ?? []);
        event.currentTarget.value = '';
        if (files.length > 0) onFiles(files);
      }}
    />
  );
}

function FolderSelector({ session, state, side, desktop }: { session: FolderSession; state: FolderViewState; side: FolderSide; desktop: boolean }) {
  const { folder, reading, beyondLimits } = state.sides[side];
  const body = (
    <>
      <span className="fv-selector-label">{SIDE_LABELS[side]}</span>
      <span className="fv-selector-name">{reading ? '読み込み中…' : (folder?.name ?? beyondLimits?.name ?? 'クリックして選択')}</span>
      {beyondLimits && !reading ? (
        <span className="fv-selector-count fv-selector-beyond">
          {beyondLimits.fileCount === null ? '50000 件を超えるファイル' : `全 ${beyondLimits.fileCount} ファイル`}
        </span>
      ) : folder && !reading ? (
        <span className="fv-selector-count">{folder.files.length} ファイル</span>
      ) : null}
    </>
  );
  if (desktop) {
    return (
      <button type="button" className="fv-selector" data-side={side} onClick={() => void session.chooseFromShell(side)}>
        {body}
      </button>
    );
  }
  return (
    <label className="fv-selector" data-side={side}>
      {body}
      <DirectoryInput side={side} label={SIDE_LABELS[side]} onFiles={(files) => void session.chooseFolder(side, files)} />
    </label>
  );
}

function ProgressLine({ state }: { state: FolderViewState }) {
  const progress = state.progress;
  if (!state.computing || !progress) return null;
  const counter = !progress.reported ? '準備中' : `${progress.processed} / ${progress.total === 0 ? '?' : progress.total}`;
  const width = progress.total === 0 ? 10 : Math.min(100, Math.round((progress.processed / progress.total) * 100));
  return (
    <div className="fv-progress" role="status">
      <span>比較中…</span> <span className="fv-progress-counter">{counter}</span>
      <div className="fv-progress-track">
        <div className="fv-progress-bar" style={{ width: `${width}%` }} />
      </div>
    </div>
  );
}

function StatisticsLine({ state, skipped }: { state: FolderViewState; skipped: number }) {
  if (state.entries.length === 0) return null;
  const counts = summaryCounts(state.entries);
  return (
    <p className="fv-stats" aria-label="比較結果の統計">
      <span>
        対象 {state.entries.length} / 除外 {skipped}
      </span>
      <span className="fv-stat-different">{counts.different} 差分</span>
      <span className="fv-stat-same">{counts.same} 同一</span>
      <span className="fv-stat-left">{counts.leftOnly} 左のみ</span>
      <span className="fv-stat-right">{counts.rightOnly} 右のみ</span>
      {state.elapsedMs !== null ? <span className="fv-stat-time">比較時間 {formatSeconds(state.elapsedMs)}</span> : null}
    </p>
  );
}

function RetryPanel({ session, state }: { session: FolderSession; state: FolderViewState }) {
  const { error, retry } = state;
  if (!error) return null;
  const possible = retry.canRetry && retry.jobId !== null && retry.attempt < retry.maxAttempts;
  return (
    <div className="fv-failure" role="alert">
      <p className="fv-failure-title">フォルダ比較に失敗しました</p>
      <button
        type="button"
        className="ws-button"
        aria-label="フォルダ比較を再試行"
        disabled={!possible || !session.bothLoaded}
        onClick={() => session.retry()}
      >
        {possible ? '再試行' : '再試行不可'}
      </button>
      <p className="fv-failure-message">{error.message}</p>
      <p className="fv-failure-meta">
        工程: {error.pipelineStage ?? '不明'} · {error.code}
      </p>
      <p className="fv-failure-meta">
        試行 {retry.attempt} / {retry.maxAttempts}
      </p>
    </div>
  );
}

function EntryRow({ entry, selected, onSelect, label, top }: { entry: FolderCompareEntry; selected: boolean; onSelect: () => void; label?: string; top?: number }) {
  return (
    <li
      role="option"
      aria-selected={selected}
      className={top === undefined ? 'fv-row' : 'fv-row fv-row-placed'}
      style={top === undefined ? undefined : { top }}
      data-status={entry.status}
      data-name={entry.name}
      onClick={onSelect}
    >
      <span className="fv-row-icon" aria-hidden="true">
        {STATUS_ICONS[entry.status]}
      </span>
      <span className="fv-row-name" title={entry.name}>
        {label ?? entry.name}
      </span>
      <span className="fv-row-status">{STATUS_LABELS[entry.status]}</span>
    </li>
  );
}

/** The viewport's own bound in the stylesheet (max-height: 60vh): a long list fills it exactly. */
const VIEWPORT_SHARE_OF_WINDOW = 0.6;

/** The first drawing assumes a full viewport, read from the window without a layout; the viewport's observer corrects it. */
function initialViewHeight(): number {
  return typeof window === 'undefined' || !window.innerHeight ? 600 : Math.ceil(window.innerHeight * VIEWPORT_SHARE_OF_WINDOW);
}

/** Rows have one fixed height, so that only the rows in view need to exist in the page. */
export const ROW_HEIGHT_PX = 26;
/** Rows drawn beyond each edge of the view, so that scrolling shows no gap before the next frame. */
const OVERSCAN_ROWS = 15;

function WindowedRows({ entries, selectedName, onSelect }: { entries: FolderCompareEntry[]; selectedName: string | null; onSelect: (name: string) => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewHeight, setViewHeight] = useState(initialViewHeight);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    if (typeof ResizeObserver === 'undefined') {
      setViewHeight(element.clientHeight || initialViewHeight());
      return;
    }
    const observer = new ResizeObserver(() => setViewHeight(element.clientHeight || initialViewHeight()));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  // Keyboard moves (F7, arrows) may select a row out of view; bring it in.
  useEffect(() => {
    const element = ref.current;
    const index = entries.findIndex((e) => e.name === selectedName);
    if (!element || index < 0) return;
    const top = index * ROW_HEIGHT_PX;
    if (top < element.scrollTop) element.scrollTop = top;
    else if (top + ROW_HEIGHT_PX > element.scrollTop + element.clientHeight) element.scrollTop = top + ROW_HEIGHT_PX - element.clientHeight;
  }, [entries, selectedName]);
  const first = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT_PX) - OVERSCAN_ROWS);
  const last = Math.min(entries.length, Math.ceil((scrollTop + viewHeight) / ROW_HEIGHT_PX) + OVERSCAN_ROWS);
  return (
    <div ref={ref} className="fv-rows-viewport" onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}>
      <ul className="fv-rows" role="listbox" aria-label="ファイル一覧" tabIndex={0} title="F7 / Shift+F7: 次・前の差分ファイル" style={{ height: entries.length * ROW_HEIGHT_PX }}>
        {entries.slice(first, last).map((entry, i) => (
          <EntryRow
            key={entry.name}
            entry={entry}
            top={(first + i) * ROW_HEIGHT_PX}
            selected={entry.name === selectedName}
            onSelect={() => onSelect(entry.name)}
          />
        ))}
      </ul>
    </div>
  );
}

interface FolderCounts {
  changed: number;
  total: number;
}

function countTree(node: NavigatorNode, byId: Map<string, FolderCompareEntry>, into: Map<string, FolderCounts>): FolderCounts {
  if (node.item.kind === 'file') {
    const entry = byId.get(node.item.id);
    return { changed: entry && entry.status !== 'same' ? 1 : 0, total: 1 };
  }
  const sum = { changed: 0, total: 0 };
  for (const child of node.children) {
    const c = countTree(child, byId, into);
    sum.changed += c.changed;
    sum.total += c.total;
  }
  into.set(node.item.id, sum);
  return sum;
}

function TreeRows({ session, state, shown }: { session: FolderSession; state: FolderViewState; shown: FolderCompareEntry[] }) {
  const { roots, byId, counts } = useMemo(() => {
    const items = shown.map((entry) => ({ id: `file:${entry.name}`, label: entry.name, kind: 'file' as const, status: 'same' as const, navigable: true }));
    const tree = navigatorTree(items);
    const map = new Map(shown.map((entry) => [`file:${entry.name}`, entry]));
    const folderCounts = new Map<string, FolderCounts>();
    for (const node of tree) countTree(node, map, folderCounts);
    return { roots: tree, byId: map, counts: folderCounts };
  }, [shown]);
  const render = (nodes: NavigatorNode[], depth: number): ReactNode[] =>
    nodes.map((node) => {
      if (node.item.kind === 'file') {
        const entry = byId.get(node.item.id)!;
        return (
          <div key={node.item.id} style={{ paddingInlineStart: `${depth}em` }}>
            <EntryRow entry={entry} label={node.item.label} selected={entry.name === state.selectedName} onSelect={() => session.select(entry.name)} />
          </div>
        );
      }
      const prefix = node.item.id.slice('group:'.length);
      const open = !state.collapsed.has(prefix);
      const c = counts.get(node.item.id) ?? { changed: 0, total: 0 };
      return (
        <div key={node.item.id} role="group" aria-label={prefix}>
          <button
            type="button"
            className="fv-tree-folder"
            aria-expanded={open}
            style={{ paddingInlineStart: `${depth}em` }}
            onClick={() => session.toggleFolder(prefix)}
          >
            <span aria-hidden="true">{open ? '▾' : '▸'}</span> {node.item.label}/{' '}
            <span className="fv-tree-count">
              {c.changed} / {c.total}
            </span>
          </button>
          {open ? render(node.children, depth + 1) : null}
        </div>
      );
    });
  return <>{render(roots, 0)}</>;
}

function ListPane({ session, state, skipped }: { session: FolderSession; state: FolderViewState; skipped: SidedSkip[] }) {
  const shown = useMemo(() => filterEntries(state.entries, state.filter, state.query), [state.entries, state.filter, state.query]);
  const counts = useMemo(() => summaryCounts(state.entries), [state.entries]);
  const keys: ListPaneKeys = {
    filter: state.filter,
    selectNextChanged: (direction) => session.selectNextChanged(direction),
    setFilter: (filter) => session.setFilter(filter),
    move: (delta) => {
      const at = shown.findIndex((e) => e.name === state.selectedName);
      const next = shown[Math.min(shown.length - 1, Math.max(0, at + delta))];
      if (next) session.select(next.name);
    },
  };
  return (
    <section className="fv-pane fv-list-pane" aria-label="左ペイン" onKeyDown={(event) => onListPaneKey(event, keys)}>
      <ListPaneHeader shown={shown.length} query={state.query} onQuery={(query) => session.setQuery(query)} />
      <FilterButtons filter={state.filter} total={state.entries.length} counts={counts} onFilter={(filter) => session.setFilter(filter)}>
        <button
          type="button"
          className="fv-filter"
          aria-pressed={state.layout === 'tree'}
          title="フォルダごとに表示"
          onClick={() => session.setLayout(state.layout === 'tree' ? 'list' : 'tree')}
        >
          ツリー表示
        </button>
      </FilterButtons>
      {state.entries.length === 0 ? (
        <p className="fv-empty">左右のフォルダを選択して比較を実行すると、ここにファイル一覧が表示されます。</p>
      ) : shown.length === 0 ? (
        <p className="fv-empty">このフィルタに一致するファイルはありません。</p>
      ) : state.layout === 'tree' ? (
        <div className="fv-rows-viewport">
          <ul className="fv-rows" role="listbox" aria-label="ファイル一覧" tabIndex={0} title="F7 / Shift+F7: 次・前の差分ファイル">
            <TreeRows session={session} state={state} shown={shown} />
          </ul>
        </div>
      ) : (
        <WindowedRows entries={shown} selectedName={state.selectedName} onSelect={(name) => session.select(name)} />
      )}
      <SkippedSection skipped={skipped} />
    </section>
  );
}

function PreviewColumn({ title, folderName, text, start, missing }: { title: string; folderName: string; text: string | undefined; start: number; missing: string }) {
  if (text === undefined) {
    return (
      <div className="fv-preview-column">
        <h4>
          {title} <span className="ws-muted">{folderName}</span>
        </h4>
        <p className="fv-preview-missing">{missing}</p>
      </div>
    );
  }
  const excerpt = previewExcerpt(text, start);
  return (
    <div className="fv-preview-column">
      <h4>
        {title} <span className="ws-muted">{folderName}</span>
      </h4>
      {excerpt.totalLines > 0 ? (
        <p className="fv-preview-range">
          {excerpt.firstLine}-{excerpt.lastLine} / {excerpt.totalLines} 行
        </p>
      ) : null}
      <pre className="fv-preview-text">{excerpt.totalLines === 0 ? '(空ファイル)' : excerpt.text}</pre>
      {excerpt.truncated ? (
        <p className="fv-preview-note">プレビューは一部のみ表示しています。必要なら下のボタンからファイル比較に切り替えてください。</p>
      ) : null}
    </div>
  );
}

function PreviewPane({ state: current, onOpen }: { state: FolderViewState; onOpen: (entry: FolderCompareEntry) => void }) {
  // A new result's excerpts are drawn in the frame after its list: laid out together they held the page
  // too long. A new selection in the same result is drawn at once.
  const shownEntries = useDeferredValue(current.entries);
  const state = shownEntries === current.entries ? current : { ...current, entries: shownEntries };
  const entry = state.selectedName === null ? undefined : state.entries.find((e) => e.name === state.selectedName);
  let body: ReactNode;
  if (state.entries.length === 0) {
    body = <p className="fv-empty">右ペインには選択中ファイルのプレビューを表示します。比較開始後、タブを移動せずに内容を確認できます。</p>;
  } else if (!entry) {
    body = <p className="fv-empty">一覧からファイルを選ぶと、ここに左右の内容プレビューが表示されます。</p>;
  } else {
    const leftName = state.sides.left.folder?.name ?? '左';
    const rightName = state.sides.right.folder?.name ?? '右';
    body = (
      <>
        <header className="fv-preview-header">
          <h3 className="fv-preview-name">{entry.name}</h3>
          <span className="fv-row-status" data-status={entry.status}>
            {STATUS_LABELS[entry.status]}
          </span>
          {entry.stats ? (
            <span className="fv-preview-stats">
              <span>{entry.stats.modified} 変更</span> <span>{entry.stats.added} 追加</span> <span>{entry.stats.removed} 削除</span>
            </span>
          ) : null}
          {entry.status === 'different' || entry.status === 'same' ? (
            <button type="button" className="ws-button ws-button-primary" onClick={() => onOpen(entry)}>
              ファイル比較で開く
            </button>
          ) : null}
        </header>
        <div className="fv-preview-columns">
          <PreviewColumn title="左フォルダ" folderName={leftName} text={entry.leftContent} start={entry.previewStart?.left ?? 1} missing="左側には存在しません。" />
          <PreviewColumn title="右フォルダ" folderName={rightName} text={entry.rightContent} start={entry.previewStart?.right ?? 1} missing="右側には存在しません。" />
        </div>
      </>
    );
  }
  return (
    <section className="fv-pane fv-preview-pane" aria-label="右ペイン">
      {body}
    </section>
  );
}

/** The faces the result adds: the statistics, the preview's name, column titles, text and counts. */
const RESULT_TYPE: readonly TypeSampleLine[] = [
  { className: 'fv-sample-stats', text: '対象 0 差分' },
  { className: 'fv-sample-name', text: 'a 変更', as: 'h3' },
  { text: 'a 左フォルダ', as: 'h4' },
  { className: 'fv-sample-text', text: 'a 空', as: 'pre' },
  { className: 'fv-sample-small', text: '0 変更' },
];

export function FolderView({ session, desktop, onOpenFilePair, onOpenLargePair, navigatorShown = false, header }: FolderViewProps) {
  const state = useFolderState(session);
  const skipped = useMemo(() => session.skippedFiles(), [session, state.sides]);
  const open = (entry: FolderCompareEntry) =>
    onOpenFilePair({ content: entry.leftContent ?? '', filename: entry.name }, { content: entry.rightContent ?? '', filename: entry.name });
  const openLarge = (pair: LargeFolderPair) => {
    if (pair.kind === 'text') onOpenFilePair({ content: pair.left.content, filename: pair.name }, { content: pair.right.content, filename: pair.name });
    else onOpenLargePair?.(pair.left, pair.right);
  };
  // The navigator holds the files from the comparison's start (it shows the progress until they arrive).
  const hideList = navigatorShown && (state.computing || state.entries.length > 0);
  return (
    <div className="fv-root">
      {header}
      <div className="fv-toolbar">
        <FolderSelector session={session} state={state} side="left" desktop={desktop} />
        <div className="fv-actions">
          <button type="button" className="ws-button ws-button-primary" disabled={!session.canStart} onClick={() => void session.start()}>
            {state.computing ? '比較中...' : '比較開始'}
          </button>
          {state.computing ? (
            <button type="button" className="ws-button" aria-label="比較をキャンセル" onClick={() => session.cancel()}>
              キャンセル
            </button>
          ) : null}
          {state.largeOffer && !state.large ? (
            <button type="button" className="ws-button" title={LARGE_FOLDER_HINT} disabled={state.computing} onClick={() => session.startLarge()}>
              {LARGE_FOLDER_ACTION}
            </button>
          ) : null}
          <label className="ws-toggle" title="空白や改行コードだけが違うファイルを同一として扱います">
            <input
              type="checkbox"
              checked={state.ignoreWhitespace}
              disabled={state.computing}
              onChange={(event) => session.setIgnoreWhitespace(event.currentTarget.checked)}
            />
            空白の違いを無視
          </label>
        </div>
        <FolderSelector session={session} state={state} side="right" desktop={desktop} />
      </div>
      {state.large ? (
        <LargeFolderView run={state.large} onOpen={openLarge} onClose={() => session.closeLarge()} />
      ) : (
        <>
          {state.largeOffer ? <p className="fv-large-hint">{LARGE_FOLDER_HINT}</p> : null}
          <ProgressLine state={state} />
          {state.computing ? <TypeSample className="fv-type-sample" lines={RESULT_TYPE} /> : null}
          <RetryPanel session={session} state={state} />
          <StatisticsLine state={state} skipped={skipped.length} />
          <div className={hideList ? 'fv-body fv-body-preview-only' : 'fv-body'}>
            {hideList ? null : <ListPane session={session} state={state} skipped={skipped} />}
            <PreviewPane state={state} onOpen={open} />
          </div>
        </>
      )}
    </div>
  );
}
