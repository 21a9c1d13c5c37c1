// The grid of one compared sheet, virtualised in rows and columns: only the cells in view
// (and a few beyond) exist in the page, so half a million cells scroll like fifty. The
// column letters and row numbers stay in place while the cells scroll under them.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { cellAt, cellName, columnLetters, mergeKey, type SheetDiff } from './excelDiff';
import {
  DEFAULT_COLUMN_WIDTH,
  DEFAULT_ROW_HEIGHT,
  MIN_COLUMN_WIDTH,
  MIN_ROW_HEIGHT,
  prefixSums,
  scrollToShow,
  visibleRange,
} from './gridLayout';
import { cellDisplayText, cellTooltip } from './sheetView';

const HEADER_HEIGHT = 24;
/**
 * Cells that are new to the page in one frame. Laying out a whole screen of new cells at
 * once (about 600 when a sheet opens or a scroll jumps) held WebKit's page for over 100 ms;
 * the rest follow in the next frames, those in view before those beyond its edges.
 */
export const NEW_CELLS_PER_FRAME = 240;
const ROW_HEADER_MIN_WIDTH = 44;
const ROW_HEADER_CHAR_WIDTH = 8;

export interface GridCell {
  row: number;
  col: number;
}

export interface SheetGridProps {
  sheet: SheetDiff;
  selected: GridCell | null;
  onSelect: (cell: GridCell) => void;
  /** Brought into view whenever the request object changes. */
  reveal: GridCell | null;
}

function rowLabel(sheet: SheetDiff, row: number): { text: string; title?: string } {
  const sources = sheet.rowSources;
  if (!sources) return { text: String(row + 1) };
  const l = sources.left[row];
  const r = sources.right[row];
  const side = (n: number) => (n >= 0 ? String(n + 1) : '–');
  return {
    text: `${side(l)} │ ${side(r)}`,
    title: `変更前 ${l >= 0 ? `${l + 1} 行目` : 'なし'} / 変更後 ${r >= 0 ? `${r + 1} 行目` : 'なし'}`,
  };
}

/** Head of the merge that hides each covered cell, to draw a head scrolled partly out of view. */
function headsOfCovered(sheet: SheetDiff): Map<string, GridCell> {
  const heads = new Map<string, GridCell>();
  for (const [key, span] of sheet.merges.mergeHeads) {
    const [row, col] = key.split(',').map(Number);
    for (let r = row; r < row + span.rs; r++) for (let c = col; c < col + span.cs; c++) if (r !== row || c !== col) heads.set(mergeKey(r, c), { row, col });
  }
  return heads;
}

interface CellProps {
  sheet: SheetDiff;
  row: number;
  col: number;
  top: number;
  left: number;
  width: number;
  height: number;
  selected: boolean;
  onSelect: (cell: GridCell) => void;
}

/** One drawn cell. Memoised on plain props: a scroll draws only the cells that came into view. */
const Cell = memo(function Cell({ sheet, row, col, top, left, width, height, selected, onSelect }: CellProps) {
  const cell = cellAt(sheet, row, col);
  const name = cellName(row, col);
  return (
    <div
      className="ss-cell"
      role="gridcell"
      data-status={cell.status}
      data-cell={name}
      data-selected={selected ? 'true' : undefined}
      aria-selected={selected}
      title={cellTooltip(cell)}
      // Centred by its line height: a block lays out in about half the time of a flex box.
      style={{ top, left, width, height, lineHeight: `${Math.max(0, height - 1)}px` }}
    >
      <span className="ss-cell-text">{cellDisplayText(cell)}</span>
      {cell.status !== 'same' ? (
        <button type="button" className="ss-cell-select" aria-label={`${sheet.name} ${name} を選択`} onClick={() => onSelect({ row, col })}>
          選択
        </button>
      ) : null}
    </div>
  );
});

