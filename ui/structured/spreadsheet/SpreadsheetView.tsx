// The spreadsheet comparison view: the comparison of two workbook record texts shown as
// sheet tabs and a grid per sheet. It takes its inputs, options and a publish callback,
// nothing of the workspace itself.
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import type { WorkerPort } from '../../diff_engine/workerClient';
import { cellName, columnLetters, workbookSummaryText, type AlignmentMode, type SheetDiff, type WorkbookDiff } from './excelDiff';
import { EXCEL_DIFF_MAX_ATTEMPTS, failureStageLine, retryStateOf } from './excelDiffClient';
import { SheetGrid, type GridCell } from './SheetGrid';
import {
  activeSheetIndex,
  changedCellPosition,
  parseNavigatorId,
  sheetTabLabel,
  sheetTabTooltip,
  stepChangedCell,
  stepSheet,
  workbookNavigator,
  workbookSummary,
  type CellSelection,
  type WorkbookNavigator,
} from './sheetView';
import { useWorkbookComparison, type ExcelComparisonStatus, type WorkbookComparisonState } from './useWorkbookComparison';
import './spreadsheet.css';

export interface WorkbookInput {
  content: string;
  filename: string;
}

/** What the view hands to its host after each result or selection change. */
export interface SpreadsheetPublication {
  summary: ReturnType<typeof workbookSummary>;
  navigator: WorkbookNavigator;
  /** Change navigation over the sheets that differ, unit "シート". */
  changeNavigation: { unit: 'シート'; count: number; index: number; next(): void; previous(): void };
  goTo(id: string): void;
}

export interface SpreadsheetViewProps {
  left: WorkbookInput;
  right: WorkbookInput;
  alignment: AlignmentMode;
  onAlignmentChange: (alignment: AlignmentMode) => void;
  /** The summary bar is left out where the host's header already carries the summary. */
  showSummaryBar?: boolean;
  header?: ReactNode;
  /** False while the host hides the view: F7 belongs to whatever is shown. */
  active?: boolean;
  token?: string | number | null;
  onStatus?: (status: ExcelComparisonStatus) => void;
  onPublish?: (publication: SpreadsheetPublication | null) => void;
  createWorker?: () => Worker | WorkerPort;
}

function ComputingNotice({ state }: { state: Extract<WorkbookComparisonState, { status: 'running' }> }) {
  const progress = state.progress;
  const fallback = progress?.pipelineStage === 'compare' ? 'Excel データを比較しています…' : 'Excel データを解析しています…';
  return (
    <div className="ws-notice ss-computing" role="status" aria-busy="true">
      <span className="ss-spinner" aria-hidden="true" />
      <p className="ws-notice-title">{progress?.message ?? fallback}</p>
    </div>
  );
}

function FailurePanel({ state, onRetry }: { state: Extract<WorkbookComparisonState, { status: 'failed' }>; onRetry: () => void }) {
  const { error, attempt } = state;
  const canRetry = retryStateOf(error, attempt) === '再試行可能';
  return (
    <div className="ws-notice ws-notice-error" role="alert">
      <p className="ws-notice-title">Excel データの解析に失敗しました</p>
      <p className="ws-notice-description">{error.message}</p>
      <p className="ws-muted">{failureStageLine(error, attempt)}</p>
      <p className="ws-muted">
        試行 {attempt} / {EXCEL_DIFF_MAX_ATTEMPTS}
      </p>
      {canRetry ? (
        <button type="button" className="ws-button" onClick={onRetry}>
          再試行
        </button>
      ) : (
        <button type="button" className="ws-button" disabled>
          再試行不可
        </button>
      )}
    </div>
  );
}

function SheetTabs({ diff, active, onPick }: { diff: WorkbookDiff; active: number; onPick: (index: number) => void }) {
  return (
    <div className="ss-tabs" role="tablist" aria-label="シート">
      {diff.sheets.map((sheet, index) => {
        const label = sheetTabLabel(sheet);
        return (
          <button
            key={sheet.name}
            type="button"
            role="tab"
            className="ss-tab"
            data-status={sheet.status}
            aria-selected={index === active}
            title={sheetTabTooltip(sheet)}
            onClick={() => onPick(index)}
          >
            <span className="ss-tab-name">{sheet.name}</span>
            {label !== null ? <span className="ss-tab-badge">{label}</span> : null}
          </button>
        );
      })}
    </div>
  );
}

