// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createRef, useState } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { DiffResult } from '../../diff_engine';
import { DiffRows } from './DiffRows';
import { OverviewRuler } from './OverviewRuler';
import { summaryNotes } from './DiffHeader';
import { DEFAULT_DIFF_VIEW_OPTIONS, DEFERRED_ROWS_MIN_ROWS, DiffView, type DiffViewHandle, type DiffViewOptions, type DiffViewPlace } from './DiffView';
import type { DisplayRow } from './displayRows';
import { resultOf } from './testRows';

beforeAll(() => {
  // jsdom lays nothing out; give the viewport room for 20 rows.
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => 400 });
});
afterEach(cleanup);

function Harness({ result, initial = DEFAULT_DIFF_VIEW_OPTIONS, onChange }: { result: DiffResult; initial?: DiffViewOptions; onChange?: (o: DiffViewOptions) => void }) {
  const [options, setOptions] = useState(initial);
  return (
    <DiffView
      result={result}
      options={options}
      onOptionsChange={(o) => {
        onChange?.(o);
        setOptions(o);
      }}
      header={<button type="button">編集に戻る</button>}
    />
  );
}

const position = () => document.querySelector('.dv-position')?.textContent;

describe('results header', () => {
  it('counts the changes and says when there are none', () => {
    render(<Harness result={resultOf('=~-++=')} />);
    expect(screen.getByText('追加 2 行')).toBeTruthy();
    expect(screen.getByText('削除 1 行')).toBeTruthy();
    expect(screen.getByText('変更 1 行')).toBeTruthy();
    expect(screen.getByRole('button', { name: '編集に戻る' })).toBeTruthy();
    cleanup();
    render(<Harness result={resultOf('===')} />);
    expect(screen.getByText('差分なし')).toBeTruthy();
    expect(position()).toBe('変更なし');
  });

  it.each([
    ['different line endings', { leftEol: 'lf', rightEol: 'crlf' }, ['改行コード: 変更前 LF・変更後 CRLF']],
    ['a missing final newline on one side', { rightNoNewlineAtEof: true }, ['末尾の改行: 変更前 あり・変更後 なし']],
    ['a text without line breaks against one with them is not an ending difference', { leftEol: 'none', rightEol: 'lf' }, []],
  ] as const)('notes %s', (_why, patch, expected) => {
    expect(summaryNotes({ ...resultOf('='), ...patch })).toEqual(expected);
  });

  it('does not call a final newline different when one side is empty', () => {
    expect(summaryNotes({ ...resultOf('+'), rightNoNewlineAtEof: true }, false)).toEqual([]);
  });

  it('says the lines are the same but the endings differ when only the final newline changed', () => {
    const result = { ...resultOf('=='), rightNoNewlineAtEof: true };
    result.lines[1].rightNoNewlineAtEof = true;
    render(<Harness result={result} />);
    expect(screen.getByText('行の差分なし')).toBeTruthy();
    expect(screen.getByText('末尾の改行: 変更前 あり・変更後 なし')).toBeTruthy();
    // the row shows the marker even with whitespace hidden, since it is the only difference
    expect(document.querySelector('.dv-row[data-row="1"] .dv-cell-right .dv-no-eol')).not.toBeNull();
  });

  it('changes one option at a time through the toggles', () => {
    const onChange = vi.fn();
    render(<Harness result={resultOf('=~=')} onChange={onChange} />);
    fireEvent.click(screen.getByRole('button', { name: /統合/ }));
    fireEvent.click(screen.getByRole('button', { name: /空白を表示/ }));
    fireEvent.click(screen.getByRole('button', { name: /インライン差分/ }));
    fireEvent.click(screen.getByRole('button', { name: /変更のみ/ }));
    fireEvent.click(screen.getByRole('button', { name: /折りたたむ/ }));
    expect(onChange.mock.calls.map(([o]) => o)).toEqual([
      { ...DEFAULT_DIFF_VIEW_OPTIONS, layout: 'unified' },
      { ...DEFAULT_DIFF_VIEW_OPTIONS, layout: 'unified', showWhitespace: true },
      { ...DEFAULT_DIFF_VIEW_OPTIONS, layout: 'unified', showWhitespace: true, showInlineDiff: false },
      { ...DEFAULT_DIFF_VIEW_OPTIONS, layout: 'unified', showWhitespace: true, showInlineDiff: false, changesOnly: true },
      { ...DEFAULT_DIFF_VIEW_OPTIONS, layout: 'unified', showWhitespace: true, showInlineDiff: false, changesOnly: true, foldUnchanged: true },
    ]);
    expect(screen.getByRole('button', { name: /統合/ }).getAttribute('aria-pressed')).toBe('true');
    expect(document.querySelectorAll('.dv-row-unified.dv-removed')).toHaveLength(1);
  });
});

