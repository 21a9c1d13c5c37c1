// The large-text comparison of one tab: drives the backend job, shows its
// progress, then the result through the diff view's rows, a page at a time.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from 'react';
import {
  ChangeNavigator,
  DEFAULT_DIFF_VIEW_OPTIONS,
  DiffRows,
  DiffSummary,
  DisplayToggles,
  isTextEntryTarget,
  navigationKey,
  NAVIGATION_CONTEXT_ROWS,
  OverviewRuler,
  type DiffRowsHandle,
  type DiffViewOptions,
  type DisplayToggle,
  type NavigationDirection,
  type RowSource,
  summaryNotes,
} from '../diff-view';
import type { Notifier } from '../toast/notifier';
import { getNativeEngine, type NativeEngine, type NativeLayout, type NativeSourceMeta, type NativeSummary } from './nativeEngine';
import { startNativeRun, type NativeRunState } from './nativeJob';
import { locateChangeRun, type CurrentRun } from './nativeNavigation';
import { NativePageCache } from './nativePageCache';
import { NativeRowHighlights, toPageRow, type NativePageRow } from './nativeRows';
import { NativeSearchBar } from './NativeSearchBar';
import { NativeSearchController, type NativeSearchState } from './nativeSearch';
import {
  activeHeadline,
  cancelledDetail,
  eolLabel,
  NATIVE_CANCEL,
  NATIVE_CANCEL_ARIA,
  NATIVE_CANCEL_REQUESTED,
  NATIVE_CANCELLED,
  NATIVE_COMPARE_FAILED,
  NATIVE_COMPLETED,
  NATIVE_FALLBACK_ERROR,
  NATIVE_LOADING_RESULT,
  NATIVE_NOT_ON_SCREEN,
  NATIVE_RETRY,
  nativeErrorMessage,
  stageLabel,
} from './nativeTexts';
import './nativeView.css';

export interface NativeLargeTextViewProps {
  left: NativeSourceMeta;
  right: NativeSourceMeta;
  ignoreWhitespace: boolean;
  /** The tab showing the comparison; a new owner restarts it. */
  ownerId?: string;
  engine?: NativeEngine;
  notifier?: Notifier;
  /** Shown at the start of the results header (input pills, back button). */
  header?: ReactNode;
  /** Display toggles kept by the caller (the tab); without them the view keeps its own. */
  display?: NativeDisplay;
  onDisplayChange?: (display: NativeDisplay) => void;
}

export interface NativeDisplay {
  layout: NativeLayout;
  showWhitespace: boolean;
  /** Word highlights on modified rows (default on). */
  showInlineDiff?: boolean;
}

export function NativeLargeTextView({
  left,
  right,
  ignoreWhitespace,
  ownerId,
  engine = getNativeEngine(),
  notifier,
  header,
  display,
  onDisplayChange,
}: NativeLargeTextViewProps) {
  const [attempt, setAttempt] = useState(0);
  const [run, setRun] = useState<{ state: NativeRunState; cancel: () => void } | null>(null);
  const notifierRef = useRef(notifier);
  notifierRef.current = notifier;

  useEffect(() => {
    const handle = startNativeRun(
      engine,
      { leftSourceId: left.sourceId, rightSourceId: right.sourceId, ignoreWhitespace },
      {
        onState: (state) => setRun({ state, cancel: () => handle.cancel() }),
        onFailure: (message) => notifierRef.current?.show({ kind: 'error', title: NATIVE_COMPARE_FAILED, description: message }),
      },
    );
    setRun({ state: handle.getState(), cancel: () => handle.cancel() });
    return () => handle.dispose();
  }, [engine, left.sourceId, right.sourceId, ignoreWhitespace, ownerId, attempt]);

  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  if (run === null) return null;
  const { state } = run;
  // The source handles are written out so automation can check they are released with the tab.
  const handles = { 'data-left-source': left.sourceId, 'data-right-source': right.sourceId };
  if (state.phase === 'completed' && state.summary !== null) {
    return (
      <div className="nv-view" {...handles}>
        <NativeResult key={state.sessionId} engine={engine} summary={state.summary} header={header} display={display} onDisplayChange={onDisplayChange} />
      </div>
    );
  }
  return (
    <div className="nv-view" {...handles}>
      {header ? (
        <div className="dv-header">
          <div className="dv-header-slot">{header}</div>
        </div>
      ) : null}
      <JobPanel state={state} onCancel={run.cancel} onRetry={retry} left={left} right={right} />
    </div>
  );
}

