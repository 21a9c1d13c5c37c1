// Virtualised rows of a comparison: only the visible rows (plus overscan) are in the DOM.
import {
  createContext,
  forwardRef,
  memo,
  useContext,
  useMemo,
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type ClipboardEvent as ReactClipboardEvent,
  type MouseEvent as ReactMouseEvent,
} from 'react';
import {
  contentSegments,
  selectionText,
  type ChangeBlock,
  type DiffLayout,
  type DisplayRow,
  type FoldDisplayRow,
  type FoldExpansion,
  FOLD_REVEAL_STEP,
  type HighlightRange,
  type Side,
  type SplitDisplayRow,
  type UnifiedDisplayRow,
} from './displayRows';
import {
  displayColumns,
  offsetForRow,
  OVERSCAN_ROWS,
  offsetForSpan,
  offsetsOfHeights,
  ROW_HEIGHT,
  scrollTopFor,
  variableViewportGeometry,
  viewportGeometry,
  virtualTop,
  wrappedRowLines,
  type ScrollAlign,
} from './viewport';
import type { RowSource } from './rowSource';
import { findRanges, type CaseFolding } from './search';
import './diffView.css';

// Rows are redrawn when the source object changes (new rows, a loaded page), not when its rows do.
export type { RowSource };


export interface DiffRowsHandle {
  scrollToRow(index: number, align?: ScrollAlign): void;
  getVisibleRange(): { start: number; end: number };
  focus(): void;
}

export interface DiffRowsProps {
  source: RowSource;
  layout: DiffLayout;
  showWhitespace?: boolean;
  /** Draw `inlineRanges` of rows (default true). */
  showInlineHighlights?: boolean;
  /** Rows of the change the user navigated to, marked in the gutter. */
  currentBlock?: ChangeBlock | null;
  /** Text to mark in every row (case ignored), e.g. from the view's search field. */
  searchQuery?: string;
  /** Source row (`sourceIndex`) of the search match the user moved to. */
  currentMatchSource?: number | null;
  /** How the search query's letters match (default: case ignored in any script). */
  searchCaseFolding?: CaseFolding;
  /** Longest cell per side in code units, when known, so the horizontal range is right before scrolling there. */
  longestCells?: { left: number; right: number };
  onVisibleRangeChange?: (start: number, end: number) => void;
  onExpandFold?: (row: FoldDisplayRow, how: FoldExpansion) => void;
  tabSize?: number;
  /** Wrap long lines instead of scrolling sideways; only for sources that offer `plainRowAt`. */
  wrapLines?: boolean;
  /**
   * Identity of what is compared: a new value resets the horizontal scroll and the measured widths.
   * Sources change more often (a page loaded, a fold opened) and keep both.
   */
  contentKey?: unknown;
  /** Size the rows to their content up to this many pixels (rows stacked in a page, e.g. patch files). */
  fitContentMaxHeight?: number;
  ariaLabel?: string;
  className?: string;
  /** A tooltip for a changed row (e.g. where it sits in a structured document); none when it gives undefined. */
  rowTitle?: RowTitle;
}

export type RowTitle = (row: SplitDisplayRow | UnifiedDisplayRow) => string | undefined;

export const DEFAULT_TAB_SIZE = 4;

/** Display settings the rows take when their view names none. */
export const DiffDisplayContext = createContext<{ tabSize: number; wrapLines: boolean }>({ tabSize: DEFAULT_TAB_SIZE, wrapLines: false });
export const TRUNCATED_SUFFIX = '… この行は表示を省略';
export const NO_NEWLINE_MARKER = '改行なし';
/** Columns added to a line's width in the scroll range: room for the truncation or missing-newline marker. */
const MARKER_COLUMNS = 12;
/** Horizontal padding of a content cell in pixels, added to the scroll range. */
const CELL_PADDING_PX = 24;
/** The content cell's left padding in the stylesheet. */
const CELL_PADDING_LEFT_PX = 8;

type ScrollSide = Side | 'unified';