describe('change navigation', () => {
  it('moves with F7 and Shift+F7 on the document and with Alt+arrows inside the view, stopping at the ends', () => {
    render(<Harness result={resultOf('=~==-==+=')} />);
    expect(position()).toBe('変更 1 / 3');
    const key = (target: Element, init: KeyboardEventInit) => act(() => void fireEvent.keyDown(target, init));
    // The indicator names change 1, so the first F7 moves on to change 2.
    key(document.body, { key: 'F7' });
    expect(position()).toBe('変更 2 / 3');
    expect(document.querySelector('[data-current="true"]')?.getAttribute('data-row')).toBe('4');
    key(document.body, { key: 'F7' });
    expect(position()).toBe('変更 3 / 3');
    key(document.body, { key: 'F7' });
    expect(position()).toBe('変更 3 / 3');
    expect((screen.getByRole('button', { name: '次の変更' }) as HTMLButtonElement).disabled).toBe(true);
    const viewport = document.querySelector('.dv-viewport')!;
    key(viewport, { key: 'ArrowUp', altKey: true });
    expect(position()).toBe('変更 2 / 3');
    key(document.body, { key: 'F7', shiftKey: true });
    expect(position()).toBe('変更 1 / 3');
  });

  it('Ctrl+F on the page goes to the search of the view that takes the document keys, not to the browser', () => {
    render(<Harness result={resultOf('=~=')} />);
    const event = new KeyboardEvent('keydown', { key: 'f', ctrlKey: true, bubbles: true, cancelable: true });
    act(() => void document.body.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(screen.getByLabelText('差分内を検索'));
    cleanup();
    render(<DiffView result={resultOf('=~=')} options={DEFAULT_DIFF_VIEW_OPTIONS} onOptionsChange={() => {}} documentKeys={false} />);
    act(() => void fireEvent.keyDown(document.body, { key: 'f', ctrlKey: true }));
    expect(document.activeElement).toBe(document.body);
  });

  it('a view mounted again for a new result of the same texts goes back to the change the user was on', async () => {
    const place: { current: DiffViewPlace | null } = { current: null };
    const pattern = '=~' + '='.repeat(60) + '~' + '='.repeat(60) + '~=';
    const view = (result: DiffResult) => <DiffView result={result} options={DEFAULT_DIFF_VIEW_OPTIONS} onOptionsChange={() => {}} place={place} />;
    const first = render(view(resultOf(pattern)));
    act(() => void fireEvent.keyDown(document.body, { key: 'F7' }));
    expect(position()).toBe('変更 2 / 3');
    await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(place.current?.current).toEqual([63, 63]);
    first.unmount();
    // The rerun's rows are new objects; the place is found again by line numbers.
    render(view(resultOf(pattern)));
    expect(position()).toBe('変更 2 / 3');
    expect(document.querySelector('[data-current="true"]')?.textContent).toContain('L63');
  });

  it('draws a large result\'s counts first and its rows a task later, and a rerun goes back to the change the user was on', async () => {
    const place: { current: DiffViewPlace | null } = { current: null };
    const half = '='.repeat(DEFERRED_ROWS_MIN_ROWS / 2);
    const pattern = '~' + half + '~' + half + '~';
    const view = (result: DiffResult) => <DiffView result={result} options={DEFAULT_DIFF_VIEW_OPTIONS} onOptionsChange={() => {}} place={place} />;
    const tick = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
    const first = render(view(resultOf(pattern)));
    expect(screen.getByText('変更 3 行')).toBeTruthy();
    expect(document.querySelectorAll('.dv-row')).toHaveLength(0);
    await tick();
    expect(document.querySelectorAll('.dv-row').length).toBeGreaterThan(0);
    act(() => void fireEvent.keyDown(document.body, { key: 'F7' }));
    const moved = position();
    const current = document.querySelector('[data-current="true"]')?.textContent;
    expect(current).toContain(`L${DEFERRED_ROWS_MIN_ROWS / 2 + 2}`);
    await tick();
    first.unmount();
    render(view(resultOf(pattern)));
    await tick();
    await tick();
    expect(position()).toBe(moved);
    expect(document.querySelector('[data-current="true"]')?.textContent).toBe(current);
  });

  it('can be driven through its handle', () => {
    const ref = createRef<DiffViewHandle>();
    render(<DiffView ref={ref} result={resultOf('~=~')} options={DEFAULT_DIFF_VIEW_OPTIONS} onOptionsChange={() => {}} documentKeys={false} />);
    act(() => ref.current!.navigate('next'));
    act(() => ref.current!.navigate('next'));
    expect(position()).toBe('変更 2 / 2');
    // with document keys off, F7 outside the view does nothing
    act(() => void fireEvent.keyDown(document.body, { key: 'F7', shiftKey: true }));
    expect(position()).toBe('変更 2 / 2');
  });

  it('leaves the keys to a focused text field', () => {
    render(
      <>
        <textarea aria-label="メモ" />
        <Harness result={resultOf('~=~')} />
      </>,
    );
    const area = screen.getByLabelText('メモ');
    area.focus();
    fireEvent.keyDown(area, { key: 'F7' });
    expect(document.querySelector('[data-current="true"]')).toBeNull();
  });

  it('names the keys in the tooltips and in aria-keyshortcuts', () => {
    render(<Harness result={resultOf('~')} />);
    expect(screen.getByRole('button', { name: '次の変更' }).getAttribute('aria-keyshortcuts')).toBe('F7 Alt+ArrowDown');
    expect(screen.getByRole('button', { name: '前の変更' }).getAttribute('aria-keyshortcuts')).toBe('Shift+F7 Alt+ArrowUp');
  });
});

describe('search', () => {
  it('finds rows hidden in a fold, opens the fold and marks the match; Escape clears', () => {
    render(<Harness result={resultOf('~' + '='.repeat(30) + '~')} initial={{ ...DEFAULT_DIFF_VIEW_OPTIONS, foldUnchanged: true }} />);
    expect(document.querySelectorAll('.dv-fold')).toHaveLength(1);
    const field = screen.getByRole('searchbox', { name: '差分内を検索' });
    fireEvent.change(field, { target: { value: 'l15' } });
    expect(screen.getByText('1 / 1 行')).toBeTruthy();
    expect(document.querySelectorAll('.dv-fold')).toHaveLength(0);
    const marks = [...document.querySelectorAll('.dv-found')].map((m) => m.textContent);
    expect(marks).toEqual(['L15', 'L15']);
    expect(document.querySelector('.dv-row[data-match="current"]')?.getAttribute('data-row')).toBe('14');
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(document.querySelectorAll('.dv-found')).toHaveLength(0);
  });

  it('moves between matches with Enter and Shift+Enter, wrapping around', () => {
    render(<Harness result={resultOf('~==~==~')} />);
    const field = screen.getByRole('searchbox', { name: '差分内を検索' });
    fireEvent.change(field, { target: { value: 'r' } });
    expect(screen.getByText('1 / 3 行')).toBeTruthy();
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.getByText('3 / 3 行')).toBeTruthy();
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.getByText('1 / 3 行')).toBeTruthy();
    fireEvent.keyDown(field, { key: 'Enter', shiftKey: true });
    expect(screen.getByText('3 / 3 行')).toBeTruthy();
    fireEvent.change(field, { target: { value: 'nothing' } });
    expect(screen.getByText('見つかりません')).toBeTruthy();
  });

  it('takes Ctrl+F inside the view to the search field', () => {
    render(<Harness result={resultOf('~')} />);
    fireEvent.keyDown(document.querySelector('.dv-viewport')!, { key: 'f', ctrlKey: true });
    expect(document.activeElement).toBe(screen.getByRole('searchbox', { name: '差分内を検索' }));
  });
});

