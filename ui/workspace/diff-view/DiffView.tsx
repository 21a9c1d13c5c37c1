// The text diff view: results header with counts, display toggles and change navigation over
// virtualised rows and an overview ruler.
import {
  forwardRef,
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type ReactNode,
} from 'react';
import { computeInlineHighlights, type DiffResult } from '../../diff_engine';
import { ChangeNavigator, DiffSummary, DisplayToggles, SearchField, summaryNotes, type DiffViewOptions } from './DiffHeader';
import { DiffRows, type DiffRowsHandle, type RowTitle } from './DiffRows';
import type { ScrollAlign } from './viewport';
import { buildDisplayModel } from './displayModel';
import {
  blockAt,
  indicatedBlock,
  linesOfRow,
  longestCells,
  navigateBlock,
  rowAtLines,
  revealMore,
  type FoldDisplayRow,
  type FoldExpansion,
  type FoldReveal,
  type LinePair,
} from './displayRows';
import { isTextEntryTarget, navigationKey, type NavigationDirection } from './keys';
import { OverviewRuler } from './OverviewRuler';
import { nextMatch, searchRows } from './search';
import { createHighlightCache, createModelRowSource, type InlineHighlighter } from './rowSource';
import './diffView.css';

export { DEFAULT_DIFF_VIEW_OPTIONS, type DiffViewOptions } from './DiffHeader';

/** Unchanged rows left above a change the user jumps to, so it is seen in its context. */
export const NAVIGATION_CONTEXT_ROWS = 3;
/**
 * Results with at least this many rows draw their header and counts in one task and their rows
 * in the next: drawn together, a result of millions of rows held the page for about 100 ms.
 */
export const DEFERRED_ROWS_MIN_ROWS = 200_000;

export interface DiffViewProps {
  result: DiffResult;
  options: DiffViewOptions;
  onOptionsChange: (options: DiffViewOptions) => void;
  /** Shown at the start of the results header, e.g. the input pills and the back button. */
  header?: ReactNode;
  /** Highlights for modified rows without ranges; keep the function stable, a new one recomputes them all. */
  getInlineHighlights?: InlineHighlighter;
  /** Handle F7 / Alt+arrows on the whole document while no text field has focus (default true). */
  documentKeys?: boolean;
  /** Size the view to its rows up to this many pixels instead of filling the parent. */
  fitContentMaxHeight?: number;
  ariaLabel?: string;
  /**
   * Where the view stands, kept by the caller: the view writes it as the user moves and, when it
   * is mounted again for a new result of the same texts, goes back there.
   */
  place?: { current: DiffViewPlace | null };
  /** A tooltip for each changed row; keep the function stable. */
  rowTitle?: RowTitle;
}

export interface DiffViewPlace {
  top: LinePair;
  current: LinePair | null;
}

export interface DiffViewHandle {
  /** Moves to the next or previous change, as the keys do. */
  navigate(direction: NavigationDirection): void;
  /** Scrolls to the row of `DiffResult.lines[sourceIndex]` (or the fold hiding it). */
  scrollToSourceRow(sourceIndex: number, align?: ScrollAlign): void;
  focus(): void;
}

const defaultHighlighter: InlineHighlighter = (left, right) => computeInlineHighlights(left, right);

// Several views may be mounted (hidden tabs, patch files); the document keys go to one of them:
// the one last used if it is shown, else the first one shown.
const keyboardViews: HTMLElement[] = [];
let lastUsedView: HTMLElement | null = null;

function isShown(el: HTMLElement): boolean {
  if (!el.isConnected) return false;
  if (typeof el.checkVisibility === 'function') return el.checkVisibility();
  return el.closest('[hidden], [inert]') === null;
}

function ownsDocumentKeys(el: HTMLElement): boolean {
  if (lastUsedView && keyboardViews.includes(lastUsedView) && isShown(lastUsedView)) return lastUsedView === el;
  return keyboardViews.find(isShown) === el;
}

