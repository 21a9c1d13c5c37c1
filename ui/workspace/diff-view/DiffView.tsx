// The text diff view: results header with counts, display toggles and change navigation over
// virtualised rows and an overview ruler.
import * as Tooltip from '@radix-ui/react-tooltip';
import { ChevronDown, ChevronUp, Columns2, FoldVertical, Highlighter, ListFilter, Pilcrow, Rows2 } from 'lucide-react';
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type ReactElement,
  type ReactNode,
} from 'react';
import { computeInlineHighlights } from '../../diff_engine/inlineHighlight';
import type { DiffResult, EolKind } from '../../diff_engine/types';
import { DiffRows, type DiffRowsHandle } from './DiffRows';
import {
  blockAt,
  buildDisplayModel,
  displayRowOfSource,
  findBlock,
  longestCells,
  navigateBlock,
  type DiffLayout,
  type DisplayRow,
  type FoldDisplayRow,
} from './displayRows';
import { isTextEntryTarget, navigationKey, type NavigationDirection } from './keys';
import { OverviewRuler } from './OverviewRuler';
import { createHighlightCache, createModelRowSource, type InlineHighlighter } from './rowSource';
import './diffView.css';

export interface DiffViewOptions {
  layout: DiffLayout;
  showInlineDiff: boolean;
  showWhitespace: boolean;
  changesOnly: boolean;
  foldUnchanged: boolean;
  foldContext: number;
}

export const DEFAULT_DIFF_VIEW_OPTIONS: DiffViewOptions = {
  layout: 'split',
  showInlineDiff: true,
  showWhitespace: false,
  changesOnly: false,
  foldUnchanged: false,
  foldContext: 3,
};

/** Unchanged rows left above a change the user jumps to, so it is seen in its context. */
export const NAVIGATION_CONTEXT_ROWS = 3;
/** Context sizes offered while folding. */
export const FOLD_CONTEXT_CHOICES = [0, 1, 2, 3, 5, 10, 20] as const;