function Content({
  text,
  ranges,
  showWhitespace,
  truncated,
  noNewline,
  showNoNewline,
  query,
  folding,
}: {
  text: string;
  ranges: HighlightRange[] | undefined;
  showWhitespace: boolean;
  truncated: boolean | undefined;
  noNewline: boolean;
  showNoNewline: boolean;
  query: string;
  folding: CaseFolding;
}) {
  const segments = contentSegments(text, ranges, showWhitespace, query ? findRanges(text, query, folding) : undefined);
  return (
    <span className="dv-text">
      {segments.map((seg, i) => {
        const cls = (seg.highlighted ? 'dv-hl' : '') + (seg.found ? ' dv-found' : '') + (seg.whitespace !== undefined ? ' dv-ws' : '');
        if (!cls) return seg.text;
        return (
          <span key={i} className={cls.trim()} data-ws={seg.whitespace}>
            {seg.text}
          </span>
        );
      })}
      {truncated ? <span className="dv-truncated" data-label={TRUNCATED_SUFFIX} /> : null}
      {noNewline && showNoNewline ? <span className="dv-no-eol" data-label={NO_NEWLINE_MARKER} title="ファイル末尾に改行がありません" /> : null}
    </span>
  );
}

interface RowViewProps {
  row: DisplayRow | null;
  index: number;
  top: number;
  /** Height of a wrapped row; unwrapped rows are one line. */
  height?: number;
  layout: DiffLayout;
  showWhitespace: boolean;
  showInline: boolean;
  current: boolean;
  query: string;
  folding: CaseFolding;
  currentMatch: boolean;
  onExpandFold?: (row: FoldDisplayRow, how: FoldExpansion) => void;
  title?: string;
}

function lineNo(n: number | null) {
  return n === null ? '' : String(n);
}

function SplitRowView({ row, showWhitespace, showInline, query, folding }: { row: SplitDisplayRow; showWhitespace: boolean; showInline: boolean; query: string; folding: CaseFolding }) {
  // The missing newline is worth pointing out without whitespace shown when it is the difference.
  const eolDiffers = row.leftNoNewlineAtEof !== row.rightNoNewlineAtEof && row.leftContent !== null && row.rightContent !== null;
  const showEol = showWhitespace || eolDiffers;
  const cells = (side: 'left' | 'right') => {
    const content = side === 'left' ? row.leftContent : row.rightContent;
    const empty = content === null ? ' dv-empty' : '';
    return (
      <>
        <span className={(side === 'left' ? 'dv-num' : 'dv-num dv-num-right') + empty} data-side={side}>
          {lineNo(side === 'left' ? row.leftLineNo : row.rightLineNo)}
        </span>
        <span className={`dv-cell dv-cell-${side}${empty}`} data-side={side}>
          {content !== null ? (
            <Content
              text={content}
              ranges={showInline ? row.inlineRanges?.[side] : undefined}
              showWhitespace={showWhitespace}
              truncated={side === 'left' ? row.leftTruncated : row.rightTruncated}
              noNewline={side === 'left' ? row.leftNoNewlineAtEof : row.rightNoNewlineAtEof}
              showNoNewline={showEol}
              query={query}
              folding={folding}
            />
          ) : null}
        </span>
      </>
    );
  };
  return (
    <>
      {cells('left')}
      {cells('right')}
    </>
  );
}

const UNIFIED_MARKERS = { equal: ' ', added: '+', removed: '−' } as const;

function UnifiedRowView({ row, showWhitespace, showInline, query, folding }: { row: UnifiedDisplayRow; showWhitespace: boolean; showInline: boolean; query: string; folding: CaseFolding }) {
  return (
    <>
      <span className="dv-num" data-side="unified">{lineNo(row.leftLineNo)}</span>
      <span className="dv-num" data-side="unified">{lineNo(row.rightLineNo)}</span>
      <span className="dv-marker" aria-hidden="true">{UNIFIED_MARKERS[row.kind]}</span>
      <span className="dv-cell" data-side="unified">
        <Content
          text={row.content}
          ranges={showInline ? row.inlineRanges : undefined}
          showWhitespace={showWhitespace}
          truncated={row.truncated}
          noNewline={row.noNewlineAtEof}
          showNoNewline={showWhitespace || (row.noNewlineAtEof && row.kind !== 'equal')}
          query={query}
          folding={folding}
        />
      </span>
    </>
  );
}

function foldRange(start: number | null, end: number | null): string | null {
  if (start === null || end === null) return null;
  return start === end ? `${start}` : `${start}–${end}`;
}

export function foldLabel(row: FoldDisplayRow): { action: string; range: string } {
  const left = foldRange(row.leftStartLineNo, row.leftEndLineNo);
  const right = foldRange(row.rightStartLineNo, row.rightEndLineNo);
  let range = '';
  if (left !== null && (left === right || right === null)) range = `${left} 行目`;
  else if (left === null && right !== null) range = `${right} 行目`;
  else if (left !== null && right !== null) range = `左 ${left} 行目・右 ${right} 行目`;
  return { action: `変更のない ${row.hiddenCount.toLocaleString('ja-JP')} 行を表示`, range };
}

