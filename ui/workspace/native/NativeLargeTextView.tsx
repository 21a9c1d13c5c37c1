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
  type ChangeBlock,
  type DiffRowsHandle,
  type DiffViewOptions,
  type DisplayRow,
  type DisplayToggle,
  type NavigationDirection,
  type RowSource,
  summaryNotes,
} from '../diff-view';
import type { Notifier } from '../toast/notifier';
import { getNativeEngine, type NativeEngine, type NativeLayout, type NativeSourceMeta, type NativeSummary } from './nativeEngine';
import { startNativeRun, type NativeRunState } from './nativeJob';
import { locateChange } from './nativeNavigation';
import { NATIVE_PAGE_ROWS, NativePageCache } from './nativePageCache';
import { toDisplayRow } from './nativeRows';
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

/** The pages carry no inline ranges, and the backend neither filters nor folds rows. */
const NATIVE_TOGGLES: readonly DisplayToggle[] = ['layout', 'showWhitespace'];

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
  const [ownDisplay, setOwnDisplay] = useState<NativeDisplay>({ layout: 'split', showWhitespace: false });
  const { layout, showWhitespace } = display ?? ownDisplay;
  const setDisplay = (next: NativeDisplay) => {
    setOwnDisplay(next);
    onDisplayChange?.(next);
  };
  const [cache, setCache] = useState<NativePageCache<DisplayRow> | null>(null);
  const [, setVersion] = useState(0);
  const [problem, setProblem] = useState<string | null>(null);
  const [visible, setVisible] = useState({ start: 0, end: 0 });
  const [current, setCurrent] = useState<ChangeBlock | null>(null);
  const navigation = useRef(0);
  const moves = useRef<Promise<void>>(Promise.resolve());
  const currentRef = useRef<ChangeBlock | null>(null);
  const visibleRef = useRef({ start: 0, end: 0 });

  useEffect(() => {
    const created = new NativePageCache<DisplayRow>(
      async (sid, pageLayout, start, limit) => {
        const page = await engine.getPage(sid, pageLayout, start, limit);
        return { start: page.start, end: page.end, rows: page.rows.map((row) => toDisplayRow(row, pageLayout)) };
      },
      { onUpdate: () => setVersion((v) => v + 1), onError: (failure) => setProblem(nativeErrorMessage(failure)) },
    );
    setCache(created);
    return () => created.dispose();
  }, [engine, sessionId]);

  const rowCount = layout === 'split' ? summary.splitRowCount : summary.unifiedRowCount;
  const view = useMemo(() => ({ sessionId, layout, rowCount }), [sessionId, layout, rowCount]);
  // Kept stable per layout: the rows re-render on each page while horizontal scroll stays put.
  const source = useMemo<RowSource>(() => ({ rowCount, getRow: (index) => cache?.getRow(view, index) ?? null }), [cache, view, rowCount]);

  useEffect(() => {
    cache?.show(view, visible.start, Math.max(visible.end, visible.start + 1));
  }, [cache, view, visible.start, visible.end]);

  const onVisibleRangeChange = useCallback((start: number, end: number) => {
    visibleRef.current = { start, end };
    setVisible({ start, end });
  }, []);

  const options: DiffViewOptions = { ...DEFAULT_DIFF_VIEW_OPTIONS, layout, showWhitespace };
  const changeOptions = (next: DiffViewOptions) => {
    if (next.layout !== layout || next.showWhitespace !== showWhitespace) setDisplay({ layout: next.layout, showWhitespace: next.showWhitespace });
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
      if (!cache) return;
      const epoch = navigation.current;
      moves.current = moves.current.then(async () => {
        if (epoch !== navigation.current) return;
        try {
          const target = await locateChange(
            {
              rowCount,
              findChange: (from, dir) => engine.findChange(sessionId, layout, from, dir),
              rowAt: (index) => cache.getRow(view, index),
              loadRowAt: (index) => cache.load(view, Math.floor(index / NATIVE_PAGE_ROWS)),
            },
            currentRef.current,
            visibleRef.current,
            direction,
          );
          if (epoch !== navigation.current || target === null) return;
          currentRef.current = target;
          setCurrent(target);
          const top = Math.max(0, target.startRow - NAVIGATION_CONTEXT_ROWS);
          // What the scroll below shows, until the rows report their new range.
          visibleRef.current = { start: top, end: top + Math.max(1, visibleRef.current.end - visibleRef.current.start) };
          rowsRef.current?.scrollToRow(top, 'start');
        } catch (failure) {
          if (epoch === navigation.current) setProblem(nativeErrorMessage(failure));
        }
      });
    },
    [cache, engine, sessionId, layout, view, rowCount],
  );
  const goRef = useRef(go);
  goRef.current = go;

  const onKeyDown = (event: ReactKeyboardEvent) => {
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
      if (direction === null || isTextEntryTarget(event.target) || isTextEntryTarget(document.activeElement) || !isShown(el)) return;
      event.preventDefault();
      goRef.current(direction);
    };
    document.addEventListener('keydown', onDocumentKey);
    return () => document.removeEventListener('keydown', onDocumentKey);
  }, []);

  const buckets = layout === 'split' ? summary.splitChangeBuckets : summary.unifiedChangeBuckets;
  const hasChanges = summary.changeCount > 0;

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
          <ChangeNavigator
            index={-1}
            count={summary.changeCount}
            label={hasChanges ? `変更 ${summary.changeCount.toLocaleString('ja-JP')} 行` : undefined}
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
            currentBlock={current}
            onVisibleRangeChange={onVisibleRangeChange}
            ariaLabel="差分"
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