export interface DiffViewProps {
  result: DiffResult;
  options: DiffViewOptions;
  onOptionsChange: (options: DiffViewOptions) => void;
  /** Shown at the start of the results header, e.g. the input pills and the back button. */
  header?: ReactNode;
  getInlineHighlights?: InlineHighlighter;
  /** Handle F7 / Alt+arrows on the whole document while no text field has focus (default true). */
  documentKeys?: boolean;
  ariaLabel?: string;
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

const EOL_LABELS: Record<EolKind, string> = { none: '改行なし', lf: 'LF', crlf: 'CRLF', mixed: '混在' };

export function summaryNotes(result: DiffResult): string[] {
  const notes: string[] = [];
  const { leftEol, rightEol } = result;
  if (leftEol !== rightEol && leftEol !== 'none' && rightEol !== 'none') {
    notes.push(`改行コード: 変更前 ${EOL_LABELS[leftEol]}・変更後 ${EOL_LABELS[rightEol]}`);
  }
  if (result.leftNoNewlineAtEof !== result.rightNoNewlineAtEof && result.lines.length > 0) {
    notes.push(`末尾の改行: 変更前 ${result.leftNoNewlineAtEof ? 'なし' : 'あり'}・変更後 ${result.rightNoNewlineAtEof ? 'なし' : 'あり'}`);
  }
  return notes;
}

function Summary({ result }: { result: DiffResult }) {
  const { added, removed, modified } = result.stats;
  const notes = summaryNotes(result);
  const none = added + removed + modified === 0;
  return (
    <div className="dv-summary" aria-live="polite">
      {none ? (
        <span className="dv-stat dv-stat-none">{notes.length > 0 ? '行の差分なし' : '差分なし'}</span>
      ) : (
        <>
          <span className="dv-stat dv-stat-added" title={`追加 ${added} 行`}>
            <span aria-hidden="true">+{added.toLocaleString('ja-JP')}</span>
            <span className="dv-sr-only">追加 {added} 行</span>
          </span>
          <span className="dv-stat dv-stat-removed" title={`削除 ${removed} 行`}>
            <span aria-hidden="true">−{removed.toLocaleString('ja-JP')}</span>
            <span className="dv-sr-only">削除 {removed} 行</span>
          </span>
          <span className="dv-stat dv-stat-modified" title={`変更 ${modified} 行`}>
            <span aria-hidden="true">~{modified.toLocaleString('ja-JP')}</span>
            <span className="dv-sr-only">変更 {modified} 行</span>
          </span>
        </>
      )}
      {notes.map((note) => (
        <span key={note} className="dv-note">
          {note}
        </span>
      ))}
    </div>
  );
}

function Tip({ label, children }: { label: string; children: ReactElement }) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>{children}</Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="dv-tooltip" sideOffset={4}>
          {label}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

function Toggle({
  pressed,
  onChange,
  label,
  tip,
  icon,
}: {
  pressed: boolean;
  onChange: (value: boolean) => void;
  label: string;
  tip: string;
  icon: ReactNode;
}) {
  return (
    <Tip label={tip}>
      <button type="button" className="dv-button" aria-pressed={pressed} onClick={() => onChange(!pressed)}>
        {icon}
        {label}
      </button>
    </Tip>
  );
}

/** Text of the position indicator: which change is current or in view, out of how many. */
export function positionLabel(index: number, count: number): string {
  return `変更 ${index >= 0 ? index + 1 : '–'} / ${count}`;
}

export function DiffView({
  result,
  options,
  onOptionsChange,
  header,
  getInlineHighlights,
  documentKeys = true,
  ariaLabel = '差分表示',
}: DiffViewProps) {
  const rootRef = useRef<HTMLDivElement>(null);
  const rowsRef = useRef<DiffRowsHandle>(null);
  const [expandedFolds, setExpandedFolds] = useState<{ result: DiffResult; folds: ReadonlySet<number> }>(() => ({
    result,
    folds: new Set(),
  }));
  const folds = expandedFolds.result === result ? expandedFolds.folds : EMPTY_FOLDS;

  const model = useMemo(
    () =>
      buildDisplayModel(result, {
        layout: options.layout,
        changesOnly: options.changesOnly,
        foldUnchanged: options.foldUnchanged,
        foldContext: options.foldContext,
        expandedFolds: folds,
      }),
    [result, options.layout, options.changesOnly, options.foldUnchanged, options.foldContext, folds],
  );
  const highlighter = getInlineHighlights ?? defaultHighlighter;
  const highlightCache = useMemo(() => createHighlightCache(), [result, highlighter]);
  const source = useMemo(
    () => createModelRowSource(model.rows, result.lines, options.showInlineDiff ? highlighter : null, highlightCache),
    [model, result, options.showInlineDiff, highlighter, highlightCache],
  );
  const longest = useMemo(() => longestCells(result), [result]);

  const [visible, setVisible] = useState({ start: 0, end: 0 });
  const [current, setCurrent] = useState(-1);
  const onVisibleRangeChange = useCallback((start: number, end: number) => setVisible({ start, end }), []);

  // Switching layout or folding keeps the same lines in view and the same change current.
  const anchor = useRef<{ model: typeof model; topSource: number | null; currentSource: number | null }>({
    model,
    topSource: null,
    currentSource: null,
  });
  const sourceOf = (row: DisplayRow | undefined): number | null => (row === undefined ? null : row.kind === 'fold' ? row.foldId : row.sourceIndex);
  useLayoutEffect(() => {
    const prev = anchor.current;
    if (prev.model === model) return;
    const { topSource, currentSource } = prev;
    anchor.current = { model, topSource, currentSource };
    if (prev.model.rows.length > 0 && model.rows.length > 0 && topSource !== null && prev.model.rows !== model.rows) {
      rowsRef.current?.scrollToRow(displayRowOfSource(model.rows, topSource), 'start');
    }
    setCurrent(currentSource === null || model.rows.length === 0 ? -1 : blockAt(model.blocks, displayRowOfSource(model.rows, currentSource)));
  }, [model]);
  useEffect(() => {
    if (anchor.current.model !== model) return;
    anchor.current.topSource = sourceOf(model.rows[visible.start]);
  }, [visible.start, model]);
  useEffect(() => {
    if (anchor.current.model !== model) return;
    const block = current >= 0 ? model.blocks[current] : undefined;
    anchor.current.currentSource = block ? sourceOf(model.rows[block.startRow]) : null;
  }, [current, model]);

  const go = useCallback(
    (direction: NavigationDirection) => {
      const range = rowsRef.current?.getVisibleRange() ?? visible;
      const next = navigateBlock(model.blocks, current, range, direction);
      if (next < 0) return;
      setCurrent(next);
      rowsRef.current?.scrollToRow(Math.max(0, model.blocks[next].startRow - NAVIGATION_CONTEXT_ROWS), 'start');
    },
    [model, current, visible],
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
      if (direction === null || isTextEntryTarget(event.target) || isTextEntryTarget(document.activeElement)) return;
      if (event.target instanceof Element && event.target.closest('.dv-view')) return; // another view handles its own keys
      if (!ownsDocumentKeys(el)) return;
      event.preventDefault();
      goRef.current(direction);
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
    (row: FoldDisplayRow) => {
      setExpandedFolds((prev) => {
        const base = prev.result === result ? prev.folds : EMPTY_FOLDS;
        const next = new Set(base);
        next.add(row.foldId);
        return { result, folds: next };
      });
    },
    [result],
  );

  const set = <K extends keyof DiffViewOptions>(key: K, value: DiffViewOptions[K]) => onOptionsChange({ ...options, [key]: value });

  // The change shown by the indicator: the current one while it is in view, else the first in view.
  const blocks = model.blocks;
  const currentInView = current >= 0 && blocks[current] && blocks[current].startRow < visible.end && blocks[current].endRow > visible.start;
  let shown = currentInView ? current : -1;
  if (shown < 0) {
    const candidate = findBlock(blocks, visible.start - 1, 'next');
    const containing = blockAt(blocks, visible.start);
    if (containing >= 0) shown = containing;
    else if (candidate >= 0 && blocks[candidate].startRow < visible.end) shown = candidate;
  }
  const canGoNext = navigateBlock(blocks, current, visible, 'next') >= 0;
  const canGoPrevious = navigateBlock(blocks, current, visible, 'previous') >= 0;

  const foldChoices = FOLD_CONTEXT_CHOICES.includes(options.foldContext as (typeof FOLD_CONTEXT_CHOICES)[number])
    ? [...FOLD_CONTEXT_CHOICES]
    : [...FOLD_CONTEXT_CHOICES, options.foldContext].sort((a, b) => a - b);

  const empty = model.rows.length === 0;

  return (
    <Tooltip.Provider delayDuration={400}>
      <div ref={rootRef} className="dv-view" aria-label={ariaLabel} role="region" onKeyDown={onKeyDown}>
        <div className="dv-header">
          {header ? <div className="dv-header-slot">{header}</div> : null}
          <Summary result={result} />
          <div className="dv-toolbar" role="toolbar" aria-label="表示の切り替え">
            <div className="dv-segmented" role="group" aria-label="レイアウト">
              <Tip label="左右に並べて表示">
                <button type="button" className="dv-button" aria-pressed={options.layout === 'split'} onClick={() => set('layout', 'split')}>
                  <Columns2 size={14} aria-hidden="true" />
                  分割
                </button>
              </Tip>
              <Tip label="1 列にまとめて表示">
                <button type="button" className="dv-button" aria-pressed={options.layout === 'unified'} onClick={() => set('layout', 'unified')}>
                  <Rows2 size={14} aria-hidden="true" />
                  統合
                </button>
              </Tip>
            </div>
            <Toggle
              pressed={options.showInlineDiff}
              onChange={(v) => set('showInlineDiff', v)}
              label="インライン差分"
              tip="行の中で変わった部分を強調"
              icon={<Highlighter size={14} aria-hidden="true" />}
            />
            <Toggle
              pressed={options.showWhitespace}
              onChange={(v) => set('showWhitespace', v)}
              label="空白を表示"
              tip="空白を ·、タブを → で表示"
              icon={<Pilcrow size={14} aria-hidden="true" />}
            />
            <Toggle
              pressed={options.changesOnly}
              onChange={(v) => set('changesOnly', v)}
              label="変更のみ"
              tip="変更された行だけを表示"
              icon={<ListFilter size={14} aria-hidden="true" />}
            />
            <Toggle
              pressed={options.foldUnchanged}
              onChange={(v) => set('foldUnchanged', v)}
              label="変更のない行を折りたたむ"
              tip="変更から離れた変更のない行をまとめる"
              icon={<FoldVertical size={14} aria-hidden="true" />}
            />
            {options.foldUnchanged && !options.changesOnly ? (
              <select
                className="dv-select"
                aria-label="変更の前後に残す行数"
                value={options.foldContext}
                onChange={(e) => set('foldContext', Number(e.target.value))}
              >
                {foldChoices.map((n) => (
                  <option key={n} value={n}>
                    前後 {n} 行
                  </option>
                ))}
              </select>
            ) : null}
            <div className="dv-nav" role="group" aria-label="変更の移動">
              <Tip label="前の変更 (Shift+F7 / Alt+↑)">
                <button
                  type="button"
                  className="dv-button"
                  aria-label="前の変更"
                  aria-keyshortcuts="Shift+F7 Alt+ArrowUp"
                  disabled={!canGoPrevious}
                  onClick={() => go('previous')}
                >
                  <ChevronUp size={14} aria-hidden="true" />
                </button>
              </Tip>
              <span className="dv-position" aria-live="polite">
                {blocks.length > 0 ? positionLabel(shown, blocks.length) : '変更なし'}
              </span>
              <Tip label="次の変更 (F7 / Alt+↓)">
                <button
                  type="button"
                  className="dv-button"
                  aria-label="次の変更"
                  aria-keyshortcuts="F7 Alt+ArrowDown"
                  disabled={!canGoNext}
                  onClick={() => go('next')}
                >
                  <ChevronDown size={14} aria-hidden="true" />
                </button>
              </Tip>
            </div>
          </div>
        </div>
        <div className="dv-body">
          {empty ? (
            <p className="dv-empty-state">{options.changesOnly && result.lines.length > 0 ? '変更された行はありません' : '表示する行がありません'}</p>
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
            />
          )}
          <OverviewRuler
            rowCount={model.rows.length}
            marks={model.marks}
            visibleStart={visible.start}
            visibleEnd={visible.end}
            onJump={(row) => rowsRef.current?.scrollToRow(row, 'center')}
          />
        </div>
      </div>
    </Tooltip.Provider>
  );
}

const EMPTY_FOLDS: ReadonlySet<number> = new Set();