const RowView = memo(function RowView({ row, index, top, height, layout, showWhitespace, showInline, current, query, folding, currentMatch, onExpandFold, title }: RowViewProps) {
  const style: CSSProperties = height === undefined ? { transform: `translateY(${top}px)` } : { transform: `translateY(${top}px)`, height };
  if (row === null) {
    return (
      <div className={`dv-row dv-row-${layout} dv-placeholder`} style={style} aria-busy="true" data-row={index}>
        <span className="dv-placeholder-bar" />
      </div>
    );
  }
  if (row.kind === 'fold') {
    const { action, range } = foldLabel(row);
    const stepped = row.hiddenCount > FOLD_REVEAL_STEP;
    return (
      <div className="dv-row dv-fold" style={style} data-row={index}>
        <button type="button" className="dv-fold-button" onClick={() => onExpandFold?.(row, 'all')} title="クリックで展開">
          <span className="dv-fold-action">{action}</span>
          {range ? <span className="dv-fold-range">{range}</span> : null}
        </button>
        {/* Edges that touch the start or end of the text have nothing to continue. */}
        {stepped && row.hiddenStart > 0 ? (
          <button type="button" className="dv-fold-step" onClick={() => onExpandFold?.(row, 'top')} title={`上側の ${FOLD_REVEAL_STEP} 行を表示`}>
            ↓ {FOLD_REVEAL_STEP} 行
          </button>
        ) : null}
        {stepped && !row.reachesEnd ? (
          <button type="button" className="dv-fold-step" onClick={() => onExpandFold?.(row, 'bottom')} title={`下側の ${FOLD_REVEAL_STEP} 行を表示`}>
            ↑ {FOLD_REVEAL_STEP} 行
          </button>
        ) : null}
      </div>
    );
  }
  const kindClass = row.layout === 'unified' && row.sourceKind === 'modified' ? `dv-${row.kind} dv-from-modified` : `dv-${row.kind}`;
  return (
    <div
      className={`dv-row dv-row-${row.layout} ${kindClass}`}
      style={style}
      data-row={index}
      data-current={current ? 'true' : undefined}
      data-gap={row.gapBefore ? 'true' : undefined}
      data-match={currentMatch ? 'current' : undefined}
      title={title}
    >
      {row.layout === 'split' ? (
        <SplitRowView row={row} showWhitespace={showWhitespace} showInline={showInline} query={query} folding={folding} />
      ) : (
        <UnifiedRowView row={row} showWhitespace={showWhitespace} showInline={showInline} query={query} folding={folding} />
      )}
    </div>
  );
});

/** Gutter width in characters, wide enough for the largest line number. */
function gutterChars(largest: number): number {
  return Math.max(3, String(Math.max(1, largest)).length) + 2;
}

function maxLineNo(row: DisplayRow): number {
  if (row.kind === 'fold') return Math.max(row.leftEndLineNo ?? 0, row.rightEndLineNo ?? 0);
  return Math.max(row.leftLineNo ?? 0, row.rightLineNo ?? 0);
}

interface SelectionPoint {
  row: number;
  side: ScrollSide;
  offset: number;
}

/** Row, side and text offset of one end of a selection; null outside row text. */
function selectionPoint(node: Node, offset: number): SelectionPoint | null {
  const element = node instanceof Element ? node : node.parentElement;
  const text = element?.closest('.dv-text');
  const cell = text?.closest('.dv-cell[data-side]');
  const row = cell?.closest('.dv-row[data-row]');
  if (!text || !cell || !row) return null;
  const before = document.createRange();
  before.selectNodeContents(text);
  before.setEnd(node, offset);
  return { row: Number(row.getAttribute('data-row')), side: cell.getAttribute('data-side') as ScrollSide, offset: before.toString().length };
}

function copiedText(range: Range, source: RowSource): string | null {
  const start = selectionPoint(range.startContainer, range.startOffset);
  const end = selectionPoint(range.endContainer, range.endOffset);
  if (!start || !end || start.side !== end.side || end.row < start.row) return null;
  return selectionText((i) => source.getRow(i), start.side, start.row, start.offset, end.row, end.offset);
}

const columnCache = new WeakMap<object, { left: number; right: number }>();