describe('folds', () => {
  it('reveals a fold step by step from its edges', () => {
    render(<Harness result={resultOf('~' + '='.repeat(52) + '~')} initial={{ ...DEFAULT_DIFF_VIEW_OPTIONS, foldUnchanged: true }} />);
    expect(screen.getByRole('button', { name: /変更のない 46 行を表示/ })).toBeTruthy();
    fireEvent.click(screen.getByTitle('上側の 20 行を表示'));
    expect(screen.getByRole('button', { name: /変更のない 26 行を表示/ })).toBeTruthy();
    fireEvent.click(screen.getByTitle('下側の 20 行を表示'));
    // six rows are left: too few for the step buttons
    expect(screen.getByRole('button', { name: /変更のない 6 行を表示/ })).toBeTruthy();
    expect(screen.queryByTitle('上側の 20 行を表示')).toBeNull();
  });

  it('offers no step past the start or the end of the text', () => {
    render(<Harness result={resultOf('='.repeat(30) + '~' + '='.repeat(30))} initial={{ ...DEFAULT_DIFF_VIEW_OPTIONS, foldUnchanged: true }} />);
    expect(screen.getAllByTitle('下側の 20 行を表示')).toHaveLength(1);
    expect(screen.getAllByTitle('上側の 20 行を表示')).toHaveLength(1);
  });

  it('opens a fold when it is clicked', () => {
    render(<Harness result={resultOf('~==========~')} initial={{ ...DEFAULT_DIFF_VIEW_OPTIONS, foldUnchanged: true, foldContext: 1 }} />);
    const fold = screen.getByRole('button', { name: /変更のない 8 行を表示/ });
    expect(fold.textContent).toContain('3–10 行目');
    fireEvent.click(fold);
    expect(screen.queryByRole('button', { name: /変更のない \d+ 行を表示/ })).toBeNull();
    expect(document.querySelectorAll('.dv-row.dv-equal')).toHaveLength(10);
  });

  it.each([
    ['opened whole', /変更のない 46 行を表示/],
    ['opened by a step', '上側の 20 行を表示'],
  ])('a fold %s from the keyboard leaves the focus on the rows', (_how, name) => {
    render(<Harness result={resultOf('~' + '='.repeat(52) + '~')} initial={{ ...DEFAULT_DIFF_VIEW_OPTIONS, foldUnchanged: true }} />);
    const button = typeof name === 'string' ? screen.getByTitle(name) : screen.getByRole('button', { name });
    button.focus();
    fireEvent.click(button);
    expect(document.activeElement).toBe(document.querySelector('.dv-viewport'));
  });
});