function JobPanel({
  state,
  onCancel,
  onRetry,
  left,
  right,
}: {
  state: NativeRunState;
  onCancel: () => void;
  onRetry: () => void;
  left: NativeSourceMeta;
  right: NativeSourceMeta;
}) {
  const files = (
    <p className="nv-files">
      {left.filename} ↔ {right.filename}
    </p>
  );
  switch (state.phase) {
    case 'queued':
    case 'running':
      return (
        <section className="nv-panel" data-state={state.phase} aria-live="polite">
          <p className="nv-title">{activeHeadline(state.phase, state.progress)}</p>
          <div className="nv-progress" role="progressbar" aria-label="比較の進捗" aria-valuemin={0} aria-valuemax={100} aria-valuenow={state.progress}>
            <div className="nv-progress-bar" style={{ width: `${state.progress}%` }} />
          </div>
          <p className="nv-detail">
            {stageLabel(state.stage)}
            {NATIVE_NOT_ON_SCREEN}
          </p>
          {files}
          <div className="nv-actions">
            <button type="button" className="dv-button" aria-label={NATIVE_CANCEL_ARIA} disabled={state.cancelRequested} onClick={onCancel}>
              {state.cancelRequested ? NATIVE_CANCEL_REQUESTED : NATIVE_CANCEL}
            </button>
          </div>
        </section>
      );
    case 'cancelled':
      return (
        <section className="nv-panel" data-state="cancelled">
          <p className="nv-title">{NATIVE_CANCELLED}</p>
          <p className="nv-detail">{cancelledDetail(state.progress)}</p>
          {files}
        </section>
      );
    case 'failed':
      return (
        <section className="nv-panel" data-state="failed" role="alert">
          <p className="nv-title">{NATIVE_COMPARE_FAILED}</p>
          <p className="nv-detail">{state.message || NATIVE_FALLBACK_ERROR}</p>
          {files}
          {state.retryable ? (
            <div className="nv-actions">
              <button type="button" className="dv-button" onClick={onRetry}>
                {NATIVE_RETRY}
              </button>
            </div>
          ) : null}
        </section>
      );
    case 'completed':
      return (
        <section className="nv-panel" data-state="completed" aria-live="polite">
          <p className="nv-title">{NATIVE_COMPLETED}</p>
          <p className="nv-detail">{NATIVE_LOADING_RESULT}</p>
        </section>
      );
  }
}

/** The backend neither filters nor folds rows; word highlights are computed in the page for the rows drawn. */
const NATIVE_TOGGLES: readonly DisplayToggle[] = ['layout', 'showInlineDiff', 'showWhitespace'];

/** Typing settles for this long before the whole session is searched. */
export const NATIVE_SEARCH_DELAY_MS = 250;
/** Scrolling settles for this long before the run in view is asked for. */
export const NATIVE_POSITION_DELAY_MS = 150;

/** The line-break kinds are stated even when they agree; the final-newline note is the diff view's, asked with agreeing kinds so that it adds no line-break note of its own. */
export function nativeSummaryNotes(summary: NativeSummary): string[] {
  const eol = `改行コード: 変更前 ${eolLabel(summary.leftEol)}・変更後 ${eolLabel(summary.rightEol)}`;
  return [eol, ...summaryNotes({ ...summary, rightEol: summary.leftEol })];
}

function isShown(el: HTMLElement): boolean {
  if (!el.isConnected) return false;
  if (typeof el.checkVisibility === 'function') return el.checkVisibility();
  return el.closest('[hidden], [inert]') === null;
}

