// The spreadsheet comparison view: the comparison of two workbook record texts shown as
// sheet tabs and a grid per sheet. It takes its inputs, options and a publish callback,
// nothing of the workspace itself.
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import type { WorkerPort } from '../../diff_engine/workerClient';
import { cellName, columnLetters, workbookSummaryText, type AlignmentMode, type SheetDiff, type WorkbookDiff } from './excelDiff';
import { groupDigits } from './numberText';
import { EXCEL_DIFF_MAX_ATTEMPTS, failureStageLine, retryStateOf } from './excelDiffClient';
import { SheetGrid, type GridCell } from './SheetGrid';
import {
  activeSheetIndex,
  changedCellPosition,
  changedSheetIndexes,
  navigatorActiveId,
  navigatorNodes,
  navigatorNote,
  parseNavigatorId,
  sheetTabLabel,
  sheetTabTooltip,
  stepChangedCell,
  stepSheet,
  workbookSummary,
  type CellSelection,
  type NavigatorNode,
} from './sheetView';
import { useWorkbookComparison, type ExcelComparisonStatus, type WorkbookComparisonState } from './useWorkbookComparison';
import './spreadsheet.css';

export interface WorkbookInput {
  content: string;
  filename: string;
}

export interface SpreadsheetNavigator {
  unit: 'シート・セル';
  items: readonly NavigatorNode[];
  activeId: string | null;
  /** Changes with every new result, so a list can tell new items from the same ones. */
  revision: string;
  note?: string;
  goTo(id: string): void;
  /** Next and previous go from sheet to changed sheet. */
  changes: { unit: 'シート'; count: number; index: number | null; step(direction: 'next' | 'previous'): void };
}

/** Where the view tells its host what it shows; null withdraws it. */
export interface SpreadsheetPublisher {
  summary(summary: ReturnType<typeof workbookSummary> | null): void;
  navigator(navigator: SpreadsheetNavigator | null): void;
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
  onStatus?: (status: ExcelComparisonStatus | null) => void;
  publish?: SpreadsheetPublisher;
  createWorker?: () => Worker | WorkerPort;
}

function ComputingNotice({ state, onCancel }: { state: Extract<WorkbookComparisonState, { status: 'running' }>; onCancel: () => void }) {
  const progress = state.progress;
  const fallback = progress?.pipelineStage === 'compare' ? 'Excel データを比較しています…' : 'Excel データを解析しています…';
  return (
    <div className="ws-notice ss-computing" role="status" aria-busy="true">
      <span className="ss-spinner" aria-hidden="true" />
      <p className="ws-notice-title">{progress?.message ?? fallback}</p>
      <button type="button" className="ws-button" aria-label="比較をキャンセル" onClick={onCancel}>
        キャンセル
      </button>
    </div>
  );
}