function linesRow(i: number): DisplayRow {
  return {
    layout: 'unified',
    kind: 'equal',
    side: 'left',
    sourceKind: 'equal',
    sourceIndex: i,
    leftLineNo: i + 1,
    rightLineNo: i + 1,
    content: `line ${i}`,
    noNewlineAtEof: false,
  };
}

describe('rows', () => {
  const rowsOf = (rows: (DisplayRow | null)[]) => ({ rowCount: rows.length, getRow: (i: number) => rows[i] ?? null });

  it('draws placeholders, truncation, visible whitespace and the missing final newline', () => {
    const row: DisplayRow = {
      layout: 'split',
      kind: 'modified',
      sourceIndex: 0,
      leftLineNo: 1,
      rightLineNo: 1,
      leftContent: 'a b',
      rightContent: 'a\tb',
      rightTruncated: true,
      leftNoNewlineAtEof: false,
      rightNoNewlineAtEof: true,
      inlineRanges: { left: [[1, 2]], right: [[1, 2]] },
    };
    render(<DiffRows source={rowsOf([row, null])} layout="split" showWhitespace />);
    expect(document.querySelectorAll('.dv-placeholder')).toHaveLength(1);
    const right = document.querySelector('.dv-cell-right')!;
    expect(right.querySelector('.dv-truncated')?.getAttribute('data-label')).toBe('… この行は表示を省略');
    expect(right.querySelector('.dv-no-eol')?.getAttribute('data-label')).toBe('改行なし');
    expect(right.querySelector('.dv-hl.dv-ws')?.getAttribute('data-ws')).toBe('→');
    expect(document.querySelector('.dv-cell-left .dv-ws')?.getAttribute('data-ws')).toBe('·');
    // the text itself is unchanged, so copying gives the original line
    expect(document.querySelector('.dv-cell-left')?.textContent).toBe('a b');
  });

  it.each([
    ['a short list takes the height of its rows', 3, '60px'],
    ['a long list stops at the limit', 1000, '300px'],
  ])('fitting the content: %s', (_why, count, height) => {
    const rows: DisplayRow[] = Array.from({ length: count }, (_, i) => linesRow(i));
    render(<DiffRows source={rowsOf(rows)} layout="unified" fitContentMaxHeight={300} />);
    expect((document.querySelector('.dv-viewport') as HTMLElement).style.height).toBe(height);
  });

  it('renders only the rows in view plus overscan for a long list', () => {
    const rows: DisplayRow[] = Array.from({ length: 100_000 }, (_, i) => linesRow(i));
    const onRange = vi.fn();
    render(<DiffRows source={rowsOf(rows)} layout="unified" onVisibleRangeChange={onRange} />);
    expect(document.querySelectorAll('.dv-row').length).toBeLessThan(50);
    expect(onRange).toHaveBeenLastCalledWith(0, 20);
  });
});