function rowColumns(row: DisplayRow, tabSize: number): { left: number; right: number } {
  const cached = columnCache.get(row);
  if (cached) return cached;
  let value = { left: 0, right: 0 };
  if (row.kind !== 'fold') {
    if (row.layout === 'split') {
      value = {
        left: row.leftContent === null ? 0 : displayColumns(row.leftContent, tabSize) + MARKER_COLUMNS,
        right: row.rightContent === null ? 0 : displayColumns(row.rightContent, tabSize) + MARKER_COLUMNS,
      };
    } else {
      const cols = displayColumns(row.content, tabSize) + MARKER_COLUMNS;
      value = { left: cols, right: cols };
    }
  }
  columnCache.set(row, value);
  return value;
}

/** Characters of the probe that measures the font's character width. */
const PROBE_CHARS = 20;
/** Room kept free at the end of a wrapped line, in pixels, so that rounding never pushes a character over. */
const WRAP_SLACK_PX = 4;

/** Characters a cell holds on one line at this viewport width. */
function columnsPerLine(viewportWidth: number, charWidth: number, gutter: number, layout: DiffLayout): number {
  const text = layout === 'split' ? (viewportWidth - 2 * gutter * charWidth) / 2 : viewportWidth - (2 * gutter + 2) * charWidth;
  return Math.max(1, Math.floor((text - CELL_PADDING_LEFT_PX - WRAP_SLACK_PX) / charWidth));
}

function wrappedOffsets(count: number, rowAt: (index: number) => DisplayRow, perLine: number, tabSize: number): Float64Array {
  return offsetsOfHeights(count, (i) => {
    const row = rowAt(i);
    if (row.kind === 'fold') return ROW_HEIGHT;
    const cells =
      row.layout === 'split'
        ? [row.leftContent === null ? 0 : displayColumns(row.leftContent, tabSize), row.rightContent === null ? 0 : displayColumns(row.rightContent, tabSize)]
        : [displayColumns(row.content, tabSize)];
    return wrappedRowLines(cells, perLine) * ROW_HEIGHT;
  });
}

