// The folder screen's body for a comparison the backend made: the same statistics, filters, search,
// list and skipped files, with the rows paged in from the backend as they scroll into view.
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent } from 'react';
import type { FolderEntryStatus } from './folderCompare';
import { FilterButtons, ListPaneHeader, onListPaneKey, SkippedSection, STATUS_ICONS, STATUS_LABELS, type ListPaneKeys } from './folderListPane';
import type { LargeFolderEntry, LargeFolderFilter, LargeFolderPair, LargeFolderRun, LargeFolderState } from './largeFolder';
import { LARGE_FOLDER_FAILED_TITLE, LARGE_FOLDER_OPEN_FAILED_TITLE } from './largeFolder';

const ROW_HEIGHT_PX = 26;
const OVERSCAN_ROWS = 20;

export interface LargeFolderViewProps {
  run: LargeFolderRun;
  onOpen(pair: LargeFolderPair): void;
  onClose(): void;
}

function useRunState(run: LargeFolderRun): LargeFolderState {
  return useSyncExternalStore(run.subscribe, run.getSnapshot, run.getSnapshot);
}

function formatBytes(bytes: number | null): string {
  if (bytes === null) return '—';
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KiB`;
  if (bytes < 1024 * 1024 * 1024) return `${(bytes / 1024 / 1024).toFixed(1)} MiB`;
  return `${(bytes / 1024 / 1024 / 1024).toFixed(2)} GiB`;
}

function Progress({ run, state }: { run: LargeFolderRun; state: LargeFolderState }) {
  const { progress } = state;
  const walking = progress.stage !== 'comparing';
  const width = progress.total === 0 ? 10 : Math.min(100, Math.round((progress.done / progress.total) * 100));
  return (
    <div className="fv-progress" role="status">
      <span>比較中…</span> <span className="fv-progress-counter">{walking ? 'フォルダを走査中' : (progress.message ?? `${progress.done} / ${progress.total} ファイル`)}</span>{' '}
      <button type="button" className="ws-button ws-button-small" aria-label="比較をキャンセル" onClick={() => run.cancel()}>
        キャンセル
      </button>
      <div className="fv-progress-track">
        <div className="fv-progress-bar" style={{ width: `${width}%` }} />
      </div>
    </div>
  );
}

function Rows({ run, state }: { run: LargeFolderRun; state: LargeFolderState }) {
  const ref = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewHeight, setViewHeight] = useState(600);
  const total = state.total ?? 0;
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    setViewHeight(element.clientHeight || 600);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setViewHeight(element.clientHeight || 600));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  // A new filter or search starts the list at its top.
  useEffect(() => {
    if (ref.current) ref.current.scrollTop = 0;
    setScrollTop(0);
  }, [state.filter, state.query]);
  const first = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT_PX) - OVERSCAN_ROWS);
  const last = Math.min(total, Math.ceil((scrollTop + viewHeight) / ROW_HEIGHT_PX) + OVERSCAN_ROWS);
  useEffect(() => {
    if (last > first) run.ensureRows(first, last - 1);
  }, [run, first, last, state.total]);
  // Keyboard moves may select a row out of view; bring it in.
  useEffect(() => {
    const element = ref.current;
    const at = state.selectedAt;
    if (!element || at === null) return;
    const top = at * ROW_HEIGHT_PX;
    if (top < element.scrollTop) element.scrollTop = top;
    else if (top + ROW_HEIGHT_PX > element.scrollTop + element.clientHeight) element.scrollTop = top + ROW_HEIGHT_PX - element.clientHeight;
  }, [state.selectedAt]);
  const shown: { at: number; entry: LargeFolderEntry | undefined }[] = [];
  for (let at = first; at < last; at++) shown.push({ at, entry: state.rows.get(at) });
  return (
    <div ref={ref} className="fv-rows-viewport" onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}>
      <ul className="fv-rows" role="listbox" aria-label="ファイル一覧" tabIndex={0} title="F7 / Shift+F7: 次・前の差分ファイル" style={{ height: total * ROW_HEIGHT_PX }}>
        {shown.map(({ at, entry }) =>
          entry ? (
            <li
              key={at}
              role="option"
              aria-selected={entry.index === state.selected?.index}
              className="fv-row fv-row-placed"
              style={{ top: at * ROW_HEIGHT_PX }}
              data-status={entry.status}
              data-name={entry.name}
              onClick={() => run.select(entry, at)}
            >
              <span className="fv-row-icon" aria-hidden="true">
                {STATUS_ICONS[entry.status]}
              </span>
              <span className="fv-row-name" title={entry.name}>
                {entry.name}
              </span>
              <span className="fv-row-status">{STATUS_LABELS[entry.status]}</span>
            </li>
          ) : (
            <li key={at} className="fv-row fv-row-placed fv-row-loading" style={{ top: at * ROW_HEIGHT_PX }} aria-hidden="true">
              <span />
              <span className="ws-muted">読み込み中…</span>
            </li>
          ),
        )}
      </ul>
    </div>
  );
}

function ListPane({ run, state }: { run: LargeFolderRun; state: LargeFolderState }) {
  const summary = state.summary!;
  const keys: ListPaneKeys = {
    filter: state.filter,
    selectNextChanged: (direction) => run.selectNextChanged(direction),
    setFilter: (filter) => run.setFilter(filter),
    move: (delta) => run.move(delta),
  };
  return (
    <section className="fv-pane fv-list-pane" aria-label="左ペイン" onKeyDown={(event) => onListPaneKey(event, keys)}>
      <ListPaneHeader shown={state.total ?? 0} query={state.query} onQuery={(query) => run.setQuery(query)} />
      <FilterButtons filter={state.filter} total={summary.entryCount} counts={summary.counts} onFilter={(filter) => run.setFilter(filter)} />
      {summary.entryCount === 0 ? (
        <p className="fv-empty">左右のフォルダを選択して比較を実行すると、ここにファイル一覧が表示されます。</p>
      ) : state.total === 0 ? (
        <p className="fv-empty">このフィルタに一致するファイルはありません。</p>
      ) : (
        <Rows run={run} state={state} />
      )}
      <SkippedSection skipped={summary.skipped} count={summary.skippedCount} />
    </section>
  );
}

function PreviewPane({ run, state, onOpen }: { run: LargeFolderRun; state: LargeFolderState; onOpen: (pair: LargeFolderPair) => void }) {
  const [openError, setOpenError] = useState<string | null>(null);
  const entry = state.selected;
  useEffect(() => setOpenError(null), [entry]);
  const open = async () => {
    setOpenError(null);
    try {
      const pair = await run.openSelected();
      if (pair) onOpen(pair);
    } catch (thrown) {
      setOpenError(thrown instanceof Error && thrown.message ? thrown.message : LARGE_FOLDER_OPEN_FAILED_TITLE);
    }
  };
  return (
    <section className="fv-pane fv-preview-pane" aria-label="右ペイン">
      {!entry ? (
        <p className="fv-empty">一覧からファイルを選ぶと、ここに左右のファイルの情報が表示されます。</p>
      ) : (
        <>
          <header className="fv-preview-header">
            <h3 className="fv-preview-name">{entry.name}</h3>
            <span className="fv-row-status" data-status={entry.status}>
              {STATUS_LABELS[entry.status]}
            </span>
            {entry.status === 'different' || entry.status === 'same' ? (
              <button type="button" className="ws-button ws-button-primary" disabled={state.opening} onClick={() => void open()}>
                ファイル比較で開く
              </button>
            ) : null}
          </header>
          <div className="fv-preview-columns">
            <div className="fv-preview-column">
              <h4>
                左フォルダ <span className="ws-muted">{run.names.left}</span>
              </h4>
              <p className="fv-preview-missing">{entry.leftSize === null ? '左側には存在しません。' : formatBytes(entry.leftSize)}</p>
            </div>
            <div className="fv-preview-column">
              <h4>
                右フォルダ <span className="ws-muted">{run.names.right}</span>
              </h4>
              <p className="fv-preview-missing">{entry.rightSize === null ? '右側には存在しません。' : formatBytes(entry.rightSize)}</p>
            </div>
          </div>
          <p className="fv-preview-note">大容量フォルダの比較では内容のプレビューを表示しません。ファイル比較で開いて確認してください。</p>
          {openError ? (
            <p className="fv-failure" role="alert">
              {LARGE_FOLDER_OPEN_FAILED_TITLE}: {openError}
            </p>
          ) : null}
        </>
      )}
    </section>
  );
}

export function LargeFolderView({ run, onOpen, onClose }: LargeFolderViewProps) {
  const state = useRunState(run);
  const summary = state.summary;
  return (
    <div className="fv-large" data-phase={state.phase}>
      <p className="fv-large-header">
        <span>大容量フォルダの比較（バックエンドで比較）</span>{' '}
        <button type="button" className="ws-button ws-button-small" onClick={onClose}>
          フォルダの選択に戻る
        </button>
      </p>
      {state.phase === 'running' ? <Progress run={run} state={state} /> : null}
      {state.phase === 'cancelled' ? <p className="fv-empty">比較をキャンセルしました。</p> : null}
      {state.phase === 'failed' ? (
        <div className="fv-failure" role="alert">
          <p className="fv-failure-title">{LARGE_FOLDER_FAILED_TITLE}</p>
          <p className="fv-failure-message">{state.error}</p>
        </div>
      ) : null}
      {summary ? (
        <>
          <p className="fv-stats" aria-label="比較結果の統計">
            <span>
              対象 {summary.entryCount} / 除外 {summary.skippedCount}
            </span>
            <span className="fv-stat-different">{summary.counts.different} 差分</span>
            <span className="fv-stat-same">{summary.counts.same} 同一</span>
            <span className="fv-stat-left">{summary.counts.leftOnly} 左のみ</span>
            <span className="fv-stat-right">{summary.counts.rightOnly} 右のみ</span>
            <span className="fv-stat-time">比較時間 {(summary.elapsedMs / 1000).toFixed(2)} 秒</span>
          </p>
          <div className="fv-body">
            <ListPane run={run} state={state} />
            <PreviewPane run={run} state={state} onOpen={onOpen} />
          </div>
        </>
      ) : null}
    </div>
  );
}