function CancelledNotice({ onRerun }: { onRerun: () => void }) {
  return (
    <div className="ws-notice" role="status">
      <p className="ws-notice-title">Excel データの比較を中止しました</p>
      <p className="ws-notice-description">読み込んだファイルはそのままです。</p>
      <button type="button" className="ws-button" onClick={onRerun}>
        もう一度比較する
      </button>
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
          {groupDigits(sheet.numRows)} 行 × {groupDigits(sheet.numCols)} 列。ブラウザのメモリを保護するため、500,000 セルを超えるシートは比較していません。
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

/** Revisions of published navigators, unique within the page. */
let revisions = 0;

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
  publish,
  picked,
  onPick,
}: {
  diff: WorkbookDiff;
  left: WorkbookInput;
  right: WorkbookInput;
  alignment: AlignmentMode;
  onAlignmentChange: (a: AlignmentMode) => void;
  showSummaryBar: boolean;
  active: boolean;
  publish?: SpreadsheetPublisher;
  /** The sheet the user picked; kept by the view across results, so switching the mode stays on it. */
  picked: string | null;
  onPick: (name: string) => void;
}) {
  const setPicked = onPick;
  const [selection, setSelection] = useState<CellSelection | null>(null);
  const [reveal, setReveal] = useState<CellSelection | null>(null);
  const activeIndex = activeSheetIndex(diff, picked);
  const sheet = diff.sheets[activeIndex] as SheetDiff | undefined;
  const summaryText = useMemo(() => workbookSummaryText(diff), [diff]);
  const sheetName = sheet?.name ?? null;
  // Kept by identity while the selection stands, so the memoised grid does not draw again for nothing.
  const selected = useMemo(
    () => (sheetName !== null && selection?.sheet === sheetName ? { row: selection.row, col: selection.col } : null),
    [sheetName, selection],
  );

  const select = useCallback((sheetName: string, cell: GridCell, scroll: boolean) => {
    setSelection({ sheet: sheetName, ...cell });
    if (scroll) setReveal({ sheet: sheetName, ...cell });
  }, []);

  // A cell to bring into view belongs to its sheet: another sheet opens at its top-left corner.
  const revealInSheet = useMemo(() => (reveal !== null && reveal.sheet === sheetName ? { row: reveal.row, col: reveal.col } : null), [reveal, sheetName]);

  const selectInSheet = useCallback((cell: GridCell) => {
    if (sheetName !== null) select(sheetName, cell, false);
  }, [sheetName, select]);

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

  const items = useMemo(() => navigatorNodes(diff), [diff]);
  const revision = useMemo(() => `${++revisions}`, [diff]);
  const activeId = navigatorActiveId(diff, activeIndex, selection);
  const goTo = useCallback(
    (id: string) => {
      const target = parseNavigatorId(id);
      if (!target || !diff.sheets.some((s) => s.name === target.sheet)) return;
      setPicked(target.sheet);
      if (target.cell) select(target.sheet, target.cell, true);
    },
    [diff, select],
  );
  const summaryOf = publish?.summary;
  const navigatorOf = publish?.navigator;
  useEffect(() => {
    summaryOf?.(workbookSummary(diff, summaryText));
  }, [diff, summaryText, summaryOf]);
  useEffect(() => {
    const steps = changedSheetIndexes(diff);
    const changes: SpreadsheetNavigator['changes'] = {
      unit: 'シート',
      count: steps.length,
      index: steps.includes(activeIndex) ? steps.indexOf(activeIndex) : null,
      step: (direction: 'next' | 'previous') => {
        const to = stepSheet(diff, activeIndex, direction);
        if (to !== null) pickSheet(to);
      },
    };
    navigatorOf?.({ unit: 'シート・セル', items, activeId, revision, note: navigatorNote(diff), goTo, changes });
  }, [diff, items, activeId, activeIndex, pickSheet, revision, goTo, navigatorOf]);
  useEffect(
    () => () => {
      summaryOf?.(null);
      navigatorOf?.(null);
    },
    [summaryOf, navigatorOf],
  );

  const changedSheets = useMemo(() => changedSheetIndexes(diff), [diff]);
  const stepToSheet = (direction: 'next' | 'previous') => {
    const to = stepSheet(diff, activeIndex, direction);
    if (to !== null) pickSheet(to);
  };

  const totalChanged = useMemo(() => (sheet?.cells ? changedCellPosition(sheet, 0).total : 0), [sheet]);
  const selectedChanged = !!(sheet?.cells && selected && sheet.cells.statuses[selected.row * sheet.numCols + selected.col] !== 0);
  const positionText =
    totalChanged === 0
      ? '差分セルなし'
      : `${selectedChanged && sheet && selected ? changedCellPosition(sheet, selected.row * sheet.numCols + selected.col).before + 1 : '–'} / ${groupDigits(totalChanged)}`;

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
          <button type="button" className="ws-button" onClick={() => stepToSheet('previous')} disabled={changedSheets.length === 0}>
            前の差分シート
          </button>
          <button type="button" className="ws-button" onClick={() => stepToSheet('next')} disabled={changedSheets.length === 0}>
            次の差分シート
          </button>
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
          <SheetBody sheet={sheet} selected={selected} onSelect={selectInSheet} reveal={revealInSheet} />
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
  const { left, right, alignment, onAlignmentChange, showSummaryBar = true, header, active = true, token, onStatus, publish, createWorker } = props;
  const { state, retry, cancel, rerun } = useWorkbookComparison({ left: left.content, right: right.content, alignment, token, onStatus, createWorker });
  const [picked, setPicked] = useState<string | null>(null);
  let body: ReactNode;
  if (state.status === 'running') body = <ComputingNotice state={state} onCancel={cancel} />;
  else if (state.status === 'cancelled') body = <CancelledNotice onRerun={rerun} />;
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
        publish={publish}
        picked={picked}
        onPick={setPicked}
      />
    );
  return (
    <div className="ws-results ws-results-spreadsheet">
      {header}
      <div className="ws-results-body ss-results-body">{body}</div>
    </div>
  );
}