function AlignmentControls({ alignment, numCols, onChange }: { alignment: AlignmentMode; numCols: number; onChange: (a: AlignmentMode) => void }) {
  const aligned = alignment.mode === 'rows';
  const keyColumn = alignment.mode === 'rows' ? alignment.keyColumn : null;
  const modeText = aligned ? `比較方法: 行を揃える${keyColumn === null ? '（行全体で対応付け）' : `（キー列 ${columnLetters(keyColumn)}）`}` : '比較方法: セル位置（既定）';
  return (
    <div className="ss-mode">
      <label className="ws-toggle">
        <input
          type="checkbox"
          checked={aligned}
          onChange={(event) => onChange(event.currentTarget.checked ? { mode: 'rows', keyColumn: null } : { mode: 'positional' })}
        />
        行を揃える
      </label>
      {aligned ? (
        <label className="ss-key">
          キー列
          <select
            value={keyColumn === null ? '' : String(keyColumn)}
            onChange={(event) => onChange({ mode: 'rows', keyColumn: event.currentTarget.value === '' ? null : Number(event.currentTarget.value) })}
          >
            <option value="">なし（行全体）</option>
            {Array.from({ length: Math.max(numCols, keyColumn === null ? 0 : keyColumn + 1) }, (_, c) => (
              <option key={c} value={c}>
                {columnLetters(c)}
              </option>
            ))}
          </select>
        </label>
      ) : null}
      <span className="ss-mode-text" data-testid="alignment-mode">
        {modeText}
      </span>
    </div>
  );
}

function SheetBody({ sheet, selected, onSelect, reveal }: { sheet: SheetDiff; selected: GridCell | null; onSelect: (c: GridCell) => void; reveal: GridCell | null }) {
  if (sheet.status === 'too-large') {
    return (
      <div className="ws-notice" role="status">
        <p className="ws-notice-title">シートが大きすぎて比較できません</p>
        <p className="ws-notice-description">
          {sheet.numRows.toLocaleString('en-US')} 行 × {sheet.numCols.toLocaleString('en-US')} 列。ブラウザのメモリを保護するため、500,000 セルを超えるシートは比較していません。
        </p>
      </div>
    );
  }
  if (sheet.numRows === 0 || sheet.numCols === 0) {
    return (
      <div className="ws-notice" role="status">
        <p className="ws-notice-title">（空のシート）</p>
      </div>
    );
  }
  return (
    <>
      {sheet.mergesDiffer ? (
        <p className="ss-banner" role="note">
          左右で結合セルの構成が異なります。結合は解除して個別セルで表示しています。
        </p>
      ) : null}
      <SheetGrid sheet={sheet} selected={selected} onSelect={onSelect} reveal={reveal} />
    </>
  );
}

function isTyping(target: EventTarget | null): boolean {
  const element = target as HTMLElement | null;
  return !!element && (element.tagName === 'INPUT' || element.tagName === 'TEXTAREA' || element.tagName === 'SELECT' || element.isContentEditable);
}

