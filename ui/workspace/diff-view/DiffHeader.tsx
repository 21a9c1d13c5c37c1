// Parts of the results header shared by every text diff view: counts, display toggles and change navigation.
import * as Tooltip from '@radix-ui/react-tooltip';
import { ChevronDown, ChevronUp, Columns2, FoldVertical, Highlighter, ListFilter, Pilcrow, Rows2 } from 'lucide-react';
import { forwardRef, type ReactElement, type ReactNode } from 'react';
import type { DiffStats, EolKind } from '../../diff_engine';
import type { NavigationDirection } from './keys';
import './diffView.css';

export interface DiffViewOptions {
  layout: 'split' | 'unified';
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

/** Context sizes offered while folding. */
export const FOLD_CONTEXT_CHOICES = [0, 1, 2, 3, 5, 10, 20] as const;

const EOL_LABELS: Record<EolKind, string> = { none: '改行なし', lf: 'LF', crlf: 'CRLF', mixed: '混在' };

export interface EndingInfo {
  leftEol: EolKind;
  rightEol: EolKind;
  leftNoNewlineAtEof: boolean;
  rightNoNewlineAtEof: boolean;
}

/**
 * Differences that line rows do not show: line-break kinds, and a final newline present on one
 * side only (meaningful only when both sides have lines).
 */
export function summaryNotes(info: EndingInfo, bothSidesHaveLines = true): string[] {
  const notes: string[] = [];
  const { leftEol, rightEol } = info;
  if (leftEol !== rightEol && leftEol !== 'none' && rightEol !== 'none') {
    notes.push(`改行コード: 変更前 ${EOL_LABELS[leftEol]}・変更後 ${EOL_LABELS[rightEol]}`);
  }
  if (bothSidesHaveLines && info.leftNoNewlineAtEof !== info.rightNoNewlineAtEof) {
    notes.push(`末尾の改行: 変更前 ${info.leftNoNewlineAtEof ? 'なし' : 'あり'}・変更後 ${info.rightNoNewlineAtEof ? 'なし' : 'あり'}`);
  }
  return notes;
}

export function DiffSummary({
  stats,
  notes = [],
  noneLabel,
  live = false,
}: {
  stats: Pick<DiffStats, 'added' | 'removed' | 'modified'>;
  notes?: readonly string[];
  /** Shown instead when no line changed, for a view whose notes are not all differences. */
  noneLabel?: string;
  /** Announce the counts when they appear. */
  live?: boolean;
}) {
  const { added, removed, modified } = stats;
  const none = added + removed + modified === 0;
  return (
    <div className="dv-summary" aria-live={live ? 'polite' : undefined}>
      {none ? (
        <span className="dv-stat dv-stat-none">{noneLabel ?? (notes.length > 0 ? '行の差分なし' : '差分なし')}</span>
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

/** A control with a tooltip; carries its own provider so it works wherever it is placed. */
export function Tip({ label, children }: { label: string; children: ReactElement }) {
  return (
    <Tooltip.Provider delayDuration={400}>
      <Tooltip.Root>
        <Tooltip.Trigger asChild>{children}</Tooltip.Trigger>
        <Tooltip.Portal>
          <Tooltip.Content className="dv-tooltip" sideOffset={4}>
            {label}
          </Tooltip.Content>
        </Tooltip.Portal>
      </Tooltip.Root>
    </Tooltip.Provider>
  );
}

function Toggle({ pressed, onChange, label, tip, icon }: { pressed: boolean; onChange: (value: boolean) => void; label: string; tip: string; icon: ReactNode }) {
  return (
    <Tip label={tip}>
      <button type="button" className="dv-button" aria-pressed={pressed} onClick={() => onChange(!pressed)}>
        {icon}
        {label}
      </button>
    </Tip>
  );
}

export type DisplayToggle = 'layout' | 'showInlineDiff' | 'showWhitespace' | 'changesOnly' | 'foldUnchanged';
const ALL_TOGGLES: readonly DisplayToggle[] = ['layout', 'showInlineDiff', 'showWhitespace', 'changesOnly', 'foldUnchanged'];

/** The display toggles; `available` leaves out those a view cannot honour. */
export function DisplayToggles({
  options,
  onOptionsChange,
  available = ALL_TOGGLES,
}: {
  options: DiffViewOptions;
  onOptionsChange: (options: DiffViewOptions) => void;
  available?: readonly DisplayToggle[];
}) {
  const set = <K extends keyof DiffViewOptions>(key: K, value: DiffViewOptions[K]) => onOptionsChange({ ...options, [key]: value });
  const has = (t: DisplayToggle) => available.includes(t);
  const foldChoices = FOLD_CONTEXT_CHOICES.includes(options.foldContext as (typeof FOLD_CONTEXT_CHOICES)[number])
    ? [...FOLD_CONTEXT_CHOICES]
    : [...FOLD_CONTEXT_CHOICES, options.foldContext].sort((a, b) => a - b);
  return (
    <>
      {has('layout') ? (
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
      ) : null}
      {has('showInlineDiff') ? (
        <Toggle
          pressed={options.showInlineDiff}
          onChange={(v) => set('showInlineDiff', v)}
          label="インライン差分"
          tip="行の中で変わった部分を強調"
          icon={<Highlighter size={14} aria-hidden="true" />}
        />
      ) : null}
      {has('showWhitespace') ? (
        <Toggle
          pressed={options.showWhitespace}
          onChange={(v) => set('showWhitespace', v)}
          label="空白を表示"
          tip="空白を ·、タブを → で表示"
          icon={<Pilcrow size={14} aria-hidden="true" />}
        />
      ) : null}
      {has('changesOnly') ? (
        <Toggle
          pressed={options.changesOnly}
          onChange={(v) => set('changesOnly', v)}
          label="変更のみ"
          tip="変更された行だけを表示"
          icon={<ListFilter size={14} aria-hidden="true" />}
        />
      ) : null}
      {has('foldUnchanged') ? (
        <Toggle
          pressed={options.foldUnchanged}
          onChange={(v) => set('foldUnchanged', v)}
          label="変更のない行を折りたたむ"
          tip="変更から離れた変更のない行をまとめる"
          icon={<FoldVertical size={14} aria-hidden="true" />}
        />
      ) : null}
      {has('foldUnchanged') && options.foldUnchanged && !options.changesOnly ? (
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
    </>
  );
}

/** Text of the position indicator: which change is current or in view, out of how many. */
export function positionLabel(index: number, count: number): string {
  if (count === 0) return '変更なし';
  return `変更 ${index >= 0 ? (index + 1).toLocaleString('ja-JP') : '–'} / ${count.toLocaleString('ja-JP')}`;
}

/** Previous and next change buttons around the position indicator. */
export function ChangeNavigator({
  index,
  count,
  canPrevious,
  canNext,
  onNavigate,
  label,
}: {
  /** Change shown as current (0-based), or -1. */
  index: number;
  count: number;
  canPrevious: boolean;
  canNext: boolean;
  onNavigate: (direction: NavigationDirection) => void;
  /** Replaces the position text, for a view that cannot tell which change is current. */
  label?: string;
}) {
  return (
    <div className="dv-nav" role="group" aria-label="変更の移動">
      <Tip label="前の変更 (Shift+F7 / Alt+↑)">
        <button
          type="button"
          className="dv-button"
          aria-label="前の変更"
          aria-keyshortcuts="Shift+F7 Alt+ArrowUp"
          disabled={!canPrevious}
          onClick={() => onNavigate('previous')}
        >
          <ChevronUp size={14} aria-hidden="true" />
        </button>
      </Tip>
      <span className="dv-position" aria-live="polite">
        {label ?? positionLabel(index, count)}
      </span>
      <Tip label="次の変更 (F7 / Alt+↓)">
        <button
          type="button"
          className="dv-button"
          aria-label="次の変更"
          aria-keyshortcuts="F7 Alt+ArrowDown"
          disabled={!canNext}
          onClick={() => onNavigate('next')}
        >
          <ChevronDown size={14} aria-hidden="true" />
        </button>
      </Tip>
    </div>
  );
}

/** Text of the search count: which match is current out of how many rows match. */
export function searchCountLabel(index: number, count: number, capped: boolean): string {
  if (count === 0) return '見つかりません';
  const total = `${count.toLocaleString('ja-JP')}${capped ? '+' : ''}`;
  return index >= 0 ? `${(index + 1).toLocaleString('ja-JP')} / ${total} 行` : `${total} 行`;
}

/** The search box of a view: Enter finds the next match, Shift+Enter the previous one, Escape closes. */
export const SearchInput = forwardRef<
  HTMLInputElement,
  { value: string; placeholder: string; onChange: (value: string) => void; onFind: (direction: NavigationDirection) => void; onClose: () => void }
>(function SearchInput({ value, placeholder, onChange, onFind, onClose }, ref) {
  return (
    <input
      ref={ref}
      type="search"
      className="dv-search"
      aria-label="差分内を検索"
      placeholder={placeholder}
      value={value}
      onChange={(e) => onChange(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          onFind(e.shiftKey ? 'previous' : 'next');
        } else if (e.key === 'Escape') {
          e.preventDefault();
          onClose();
        }
      }}
    />
  );
});

/** Search field of a diff view: the search box and the count of matching rows. */
export const SearchField = forwardRef<
  HTMLInputElement,
  {
    query: string;
    onQueryChange: (query: string) => void;
    index: number;
    count: number;
    capped: boolean;
    onFind: (direction: NavigationDirection) => void;
    onClose: () => void;
  }
>(function SearchField({ query, onQueryChange, index, count, capped, onFind, onClose }, ref) {
  return (
    <div className="dv-nav" role="search" aria-label="差分内の検索">
      <SearchInput ref={ref} placeholder="検索 (Ctrl+F)" value={query} onChange={onQueryChange} onFind={onFind} onClose={onClose} />
      {query ? (
        <span className="dv-search-count" aria-live="polite">
          {searchCountLabel(index, count, capped)}
        </span>
      ) : null}
    </div>
  );
});