export const SheetGrid = memo(function SheetGrid({ sheet, selected, onSelect, reveal }: SheetGridProps) {
  const bodyRef = useRef<HTMLDivElement>(null);
  const [scroll, setScroll] = useState({ top: 0, left: 0 });
  // Unknown until the body is laid out: the cells are drawn once, for the size they really get.
  const [viewport, setViewport] = useState<{ width: number; height: number } | null>(null);
  const frame = useRef<number | null>(null);
  // The cells of the last commit; a cell already there costs nothing to draw again.
  const committed = useRef<{ sheet: SheetDiff; keys: Set<string> } | null>(null);
  const [, drawMore] = useState(0);

  const rowOffsets = useMemo(() => prefixSums(sheet.rowHeights, sheet.numRows, DEFAULT_ROW_HEIGHT, MIN_ROW_HEIGHT), [sheet]);
  const colOffsets = useMemo(() => prefixSums(sheet.cols, sheet.numCols, DEFAULT_COLUMN_WIDTH, MIN_COLUMN_WIDTH), [sheet]);
  const coveredHeads = useMemo(() => headsOfCovered(sheet), [sheet]);
  const rowHeaderWidth = useMemo(() => {
    const widest = sheet.rowSources ? `${sheet.numRows} │ ${sheet.numRows}`.length : String(sheet.numRows).length;
    return Math.max(ROW_HEADER_MIN_WIDTH, widest * ROW_HEADER_CHAR_WIDTH + 12);
  }, [sheet]);

  useLayoutEffect(() => {
    const body = bodyRef.current;
    if (!body) return;
    const measure = () =>
      setViewport((current) =>
        current !== null && current.width === body.clientWidth && current.height === body.clientHeight
          ? current
          : { width: body.clientWidth, height: body.clientHeight },
      );
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(body);
    return () => observer?.disconnect();
  }, []);

  // A new sheet starts at its top-left corner.
  useLayoutEffect(() => {
    const body = bodyRef.current;
    if (!body) return;
    body.scrollTop = 0;
    body.scrollLeft = 0;
    setScroll((current) => (current.top === 0 && current.left === 0 ? current : { top: 0, left: 0 }));
  }, [sheet]);

  useEffect(() => {
    const body = bodyRef.current;
    if (!body || reveal === null) return;
    const top = scrollToShow(body.scrollTop, body.clientHeight, rowOffsets[reveal.row], rowOffsets[reveal.row + 1]);
    const left = scrollToShow(body.scrollLeft, body.clientWidth, colOffsets[reveal.col], colOffsets[reveal.col + 1]);
    body.scrollTop = top;
    body.scrollLeft = left;
    setScroll({ top: body.scrollTop, left: body.scrollLeft });
  }, [reveal, rowOffsets, colOffsets]);

  useEffect(() => () => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
  }, []);

  const onScroll = () => {
    if (frame.current !== null) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      const body = bodyRef.current;
      if (body) setScroll({ top: body.scrollTop, left: body.scrollLeft });
    });
  };

  const none = { first: 0, end: 0 };
  const rows = viewport === null ? none : visibleRange(rowOffsets, scroll.top, viewport.height);
  const cols = viewport === null ? none : visibleRange(colOffsets, scroll.left, viewport.width);
  const inViewRows = viewport === null ? none : visibleRange(rowOffsets, scroll.top, viewport.height, 0);
  const inViewCols = viewport === null ? none : visibleRange(colOffsets, scroll.left, viewport.width, 0);
  const before = committed.current?.sheet === sheet ? committed.current.keys : null;
  let budget = NEW_CELLS_PER_FRAME;
  let deferred = false;
  const totalWidth = colOffsets[sheet.numCols];
  const totalHeight = rowOffsets[sheet.numRows];

  const cells: React.ReactNode[] = [];
  const drawn = new Set<string>();
  const drawCell = (row: number, col: number) => {
    const key = mergeKey(row, col);
    if (drawn.has(key)) return;
    if (!before?.has(key)) {
      if (budget === 0) {
        deferred = true;
        return;
      }
      budget--;
    }
    drawn.add(key);
    const span = sheet.merges.mergeHeads.get(key);
    const rowEnd = span ? row + span.rs : row + 1;
    const colEnd = span ? col + span.cs : col + 1;
    cells.push(
      <Cell
        key={key}
        sheet={sheet}
        row={row}
        col={col}
        top={rowOffsets[row]}
        left={colOffsets[col]}
        width={colOffsets[colEnd] - colOffsets[col]}
        height={rowOffsets[rowEnd] - rowOffsets[row]}
        selected={selected !== null && selected.row === row && selected.col === col}
        onSelect={onSelect}
      />,
    );
  };
  const drawArea = (rowRange: { first: number; end: number }, colRange: { first: number; end: number }) => {
    for (let r = rowRange.first; r < rowRange.end; r++) {
      for (let c = colRange.first; c < colRange.end; c++) {
        const head = coveredHeads.get(mergeKey(r, c));
        if (head) drawCell(head.row, head.col);
        else drawCell(r, c);
      }
    }
  };
  drawArea(inViewRows, inViewCols);
  drawArea(rows, cols);

  useLayoutEffect(() => {
    committed.current = { sheet, keys: drawn };
  });
  useEffect(() => {
    if (!deferred) return;
    const id = requestAnimationFrame(() => drawMore((n) => n + 1));
    return () => cancelAnimationFrame(id);
  });

  const columnHeaders: React.ReactNode[] = [];
  for (let c = cols.first; c < cols.end; c++) {
    columnHeaders.push(
      <div key={c} className="ss-col-header" role="columnheader" style={{ left: colOffsets[c], width: colOffsets[c + 1] - colOffsets[c] }}>
        {columnLetters(c)}
      </div>,
    );
  }
  const rowHeaders: React.ReactNode[] = [];
  for (let r = rows.first; r < rows.end; r++) {
    const label = rowLabel(sheet, r);
    rowHeaders.push(
      <div key={r} className="ss-row-header" role="rowheader" title={label.title} style={{ top: rowOffsets[r], height: rowOffsets[r + 1] - rowOffsets[r] }}>
        {label.text}
      </div>,
    );
  }

  return (
    <div
      className="ss-grid"
      role="grid"
      aria-label={`${sheet.name} のセル`}
      aria-rowcount={sheet.numRows}
      aria-colcount={sheet.numCols}
      style={{ gridTemplateColumns: `${rowHeaderWidth}px 1fr`, gridTemplateRows: `${HEADER_HEIGHT}px 1fr` }}
    >
      <div className="ss-corner" aria-hidden="true" />
      <div className="ss-col-headers">
        <div className="ss-strip" style={{ width: totalWidth, transform: `translateX(${-scroll.left}px)` }}>
          {columnHeaders}
        </div>
      </div>
      <div className="ss-row-headers">
        <div className="ss-strip" style={{ height: totalHeight, transform: `translateY(${-scroll.top}px)` }}>
          {rowHeaders}
        </div>
      </div>
      <div className="ss-body" ref={bodyRef} onScroll={onScroll} data-testid="sheet-grid-body">
        <div className="ss-canvas" style={{ width: totalWidth, height: totalHeight }}>
          {cells}
        </div>
      </div>
    </div>
  );
});