export const DiffRows = forwardRef<DiffRowsHandle, DiffRowsProps>(function DiffRows(
  {
    source,
    layout,
    showWhitespace = false,
    showInlineHighlights = true,
    currentBlock = null,
    searchQuery = '',
    currentMatchSource = null,
    searchCaseFolding = 'full',
    longestCells,
    onVisibleRangeChange,
    onExpandFold,
    tabSize: tabSizeProp,
    wrapLines: wrapLinesProp,
    fitContentMaxHeight,
    contentKey,
    ariaLabel = '差分',
    className,
    rowTitle,
  },
  ref,
) {
  // A view that names no tab width uses the user's setting.
  const display = useContext(DiffDisplayContext);
  const tabSize = tabSizeProp ?? display.tabSize;
  const rootRef = useRef<HTMLDivElement>(null);
  const viewportRef = useRef<HTMLDivElement>(null);
  const barRefs = useRef<Partial<Record<ScrollSide, HTMLDivElement | null>>>({});
  const [scroll, setScroll] = useState({ top: 0, height: 0, width: 0 });
  const rowCount = source.rowCount;
  const widest = useRef({ contentKey, left: 0, right: 0, lineNo: 0 });
  if (widest.current.contentKey !== contentKey) widest.current = { contentKey, left: 0, right: 0, lineNo: 0 };
  const gutter = gutterChars(Math.max(rowCount, widest.current.lineNo));

  // Wrapping: each row is as high as its longest cell needs at the width a cell has, in
  // characters of the rows' monospace font (measured, since the text size is a setting).
  const wrap = (wrapLinesProp ?? display.wrapLines) && source.plainRowAt !== undefined;
  const probeRef = useRef<HTMLSpanElement>(null);
  const [charWidth, setCharWidth] = useState(0);
  useLayoutEffect(() => {
    if (!wrap || !probeRef.current) return;
    const measured = probeRef.current.getBoundingClientRect().width / PROBE_CHARS;
    if (measured > 0 && Math.abs(measured - charWidth) > 0.01) setCharWidth(measured);
  });
  const perLine = wrap && charWidth > 0 && scroll.width > 0 ? columnsPerLine(scroll.width, charWidth, gutter, layout) : 0;
  const offsets = useMemo(
    () => (perLine > 0 && source.plainRowAt ? wrappedOffsets(source.rowCount, source.plainRowAt, perLine, tabSize) : null),
    [perLine, source, tabSize],
  );
  const geometry = offsets
    ? variableViewportGeometry(scroll.top, scroll.height, offsets, OVERSCAN_ROWS)
    : viewportGeometry(scroll.top, scroll.height, rowCount, ROW_HEIGHT, OVERSCAN_ROWS);
  const offsetsRef = useRef(offsets);
  offsetsRef.current = offsets;

  const readScroll = useCallback(() => {
    const el = viewportRef.current;
    if (!el) return;
    setScroll((prev) =>
      prev.top === el.scrollTop && prev.height === el.clientHeight && prev.width === el.clientWidth
        ? prev
        : { top: el.scrollTop, height: el.clientHeight, width: el.clientWidth },
    );
  }, []);

  useLayoutEffect(() => {
    readScroll();
    const el = viewportRef.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => readScroll());
    observer.observe(el);
    return () => observer.disconnect();
  }, [readScroll]);

  // A shorter row list may leave the scroll position past its end.
  useLayoutEffect(() => {
    readScroll();
  }, [rowCount, readScroll]);

  const rangeCallback = useRef(onVisibleRangeChange);
  rangeCallback.current = onVisibleRangeChange;
  useEffect(() => {
    rangeCallback.current?.(geometry.start, geometry.end);
  }, [geometry.start, geometry.end]);

  const geometryRef = useRef(geometry);
  geometryRef.current = geometry;

  useImperativeHandle(
    ref,
    () => ({
      scrollToRow(index: number, align: ScrollAlign = 'nearest') {
        const el = viewportRef.current;
        if (!el) return;
        const count = source.rowCount;
        const row = Math.max(0, Math.min(count - 1, index));
        const height = el.clientHeight;
        const spans = offsetsRef.current;
        if (spans && spans.length === count + 1) {
          const full = spans[count];
          const current = virtualTop(el.scrollTop, height, full, 1);
          el.scrollTop = scrollTopFor(offsetForSpan(spans[row], spans[row + 1] - spans[row], align, current, height), height, full, 1);
        } else {
          const current = virtualTop(el.scrollTop, height, count);
          const offset = offsetForRow(row, align, current, height);
          el.scrollTop = scrollTopFor(offset, height, count);
        }
        readScroll();
      },
      getVisibleRange() {
        // Read the live position: a scroll may not have been rendered yet.
        const el = viewportRef.current;
        if (!el) return { start: geometryRef.current.start, end: geometryRef.current.end };
        const spans = offsetsRef.current;
        const live =
          spans && spans.length === source.rowCount + 1
            ? variableViewportGeometry(el.scrollTop, el.clientHeight, spans, 0)
            : viewportGeometry(el.scrollTop, el.clientHeight, source.rowCount, ROW_HEIGHT, 0);
        return { start: live.start, end: live.end };
      },
      focus() {
        viewportRef.current?.focus({ preventScroll: true });
      },
    }),
    [source, readScroll],
  );

  // Horizontal scrolling moves each side's text on its own, leaving line numbers in place.
  const setHorizontal = useCallback((side: ScrollSide, value: number) => {
    rootRef.current?.style.setProperty(`--dv-sx-${side}`, `${value}px`);
  }, []);

  useEffect(() => {
    const el = viewportRef.current;
    if (!el) return;
    const onWheel = (event: WheelEvent) => {
      const dx = event.deltaX !== 0 ? event.deltaX : event.shiftKey ? event.deltaY : 0;
      if (dx === 0 || Math.abs(dx) < Math.abs(event.shiftKey ? 0 : event.deltaY)) return;
      const target = event.target instanceof Element ? event.target.closest('[data-side]') : null;
      const side = (target?.getAttribute('data-side') as ScrollSide | null) ?? (layout === 'unified' ? 'unified' : 'left');
      const bar = barRefs.current[side];
      if (!bar) return;
      const before = bar.scrollLeft;
      bar.scrollLeft = before + dx;
      if (bar.scrollLeft !== before) event.preventDefault();
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [layout]);

  useEffect(() => {
    setHorizontal('left', 0);
    setHorizontal('right', 0);
    setHorizontal('unified', 0);
    for (const bar of Object.values(barRefs.current)) if (bar) bar.scrollLeft = 0;
  }, [layout, contentKey, setHorizontal]);

  // The fold's button goes away as it opens; the rows keep the focus rather than the page.
  const expandRef = useRef(onExpandFold);
  expandRef.current = onExpandFold;
  const expandFold = useCallback((row: FoldDisplayRow, how: FoldExpansion) => {
    if (rootRef.current?.contains(document.activeElement)) viewportRef.current?.focus({ preventScroll: true });
    expandRef.current?.(row, how);
  }, []);

  // Selecting text stays within the side where the drag began.
  const onMouseDown = useCallback((event: ReactMouseEvent) => {
    const target = event.target instanceof Element ? event.target.closest('.dv-cell[data-side]') : null;
    const side = target?.getAttribute('data-side');
    if (rootRef.current) rootRef.current.dataset.selectSide = side ?? '';
  }, []);

  // Copy builds the text from the rows, so blank lines survive and markers stay out.
  const sourceRef = useRef(source);
  sourceRef.current = source;
  const onCopy = useCallback((event: ReactClipboardEvent) => {
    const selection = window.getSelection();
    if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return;
    const text = copiedText(selection.getRangeAt(0), sourceRef.current);
    if (text === null) return;
    event.clipboardData.setData('text/plain', text);
    event.preventDefault();
  }, []);

  const rows: { index: number; row: DisplayRow | null }[] = [];
  for (let i = geometry.renderStart; i < geometry.renderEnd; i++) {
    const row = source.getRow(i);
    rows.push({ index: i, row });
    if (row) {
      const cols = rowColumns(row, tabSize);
      if (cols.left > widest.current.left) widest.current.left = cols.left;
      if (cols.right > widest.current.right) widest.current.right = cols.right;
      const n = maxLineNo(row);
      if (n > widest.current.lineNo) widest.current.lineNo = n;
    }
  }
  const leftCols = Math.max(widest.current.left, longestCells ? longestCells.left + MARKER_COLUMNS : 0);
  const rightCols = Math.max(widest.current.right, longestCells ? longestCells.right + MARKER_COLUMNS : 0);

  const inCurrent = (index: number) => currentBlock !== null && index >= currentBlock.startRow && index < currentBlock.endRow;

  const bar = (side: ScrollSide, cols: number) => (
    <div
      className="dv-hbar"
      data-side={side}
      ref={(el) => {
        barRefs.current[side] = el;
      }}
      onScroll={(e) => setHorizontal(side, e.currentTarget.scrollLeft)}
    >
      <div className="dv-hbar-track" style={{ width: `calc(${cols}ch + ${CELL_PADDING_PX}px)` }} />
    </div>
  );

  return (
    <div
      ref={rootRef}
      className={`dv-rows dv-layout-${layout}${className ? ` ${className}` : ''}`}
      style={{ ['--dv-tab-size' as string]: tabSize, ['--dv-gutter' as string]: `${gutter}ch` }}
      data-layout={layout}
      data-wrap={wrap ? 'true' : undefined}
    >
      {wrap ? (
        <span ref={probeRef} className="dv-measure" aria-hidden="true">
          {'0'.repeat(PROBE_CHARS)}
        </span>
      ) : null}
      <div
        ref={viewportRef}
        className="dv-viewport"
        style={fitContentMaxHeight === undefined ? undefined : { flex: 'none', height: Math.min(fitContentMaxHeight, offsets ? offsets[rowCount] : rowCount * ROW_HEIGHT) }}
        tabIndex={0}
        role="region"
        aria-label={ariaLabel}
        aria-roledescription="差分の行"
        onScroll={readScroll}
        onMouseDown={onMouseDown}
        onCopy={onCopy}
      >
        <div className="dv-spacer" style={{ height: geometry.scrollHeight }}>
          {rows.map(({ index, row }) => (
            <RowView
              key={index}
              row={row}
              index={index}
              top={(offsets ? offsets[index] : index * ROW_HEIGHT) + geometry.shift}
              height={offsets ? offsets[index + 1] - offsets[index] : undefined}
              layout={layout}
              showWhitespace={showWhitespace}
              showInline={showInlineHighlights}
              current={inCurrent(index)}
              query={searchQuery}
              folding={searchCaseFolding}
              currentMatch={currentMatchSource !== null && row !== null && row.kind !== 'fold' && row.sourceIndex === currentMatchSource}
              onExpandFold={onExpandFold ? expandFold : undefined}
              title={rowTitle && row !== null && row.kind !== 'fold' && row.kind !== 'equal' ? rowTitle(row) : undefined}
            />
          ))}
        </div>
      </div>
      <div className={`dv-hbars dv-row-${layout}`} hidden={wrap}>
        {layout === 'split' ? (
          <>
            <span />
            {bar('left', leftCols)}
            <span />
            {bar('right', rightCols)}
          </>
        ) : (
          <>
            <span />
            <span />
            <span />
            {bar('unified', Math.max(leftCols, rightCols))}
          </>
        )}
      </div>
    </div>
  );
});