describe('overview ruler', () => {
  it('draws the buckets of the large-text engine over the rows they stand for, and the part in view', () => {
    // 400 px of ruler (the mocked height) over 1000 rows of 20 px: the whole ruler is used
    render(<OverviewRuler rowCount={1000} buckets={[0, 2, 0, 5]} visibleStart={500} visibleEnd={540} onJump={() => {}} />);
    const marks = [...document.querySelectorAll<HTMLElement>('.dv-ruler-mark')].map((m) => [m.style.top, m.style.height]);
    expect(marks).toEqual([
      ['100px', '100px'],
      ['300px', '100px'],
    ]);
    const view = document.querySelector<HTMLElement>('.dv-ruler-viewport')!;
    expect([view.style.top, view.style.height]).toEqual(['200px', '16px']);
  });

  it('shows no viewport box when every row is in view', () => {
    render(<OverviewRuler rowCount={10} marks={[{ startRow: 2, endRow: 3, kind: 'added' }]} visibleStart={0} visibleEnd={10} onJump={() => {}} />);
    expect(document.querySelector('.dv-ruler-viewport')).toBeNull();
    // ten rows of 20 px: the mark sits where row 2 is drawn
    expect(document.querySelector<HTMLElement>('.dv-ruler-mark')!.style.top).toBe('40px');
  });
});
