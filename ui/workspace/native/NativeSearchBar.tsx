// The search field of the large-text view: the query, whether case matters,
// previous / next match, the count, and going on after a budget ran out.
import { CaseSensitive, ChevronDown, ChevronUp } from 'lucide-react';
import { forwardRef } from 'react';
import { SearchInput, Tip, type NavigationDirection } from '../diff-view';
import { canResume, searchStatusText, type NativeSearchState } from './nativeSearch';

export interface NativeSearchBarProps {
  text: string;
  matchCase: boolean;
  state: NativeSearchState;
  onTextChange: (text: string) => void;
  onMatchCaseChange: (matchCase: boolean) => void;
  onFind: (direction: NavigationDirection) => void;
  onResume: () => void;
  onClose: () => void;
}

export const NativeSearchBar = forwardRef<HTMLInputElement, NativeSearchBarProps>(function NativeSearchBar(
  { text, matchCase, state, onTextChange, onMatchCaseChange, onFind, onResume, onClose },
  ref,
) {
  const status = text ? searchStatusText(state) : '';
  const wrappedFrom = state.find.status === 'found' && state.find.wrapped ? state.find.direction : null;
  return (
    <div className="dv-nav nv-search" role="search" aria-label="差分内の検索">
      <SearchInput ref={ref} placeholder="全体を検索 (Ctrl+F)" value={text} onChange={onTextChange} onFind={onFind} onClose={onClose} />
      <Tip label="大文字と小文字を区別 (英字)">
        <button type="button" className="dv-button" aria-label="大文字と小文字を区別" aria-pressed={matchCase} onClick={() => onMatchCaseChange(!matchCase)}>
          <CaseSensitive size={14} aria-hidden="true" />
        </button>
      </Tip>
      <Tip label="前を検索 (Shift+Enter)">
        <button type="button" className="dv-button" aria-label="前を検索" disabled={!text} onClick={() => onFind('previous')}>
          <ChevronUp size={14} aria-hidden="true" />
        </button>
      </Tip>
      <Tip label="次を検索 (Enter)">
        <button type="button" className="dv-button" aria-label="次を検索" disabled={!text} onClick={() => onFind('next')}>
          <ChevronDown size={14} aria-hidden="true" />
        </button>
      </Tip>
      {status ? (
        <span className="dv-search-count nv-search-status" aria-live="polite">
          {status}
          {wrappedFrom ? <span className="nv-search-note">{wrappedFrom === 'previous' ? '末尾から続けました' : '先頭から続けました'}</span> : null}
        </span>
      ) : null}
      {canResume(state) ? (
        <button type="button" className="dv-button" onClick={onResume}>
          続けて検索
        </button>
      ) : null}
    </div>
  );
});