function isFindKey(event: { ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean; key: string }): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === 'f';
}

function NativeResult({
  engine,
  summary,
  header,
  display,
  onDisplayChange,
}: {
  engine: NativeEngine;
  summary: NativeSummary;
  header?: ReactNode;
  display?: NativeDisplay;
  onDisplayChange?: (display: NativeDisplay) => void;
}) {
  const { sessionId } = summary;
  const rowsRef = useRef<DiffRowsHandle>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const [ownDisplay, setOwnDisplay] = useState<NativeDisplay>({ layout: 'split', showWhitespace: false, showInlineDiff: true });
  const { layout, showWhitespace } = display ?? ownDisplay;
  const showInlineDiff = (display ?? ownDisplay).showInlineDiff ?? true;
  const setDisplay = (next: NativeDisplay) => {
    setOwnDisplay(next);
    onDisplayChange?.(next);
  };
  const [cache, setCache] = useState<NativePageCache<NativePageRow> | null>(null);
  const [, setVersion] = useState(0);
  const [problem, setProblem] = useState<string | null>(null);
  const [visible, setVisible] = useState({ start: 0, end: 0 });
  const [current, setCurrent] = useState<CurrentRun | null>(null);
  const navigation = useRef(0);
  const moves = useRef<Promise<void>>(Promise.resolve());
  const currentRef = useRef<CurrentRun | null>(null);
  const visibleRef = useRef({ start: 0, end: 0 });

  useEffect(() => {
    const created = new NativePageCache<NativePageRow>(
      async (sid, pageLayout, start, limit) => {
        const page = await engine.getPage(sid, pageLayout, start, limit);
        return { start: page.start, end: page.end, rows: page.rows.map((row) => toPageRow(row, pageLayout)) };
      },
      { onUpdate: () => setVersion((v) => v + 1), onError: (failure) => setProblem(nativeErrorMessage(failure)) },
    );
    setCache(created);
    return () => created.dispose();
  }, [engine, sessionId]);

  const highlights = useMemo(() => new NativeRowHighlights(), [sessionId]);
  const rowCount = layout === 'split' ? summary.splitRowCount : summary.unifiedRowCount;
  const view = useMemo(() => ({ sessionId, layout, rowCount }), [sessionId, layout, rowCount]);
  // Kept stable per layout: the rows re-render on each page while horizontal scroll stays put.
  const source = useMemo<RowSource>(
    () => ({
      rowCount,
      getRow: (index) => {
        const entry = cache?.getRow(view, index) ?? null;
        return showInlineDiff ? highlights.rowOf(entry) : (entry?.display ?? null);
      },
    }),
    [cache, view, rowCount, showInlineDiff, highlights],
  );

  useEffect(() => {
    cache?.show(view, visible.start, Math.max(visible.end, visible.start + 1));
  }, [cache, view, visible.start, visible.end]);

  const onVisibleRangeChange = useCallback((start: number, end: number) => {
    visibleRef.current = { start, end };
    setVisible({ start, end });
  }, []);

  const options: DiffViewOptions = { ...DEFAULT_DIFF_VIEW_OPTIONS, layout, showWhitespace, showInlineDiff };
  const changeOptions = (next: DiffViewOptions) => {
    if (next.layout !== layout || next.showWhitespace !== showWhitespace || next.showInlineDiff !== showInlineDiff) {
      setDisplay({ layout: next.layout, showWhitespace: next.showWhitespace, showInlineDiff: next.showInlineDiff });
    }
  };

  // The layout may also change from outside (the tab's toggles): the current change is dropped and
  // about the same place stays in view. The two layouts differ only by the extra row of each
  // modified pair, so the same share of the list is close enough.
  const shownLayout = useRef({ layout, rowCount, start: 0 });
  useEffect(() => {
    const previous = shownLayout.current;
    if (previous.layout === layout) {
      shownLayout.current = { layout, rowCount, start: visible.start };
      return;
    }
    const top = previous.rowCount > 0 ? Math.floor((previous.start / previous.rowCount) * rowCount) : 0;
    shownLayout.current = { layout, rowCount, start: top };
    currentRef.current = null;
    setCurrent(null);
    navigation.current++;
    rowsRef.current?.scrollToRow(top, 'start');
  }, [layout, rowCount, visible.start]);

  // Presses queue up: each move starts from where the previous one landed.
  const go = useCallback(
    (direction: NavigationDirection) => {
      const epoch = navigation.current;
      moves.current = moves.current.then(async () => {
        if (epoch !== navigation.current) return;
        try {
          const target = await locateChangeRun(
            (from, dir) => engine.findChangeRun(sessionId, layout, from, dir),
            currentRef.current,
            visibleRef.current,
            direction,
          );
          if (epoch !== navigation.current || target === null) return;
          currentRef.current = target;
          setCurrent(target);
          const top = Math.max(0, target.block.startRow - NAVIGATION_CONTEXT_ROWS);
          // What the scroll below shows, until the rows report their new range.
          visibleRef.current = { start: top, end: top + Math.max(1, visibleRef.current.end - visibleRef.current.start) };
          rowsRef.current?.scrollToRow(top, 'start');
        } catch (failure) {
          if (epoch === navigation.current) setProblem(nativeErrorMessage(failure));
        }
      });
    },
    [engine, sessionId, layout],
  );
  const goRef = useRef(go);
  goRef.current = go;

  // Search over the whole session, in the backend; the rows of a layout are what it finds.
  const [searchText, setSearchText] = useState('');
  const [matchCase, setMatchCase] = useState(false);
  const [search, setSearch] = useState<{ controller: NativeSearchController; state: NativeSearchState } | null>(null);
  useEffect(() => {
    const controller: NativeSearchController = new NativeSearchController(
      (request) => engine.searchSession(sessionId, layout, request),
      (searchId) => engine.cancelSearch(searchId),
      rowCount,
      (state) => setSearch({ controller, state }),
    );
    setSearch({ controller, state: controller.getState() });
    return () => controller.dispose();
  }, [engine, sessionId, layout, rowCount]);
  const searchController = search?.controller ?? null;
  useEffect(() => {
    if (!searchController) return;
    const timer = setTimeout(() => {
      searchController.setQuery({ text: searchText, ignoreCase: !matchCase });
      // Typing moves to the first match at or below the top of the view.
      if (searchText) searchController.find('next', visibleRef.current.start > 0 ? visibleRef.current.start - 1 : null);
    }, searchText ? NATIVE_SEARCH_DELAY_MS : 0);
    return () => clearTimeout(timer);
  }, [searchController, searchText, matchCase]);
  const found = search?.state.find.status === 'found' ? search.state.find.index : null;
  const findState = search?.state.find;
  useEffect(() => {
    if (findState?.status === 'found') rowsRef.current?.scrollToRow(findState.index, 'center');
  }, [findState]);
  const findMatch = (direction: NavigationDirection) => {
    if (!searchController || !searchText) return;
    const top = visibleRef.current.start;
    searchController.find(direction, direction === 'next' ? (top > 0 ? top - 1 : null) : top);
  };
  const focusSearch = () => {
    searchRef.current?.focus();
    searchRef.current?.select();
  };

  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (isFindKey(event)) {
      event.preventDefault();
      focusSearch();
      return;
    }
    const direction = navigationKey(event);
    if (direction === null || isTextEntryTarget(event.target)) return;
    event.preventDefault();
    go(direction);
  };

  useEffect(() => {
    const el = rootRef.current;
    if (!el) return;
    const onDocumentKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      if (event.target instanceof Element && event.target.closest('.dv-view')) return; // a view handles its own keys
      const direction = navigationKey(event);
      const find = isFindKey(event);
      if ((direction === null && !find) || isTextEntryTarget(event.target) || isTextEntryTarget(document.activeElement) || !isShown(el)) return;
      event.preventDefault();
      if (direction !== null) goRef.current(direction);
      else {
        searchRef.current?.focus();
        searchRef.current?.select();
      }
    };
    document.addEventListener('keydown', onDocumentKey);
    return () => document.removeEventListener('keydown', onDocumentKey);
  }, []);

  const buckets = layout === 'split' ? summary.splitChangeBuckets : summary.unifiedChangeBuckets;
  const hasChanges = summary.changeRunCount > 0;
  const block = current?.block ?? null;
  const currentInView = block !== null && block.startRow < visible.end && block.endRow > visible.start;

  // Without a current run in view the position names the run in view, asked of the backend once
  // scrolling settles: the run holding the top row, else the first one starting below it.
  const [runInView, setRunInView] = useState<CurrentRun | null>(null);
  useEffect(() => {
    if (!hasChanges || currentInView || visible.end <= visible.start) return;
    let live = true;
    const { start, end } = visible;
    const timer = setTimeout(() => {
      void (async () => {
        try {
          const holding = await engine.findChangeRun(sessionId, layout, start + 1, 'previous');
          const run = holding && holding.endIndex > start ? holding : await engine.findChangeRun(sessionId, layout, start > 0 ? start - 1 : null, 'next');
          if (live) setRunInView(run && run.startIndex < end ? { block: { startRow: run.startIndex, endRow: run.endIndex }, ordinal: run.ordinal } : null);
        } catch {
          // The position stays unnamed; moving by the buttons still works and reports its own failures.
        }
      })();
    }, NATIVE_POSITION_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [engine, sessionId, layout, visible, hasChanges, currentInView]);
  const shownRun = runInView && runInView.block.startRow < visible.end && runInView.block.endRow > visible.start ? runInView : null;

  return (
    <div ref={rootRef} className="dv-view nv-result" aria-label="大容量テキストの差分" role="region" onKeyDown={onKeyDown} data-session={sessionId}>
      <div className="dv-header">
        {header ? <div className="dv-header-slot">{header}</div> : null}
        <DiffSummary stats={summary.stats} notes={nativeSummaryNotes(summary)} noneLabel="差分なし" live />
        {problem ? (
          <span className="dv-note nv-error" role="alert">
            {problem}
          </span>
        ) : null}
        <div className="dv-toolbar" role="toolbar" aria-label="表示の切り替え">
          <DisplayToggles options={options} onOptionsChange={changeOptions} available={NATIVE_TOGGLES} />
          {search ? (
            <NativeSearchBar
              ref={searchRef}
              text={searchText}
              matchCase={matchCase}
              state={search.state}
              onTextChange={setSearchText}
              onMatchCaseChange={setMatchCase}
              onFind={findMatch}
              onResume={() => searchController?.resume()}
              onClose={() => {
                setSearchText('');
                rowsRef.current?.focus();
              }}
            />
          ) : null}
          <ChangeNavigator
            index={currentInView && current ? current.ordinal : (shownRun?.ordinal ?? -1)}
            count={summary.changeRunCount}
            canPrevious={hasChanges}
            canNext={hasChanges}
            onNavigate={go}
          />
        </div>
      </div>
      <div className="dv-body">
        {rowCount === 0 ? (
          <p className="dv-empty-state">表示する行がありません</p>
        ) : (
          <DiffRows
            ref={rowsRef}
            source={source}
            layout={layout}
            showWhitespace={showWhitespace}
            showInlineHighlights={showInlineDiff}
            currentBlock={block}
            onVisibleRangeChange={onVisibleRangeChange}
            ariaLabel="差分"
            searchQuery={searchText}
            searchCaseFolding={matchCase ? 'none' : 'ascii'}
            currentMatchSource={found}
          />
        )}
        <OverviewRuler
          rowCount={rowCount}
          buckets={buckets}
          visibleStart={visible.start}
          visibleEnd={visible.end}
          onJump={(row) => rowsRef.current?.scrollToRow(row, 'center')}
        />
      </div>
    </div>
  );
}
