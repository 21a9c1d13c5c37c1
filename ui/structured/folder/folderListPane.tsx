// The parts of the folder screen's list pane that the page's comparison and the backend's share:
// the header with its search, the filter buttons, the list's keys and the skipped files.
import type { KeyboardEvent, ReactNode } from 'react';
import type { FolderEntryStatus } from './folderCompare';
import { SKIP_REASON_LABELS, SKIP_REASONS, type SkipReason } from './folderReader';

export type ListFilter = 'all' | FolderEntryStatus | 'changed';

export const STATUS_LABELS: Record<FolderEntryStatus, string> = {
  different: '差分あり',
  same: '同一',
  'left-only': '左のみ',
  'right-only': '右のみ',
};

export const STATUS_ICONS: Record<FolderEntryStatus, string> = { different: '≠', same: '=', 'left-only': '←', 'right-only': '→' };

const STATUS_FILTERS: { filter: ListFilter; label: string }[] = [
  { filter: 'all', label: 'すべて' },
  { filter: 'different', label: '差分' },
  { filter: 'left-only', label: '左のみ' },
  { filter: 'right-only', label: '右のみ' },
  { filter: 'same', label: '同一' },
];

export interface StatusCounts {
  different: number;
  leftOnly: number;
  rightOnly: number;
  same: number;
}

function filterCounts(total: number, counts: StatusCounts): Record<ListFilter, number> {
  return {
    all: total,
    different: counts.different,
    'left-only': counts.leftOnly,
    'right-only': counts.rightOnly,
    same: counts.same,
    changed: counts.different + counts.leftOnly + counts.rightOnly,
  };
}

export interface ListPaneKeys {
  filter: ListFilter;
  selectNextChanged(direction: 1 | -1): void;
  setFilter(filter: ListFilter): void;
  move(delta: 1 | -1): void;
}

/** F7 / Shift+F7 to the next or previous different file, D for 差分のみ, arrows through the rows. */
export function onListPaneKey(event: KeyboardEvent<HTMLElement>, keys: ListPaneKeys): void {
  if (event.target instanceof HTMLInputElement) return;
  if (event.key === 'F7') {
    event.preventDefault();
    keys.selectNextChanged(event.shiftKey ? -1 : 1);
  } else if ((event.key === 'd' || event.key === 'D') && !event.ctrlKey && !event.metaKey && !event.altKey) {
    event.preventDefault();
    keys.setFilter(keys.filter === 'changed' ? 'all' : 'changed');
  } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
    event.preventDefault();
    keys.move(event.key === 'ArrowDown' ? 1 : -1);
  }
}

/** The pane's title with the number of rows shown, and the search box. */
export function ListPaneHeader({ shown, query, onQuery }: { shown: number; query: string; onQuery(query: string): void }) {
  return (
    <>
      <header className="fv-pane-header">
        <h3>ファイル一覧</h3>
        <span className="ws-muted">{shown} 件を表示</span>
      </header>
      <input
        type="search"
        className="fv-search"
        placeholder="ファイル名・パスで検索"
        aria-label="フォルダ内ファイル検索"
        value={query}
        onChange={(event) => onQuery(event.currentTarget.value)}
      />
    </>
  );
}

/** The status filters with their counts and 差分のみ; `children` adds buttons of the view's own. */
export function FilterButtons({
  filter,
  total,
  counts,
  onFilter,
  children,
}: {
  filter: ListFilter;
  total: number;
  counts: StatusCounts;
  onFilter(filter: ListFilter): void;
  children?: ReactNode;
}) {
  const count = filterCounts(total, counts);
  return (
    <div className="fv-filters" role="group" aria-label="表示するファイル">
      {STATUS_FILTERS.map(({ filter: shown, label }) => (
        <button key={shown} type="button" className="fv-filter" aria-pressed={filter === shown} data-filter={shown} onClick={() => onFilter(shown)}>
          {label} <span className="fv-filter-count">{count[shown]}</span>
        </button>
      ))}
      <button
        type="button"
        className="fv-filter"
        aria-pressed={filter === 'changed'}
        data-filter="changed"
        title="差分のみ (D)"
        onClick={() => onFilter(filter === 'changed' ? 'all' : 'changed')}
      >
        差分のみ <span className="fv-filter-count">{count.changed}</span>
      </button>
      {children}
    </div>
  );
}

export interface ListedSkip {
  side: 'left' | 'right';
  path: string;
  reason: SkipReason;
  detail?: string;
}

/** The files either side could not read, left first, after a legend of the reasons present. */
export function SkippedSection({ skipped, count = skipped.length }: { skipped: readonly ListedSkip[]; count?: number }) {
  if (count === 0) return null;
  const present = SKIP_REASONS.filter((reason) => skipped.some((s) => s.reason === reason));
  return (
    <details className="fv-skipped">
      <summary>読み込めなかったファイル ({count})</summary>
      <p className="fv-skipped-legend">
        {present.map((reason) => (
          <span key={reason} className="fv-skip-reason" data-reason={reason}>
            {SKIP_REASON_LABELS[reason]}
          </span>
        ))}
      </p>
      <ul>
        {skipped.map((skip) => (
          <li key={`${skip.side}:${skip.path}`} className="fv-skipped-row" title={skip.detail}>
            <span className="fv-skipped-side">{skip.side === 'left' ? '左' : '右'}</span>
            <span className="fv-skip-reason" data-reason={skip.reason}>
              {SKIP_REASON_LABELS[skip.reason]}
            </span>
            <span className="fv-skipped-path">{skip.path}</span>
          </li>
        ))}
      </ul>
    </details>
  );
}