export const DiffView = forwardRef<DiffViewHandle, DiffViewProps>(function DiffView(
  {
    result,
    options,
    onOptionsChange,
    header,
    getInlineHighlights,
    documentKeys = true,
    fitContentMaxHeight,
    ariaLabel = '差分表示',
    place,
    rowTitle,
  },
  ref,
) {
  const rootRef = useRef<HTMLDivElement>(null);
  const rowsRef = useRef<DiffRowsHandle>(null);
  // Revealed fold rows belong to one result; a new result starts folded again.
  const [revealState, setRevealState] = useState<{ result: DiffResult; reveals: ReadonlyMap<number, FoldReveal> }>(() => ({
    result,
    reveals: NO_REVEALS,
  }));
  const reveals = revealState.result === result ? revealState.reveals : NO_REVEALS;
  const [rowsShownFor, setRowsShownFor] = useState<DiffResult | null>(null);
  const rowsDeferred = result.lines.length >= DEFERRED_ROWS_MIN_ROWS && rowsShownFor !== result;
  useEffect(() => {
    if (!rowsDeferred) return;
    const timer = setTimeout(() => setRowsShownFor(result), 0);
    return () => clearTimeout(timer);
  }, [rowsDeferred, result]);

  const model = useMemo(
    () =>
      buildDisplayModel(result, {
        layout: options.layout,
        changesOnly: options.changesOnly,
        foldUnchanged: options.foldUnchanged,
        foldContext: options.foldContext,
        foldReveals: reveals,
      }),
    [result, options.layout, options.changesOnly, options.foldUnchanged, options.foldContext, reveals],
  );
  const highlighter = getInlineHighlights ?? defaultHighlighter;
  const highlightCache = useMemo(() => createHighlightCache(), [result, highlighter]);
  const source = useMemo(
    () => createModelRowSource(model, result.lines, options.showInlineDiff ? highlighter : null, highlightCache),
    [model, result, options.showInlineDiff, highlighter, highlightCache],
  );
  const longest = useMemo(() => longestCells(result), [result]);
  const notes = useMemo(() => {
    const left = result.lines.some((l) => l.leftLineNo !== null);
    const right = result.lines.some((l) => l.rightLineNo !== null);
    return summaryNotes(result, left && right);
  }, [result]);

  const [visible, setVisible] = useState({ start: 0, end: 0 });
  const [current, setCurrent] = useState(-1);
  const onVisibleRangeChange = useCallback((start: number, end: number) => setVisible({ start, end }), []);

  // Search over every row, not only the drawn ones.
  const searchRef = useRef<HTMLInputElement>(null);
  const [query, setQuery] = useState('');
  const found = useMemo(() => searchRows(result.lines, query, options.changesOnly), [result, query, options.changesOnly]);
  const [match, setMatch] = useState<{ found: typeof found; index: number }>({ found, index: -1 });
  const matchIndex = match.found === found ? match.index : -1;
  /** A match inside a fold waits for the fold to open before it is scrolled to. */
  const pendingMatch = useRef<number | null>(null);

  // Switching layout or folding keeps the same lines in view and the same change current.
  const anchor = useRef<{ model: typeof model; topSource: number | null; currentSource: number | null }>({
    model,
    topSource: null,
    currentSource: null,
  });
  const sourceOf = (index: number): number | null => (index >= 0 && index < model.rowCount ? model.sourceIndexAt(index) : null);
  useLayoutEffect(() => {
    const prev = anchor.current;
    if (prev.model === model) return;
    const { topSource, currentSource } = prev;
    anchor.current = { model, topSource, currentSource };
    const pending = pendingMatch.current;
    pendingMatch.current = null;
    if (pending !== null) rowsRef.current?.scrollToRow(model.displayRowOfSource(pending), 'center');
    else if (prev.model.rowCount > 0 && model.rowCount > 0 && topSource !== null) {
      rowsRef.current?.scrollToRow(model.displayRowOfSource(topSource), 'start');
    }
    setCurrent(currentSource === null || model.rowCount === 0 ? -1 : blockAt(model.blocks, model.displayRowOfSource(currentSource)));
  }, [model]);
  useEffect(() => {
    if (anchor.current.model !== model) return;
    anchor.current.topSource = sourceOf(visible.start);
    savePlace();
  }, [visible.start, model]);
  useEffect(() => {
    if (anchor.current.model !== model) return;
    const block = current >= 0 ? model.blocks[current] : undefined;
    anchor.current.currentSource = block ? sourceOf(block.startRow) : null;
    savePlace();
  }, [current, model]);

  // A rerun (whitespace ignored or not) mounts the view anew; it goes back to where the user was.
  const restoring = useRef(place?.current ?? null);
  const savePlace = () => {
    if (!place || restoring.current) return;
    const { topSource, currentSource } = anchor.current;
    const top = topSource !== null ? result.lines[topSource] : undefined;
    const cur = currentSource !== null ? result.lines[currentSource] : undefined;
    place.current = top ? { top: linesOfRow(top), current: cur ? linesOfRow(cur) : null } : null;
  };
  // Once the rows are drawn: a large result draws them a task after the view itself.
  useLayoutEffect(() => {
    if (rowsDeferred) return;
    const saved = restoring.current;
    if (!saved || model.rowCount === 0) {
      restoring.current = null;
      return;
    }
    const top = rowAtLines(result.lines, saved.top);
    if (top > 0) rowsRef.current?.scrollToRow(model.displayRowOfSource(top), 'start');
    const cur = saved.current ? rowAtLines(result.lines, saved.current) : -1;
    if (cur >= 0) setCurrent(blockAt(model.blocks, model.displayRowOfSource(cur)));
    // The scroll is read back in the renders that follow; the place is written again from then on.
    setTimeout(() => {
      restoring.current = null;
    }, 0);
  }, [rowsDeferred]);

  const go = useCallback(
    (direction: NavigationDirection) => {
      const range = rowsRef.current?.getVisibleRange() ?? visible;
      // Moving starts from the change the indicator names, so that "変更 1 / n" and F7 lead to change 2.
      const next = navigateBlock(model.blocks, indicatedBlock(model.blocks, current, range), range, direction);
      if (next < 0) return;
      setCurrent(next);
      rowsRef.current?.scrollToRow(Math.max(0, model.blocks[next].startRow - NAVIGATION_CONTEXT_ROWS), 'start');
    },
    [model, current, visible],
  );
  const goRef = useRef(go);
  goRef.current = go;

  useImperativeHandle(
    ref,
    () => ({
      navigate: (direction) => goRef.current(direction),
      scrollToSourceRow: (sourceIndex, align = 'center') => rowsRef.current?.scrollToRow(model.displayRowOfSource(sourceIndex), align),
      focus: () => rowsRef.current?.focus(),
    }),
    [model],
  );

  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (isFindKey(event)) {
      event.preventDefault();
      searchRef.current?.focus();
      searchRef.current?.select();
      return;
    }
    const direction = navigationKey(event);
    if (direction === null || isTextEntryTarget(event.target)) return;
    event.preventDefault();
    go(direction);
  };

  useEffect(() => {
    const el = rootRef.current;
    if (!documentKeys || !el) return;
    keyboardViews.push(el);
    const markUsed = () => {
      lastUsedView = el;
    };
    el.addEventListener('pointerdown', markUsed);
    el.addEventListener('focusin', markUsed);
    const onDocumentKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || (event.target instanceof Node && el.contains(event.target))) return;
      const direction = navigationKey(event);
      // The browser's own find sees only the rows drawn; Ctrl+F on the page goes to the view's search.
      const find = isFindKey(event) && !event.shiftKey;
      if ((direction === null && !find) || isTextEntryTarget(event.target) || isTextEntryTarget(document.activeElement)) return;
      if (event.target instanceof Element && event.target.closest('.dv-view')) return; // another view handles its own keys
      if (!ownsDocumentKeys(el)) return;
      event.preventDefault();
      if (direction !== null) goRef.current(direction);
      else {
        searchRef.current?.focus();
        searchRef.current?.select();
      }
    };
    document.addEventListener('keydown', onDocumentKey);
    return () => {
      document.removeEventListener('keydown', onDocumentKey);
      el.removeEventListener('pointerdown', markUsed);
      el.removeEventListener('focusin', markUsed);
      keyboardViews.splice(keyboardViews.indexOf(el), 1);
      if (lastUsedView === el) lastUsedView = null;
    };
  }, [documentKeys]);

  const onExpandFold = useCallback(
    (row: FoldDisplayRow, how: FoldExpansion) => {
      setRevealState((prev) => {
        const next = new Map(prev.result === result ? prev.reveals : NO_REVEALS);
        next.set(row.foldId, revealMore(next.get(row.foldId), how));
        return { result, reveals: next };
      });
    },
    [result],
  );

  const find = (direction: NavigationDirection) => {
    const rows = found.rows;
    if (rows.length === 0) return;
    const top = sourceOf(rowsRef.current?.getVisibleRange().start ?? visible.start) ?? 0;
    const from = matchIndex >= 0 ? rows[matchIndex] : direction === 'next' ? top - 1 : top;
    const index = nextMatch(rows, from, direction);
    setMatch({ found, index });
    const target = rows[index];
    const displayRow = model.displayRowOfSource(target);
    const shown = model.rowAt(displayRow);
    if (shown.kind === 'fold') {
      pendingMatch.current = target;
      onExpandFold(shown, 'all');
    } else {
      rowsRef.current?.scrollToRow(displayRow, 'center');
    }
  };

  // Typing moves to the first match at or below the top of the view.
  const findRef = useRef(find);
  findRef.current = find;
  const searched = useRef('');
  useEffect(() => {
    if (searched.current === query) return;
    searched.current = query;
    if (query) findRef.current('next');
  }, [query, found]);

  const blocks = model.blocks;
  const shown = indicatedBlock(blocks, current, visible);
  const canGoNext = navigateBlock(blocks, shown, visible, 'next') >= 0;
  const canGoPrevious = navigateBlock(blocks, shown, visible, 'previous') >= 0;

  const empty = model.rowCount === 0;

  return (
    <div
      ref={rootRef}
      className={`dv-view${fitContentMaxHeight === undefined ? '' : ' dv-view-fit'}`}
      aria-label={ariaLabel}
      role="region"
      onKeyDown={onKeyDown}
    >
        <div className="dv-header">
          {header ? <div className="dv-header-slot">{header}</div> : null}
          <DiffSummary stats={result.stats} notes={notes} />
          <div className="dv-toolbar" role="toolbar" aria-label="表示の切り替え">
            <DisplayToggles options={options} onOptionsChange={onOptionsChange} />
            <SearchField
              ref={searchRef}
              query={query}
              onQueryChange={setQuery}
              index={matchIndex}
              count={found.rows.length}
              capped={found.capped}
              onFind={find}
              onClose={() => {
                setQuery('');
                rowsRef.current?.focus();
              }}
            />
            <ChangeNavigator index={shown} count={blocks.length} canPrevious={canGoPrevious} canNext={canGoNext} onNavigate={go} />
          </div>
        </div>
        <div className="dv-body">
          {empty ? (
            <p className="dv-empty-state">{options.changesOnly && result.lines.length > 0 ? '変更された行はありません' : '表示する行がありません'}</p>
          ) : rowsDeferred ? (
            <div className="dv-rows" aria-busy="true" />
          ) : (
            <DiffRows
              ref={rowsRef}
              source={source}
              layout={options.layout}
              showWhitespace={options.showWhitespace}
              showInlineHighlights={options.showInlineDiff}
              currentBlock={current >= 0 ? (blocks[current] ?? null) : null}
              longestCells={longest}
              onVisibleRangeChange={onVisibleRangeChange}
              onExpandFold={onExpandFold}
              fitContentMaxHeight={fitContentMaxHeight}
              contentKey={result}
              searchQuery={query}
              currentMatchSource={matchIndex >= 0 ? found.rows[matchIndex] : null}
              rowTitle={rowTitle}
            />
          )}
          <OverviewRuler
            rowCount={model.rowCount}
            marks={model.marks}
            visibleStart={visible.start}
            visibleEnd={visible.end}
            onJump={(row) => rowsRef.current?.scrollToRow(row, 'center')}
          />
        </div>
    </div>
  );
});

const NO_REVEALS: ReadonlyMap<number, FoldReveal> = new Map();

function isFindKey(event: { ctrlKey: boolean; metaKey: boolean; altKey: boolean; key: string }): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'f';
}