function ComparedWorkbook({
  diff,
  left,
  right,
  alignment,
  onAlignmentChange,
  showSummaryBar,
  active,
  onPublish,
}: {
  diff: WorkbookDiff;
  left: WorkbookInput;
  right: WorkbookInput;
  alignment: AlignmentMode;
  onAlignmentChange: (a: AlignmentMode) => void;
  showSummaryBar: boolean;
  active: boolean;
  onPublish?: SpreadsheetViewProps['onPublish'];
}) {
  const [picked, setPicked] = useState<string | null>(null);
  const [selection, setSelection] = useState<CellSelection | null>(null);
  const [reveal, setReveal] = useState<GridCell | null>(null);
  const activeIndex = activeSheetIndex(diff, picked);
  const sheet = diff.sheets[activeIndex] as SheetDiff | undefined;
  const summaryText = useMemo(() => workbookSummaryText(diff), [diff]);
  const selected = sheet && selection?.sheet === sheet.name ? { row: selection.row, col: selection.col } : null;

  const select = useCallback((sheetName: string, cell: GridCell, scroll: boolean) => {
    setSelection({ sheet: sheetName, ...cell });
    if (scroll) setReveal({ ...cell });
  }, []);

  const pickSheet = useCallback(
    (index: number) => {
      const target = diff.sheets[index];
      if (target) setPicked(target.name);
    },
    [diff],
  );

  const stepCell = useCallback(
    (direction: 'next' | 'previous') => {
      if (!sheet || sheet.cells === null) return;
      const from = selected ? selected.row * sheet.numCols + selected.col : direction === 'next' ? -1 : sheet.numRows * sheet.numCols;
      const index = stepChangedCell(sheet, from, direction);
      if (index === null) return;
      select(sheet.name, { row: Math.floor(index / sheet.numCols), col: index % sheet.numCols }, true);
    },
    [sheet, selected, select],
  );

  useEffect(() => {
    if (!active) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'F7' || event.altKey || event.ctrlKey || event.metaKey || isTyping(event.target)) return;
      event.preventDefault();
      stepCell(event.shiftKey ? 'previous' : 'next');
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [active, stepCell]);

  useEffect(() => {
    if (!onPublish) return;
    const steps = diff.sheets.filter((s) => s.status !== 'same').length;
    onPublish({
      summary: workbookSummary(diff, summaryText),
      navigator: workbookNavigator(diff, activeIndex, selection),
      changeNavigation: {
        unit: 'シート',
        count: steps,
        index: diff.sheets.slice(0, activeIndex + 1).filter((s) => s.status !== 'same').length - 1,
        next: () => {
          const to = stepSheet(diff, activeIndex, 'next');
          if (to !== null) pickSheet(to);
        },
        previous: () => {
          const to = stepSheet(diff, activeIndex, 'previous');
          if (to !== null) pickSheet(to);
        },
      },
      goTo: (id) => {
        const target = parseNavigatorId(id);
        if (!target) return;
        setPicked(target.sheet);
        if (target.cell) select(target.sheet, target.cell, true);
      },
    });
  }, [diff, activeIndex, selection, summaryText, onPublish, pickSheet, select]);
  useEffect(() => () => onPublish?.(null), [onPublish]);

  const totalChanged = useMemo(() => (sheet?.cells ? changedCellPosition(sheet, 0).total : 0), [sheet]);
  const selectedChanged = !!(sheet?.cells && selected && sheet.cells.statuses[selected.row * sheet.numCols + selected.col] !== 0);
  const positionText =
    totalChanged === 0
      ? '差分セルなし'
      : `${selectedChanged && sheet && selected ? changedCellPosition(sheet, selected.row * sheet.numCols + selected.col).before + 1 : '–'} / ${totalChanged.toLocaleString('en-US')}`;

  return (
    <div className="ss-view" data-alignment={alignment.mode}>
      <div className="ss-toolbar">
        {showSummaryBar ? (
          <p className="ss-summary-bar">
            <span className="ss-names">
              {left.filename} ↔ {right.filename}
            </span>
            <span className="ss-summary" data-testid="spreadsheet-summary">
              {summaryText}
            </span>
          </p>
        ) : null}
        <AlignmentControls alignment={alignment} numCols={sheet?.numCols ?? 0} onChange={onAlignmentChange} />
        <div className="ss-cell-nav">
          <button type="button" className="ws-button" onClick={() => stepCell('previous')} disabled={totalChanged === 0} title="前の差分セル (Shift+F7)">
            前の差分セル
          </button>
          <button type="button" className="ws-button" onClick={() => stepCell('next')} disabled={totalChanged === 0} title="次の差分セル (F7)">
            次の差分セル
          </button>
          <span className="ws-muted" aria-live="polite" data-testid="cell-position">
            {selected ? `${cellName(selected.row, selected.col)} · ` : ''}
            {positionText}
          </span>
        </div>
      </div>
      <SheetTabs diff={diff} active={activeIndex} onPick={pickSheet} />
      <div className="ss-sheet">
        {sheet ? (
          <SheetBody sheet={sheet} selected={selected} onSelect={(cell) => select(sheet.name, cell, false)} reveal={reveal} />
        ) : (
          <div className="ws-notice" role="status">
            <p className="ws-notice-title">（空のシート）</p>
          </div>
        )}
      </div>
    </div>
  );
}

export function SpreadsheetView(props: SpreadsheetViewProps) {
  const { left, right, alignment, onAlignmentChange, showSummaryBar = true, header, active = true, token, onStatus, onPublish, createWorker } = props;
  const { state, retry } = useWorkbookComparison({ left: left.content, right: right.content, alignment, token, onStatus, createWorker });
  let body: ReactNode;
  if (state.status === 'running') body = <ComputingNotice state={state} />;
  else if (state.status === 'failed') body = <FailurePanel state={state} onRetry={retry} />;
  else
    body = (
      <ComparedWorkbook
        diff={state.diff}
        left={left}
        right={right}
        alignment={alignment}
        onAlignmentChange={onAlignmentChange}
        showSummaryBar={showSummaryBar}
        active={active}
        onPublish={onPublish}
      />
    );
  return (
    <div className="ws-results ws-results-spreadsheet">
      {header}
      <div className="ws-results-body ss-results-body">{body}</div>
    </div>
  );
}
