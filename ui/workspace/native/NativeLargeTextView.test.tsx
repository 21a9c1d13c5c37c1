// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { createNativeEngine, type NativeRow } from './nativeEngine';
import { FakeNativeBackend, fakeId, fakeSummary, jobStatus } from './fakeNativeBackend';
import { NativeLargeTextView } from './NativeLargeTextView';

const JOB = fakeId('job', 1);
const SESSION = fakeId('session', 1);
const left = { sourceId: fakeId('source', 1), filename: 'left.log', size: 10, modifiedMs: null };
const right = { sourceId: fakeId('source', 2), filename: 'right.log', size: 12, modifiedMs: null };
const ROWS = 1_000;
const CHANGES = [100, 500, 900];
/** Room for the search's typing delay and its backend calls on a busy machine. */
const SLOW = { timeout: 5_000 };

function pageRow(index: number, layout: string): NativeRow {
  const changed = CHANGES.includes(index);
  return {
    index,
    type: changed ? 'added' : 'equal',
    displayType: changed ? 'added' : 'equal',
    side: layout === 'split' ? null : changed ? 'right' : 'left',
    leftLineNo: changed ? null : index + 1,
    rightLineNo: index + 1,
    leftContent: changed ? null : `行 ${index}`,
    rightContent: changed ? '追加された行' : `行 ${index}`,
    leftTruncated: false,
    rightTruncated: index === 1,
    leftNoNewlineAtEof: false,
    rightNoNewlineAtEof: false,
  };
}

function desktop() {
  let progress = 0;
  let finished = false;
  const backend = new FakeNativeBackend({
    native_start_comparison: () => ({ jobId: JOB }),
    native_get_job_status: () =>
      finished
        ? jobStatus(JOB, { phase: 'completed', progress: 100, stage: 'completed', sessionId: SESSION })
        : jobStatus(JOB, { progress, stage: progress < 34 ? 'readingLeft' : 'comparing' }),
    native_cancel_job: () => null,
    native_release_job: () => null,
    native_abandon_job: () => null,
    native_release_session: () => null,
    native_get_comparison_summary: () => ({ ...fakeSummary(SESSION, ROWS), stats: { added: 3, removed: 0, modified: 0, unchanged: ROWS - 3, total: ROWS }, changeCount: 3, changeRunCount: 3, unifiedRowCount: ROWS }),
    native_get_diff_page: (args) => {
      const start = args.start as number;
      const end = Math.min(ROWS, start + (args.limit as number));
      return { start, end, total: ROWS, hasMore: end < ROWS, rows: Array.from({ length: end - start }, (_, i) => pageRow(start + i, args.layout as string)) };
    },
    native_find_change_run: ({ fromIndex, direction }) => {
      const from = fromIndex as number | null;
      const runs = CHANGES.map((startIndex, ordinal) => ({ ordinal, startIndex, endIndex: startIndex + 1 }));
      if (direction === 'next') return runs.find((r) => from === null || r.startIndex > from) ?? null;
      return [...runs].reverse().find((r) => from === null || r.startIndex < from) ?? null;
    },
    // Rows whose text holds the query (ASCII case folded unless asked not to), scanned like the backend.
    native_search_session: (args) => {
      const q = args.query as string;
      const fold = (t: string) => (args.ignoreCase ? t.replace(/[A-Z]/g, (c) => c.toLowerCase()) : t);
      const hits = Array.from({ length: ROWS }, (_, i) => i).filter((i) => {
        const row = pageRow(i, args.layout as string);
        return [row.leftContent, row.rightContent].some((text) => text !== null && fold(text).includes(fold(q)));
      });
      const from = args.fromIndex as number | null;
      const to = (args.toIndex as number | null) ?? null;
      const next = args.direction !== 'previous';
      const inRange = hits.filter((i) => (next ? (from === null || i > from) && (to === null || i < to) : (from === null || i < from) && (to === null || i > to)));
      if (args.mode === 'count') return { status: 'end', index: null, count: inRange.length, resumeIndex: null };
      const index = next ? inRange[0] : inRange.at(-1);
      return index === undefined ? { status: 'end', index: null, count: 0, resumeIndex: null } : { status: 'found', index, count: 0, resumeIndex: null };
    },
    native_cancel_search: () => null,
  });
  vi.stubGlobal('velmarisBridge', backend.bridge);
  return {
    backend,
    engine: createNativeEngine(),
    setProgress: (p: number) => (progress = p),
    finish: () => (finished = true),
  };
}

// jsdom lays nothing out; the rows need a viewport of some height to show a screenful.
beforeAll(() => {
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => 400 });
});
afterAll(() => {
  delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('the large-text view', () => {
  it('shows progress, then the summary and rows; next change scrolls there; unmounting releases the session', async () => {
    const d = desktop();
    const notices: unknown[] = [];
    const view = render(<NativeLargeTextView left={left} right={right} ignoreWhitespace={false} engine={d.engine} notifier={{ show: (n) => notices.push(n), dismissAll() {} }} />);
    d.setProgress(20);
    await screen.findByText('Korvanで比較中… 20%');
    expect(screen.getByText('左ファイルを読み込んでいます。ファイル全文はウィンドウに読み込みません。')).toBeTruthy();
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('20');
    d.finish();
    await screen.findByText('改行コード: 変更前 LF・変更後 CRLF');
    expect(await screen.findAllByText('行 0')).toHaveLength(2);
    expect(document.querySelector('.dv-truncated')?.getAttribute('data-label')).toBe('… この行は表示を省略');
    expect(d.backend.callsOf('native_release_job')).toEqual([{ jobId: JOB }]);
    fireEvent.click(screen.getByRole('button', { name: '次の変更' }));
    // The position of the view asks the backend too, once scrolling settles; the button asks for the first run.
    await waitFor(() => expect(d.backend.callsOf('native_find_change_run')).toContainEqual({ sessionId: SESSION, layout: 'split', fromIndex: null, direction: 'next' }));
    await waitFor(() => expect(document.querySelector('[data-row="100"][data-current="true"]')).not.toBeNull());
    expect(document.querySelector('.dv-position')?.textContent).toBe('変更 1 / 3');
    view.unmount();
    await waitFor(() => expect(d.backend.callsOf('native_release_session')).toEqual([{ sessionId: SESSION }]));
    expect(notices).toEqual([]);
  });

  it('F7 presses queue up, each from where the last landed; Shift+F7 goes back; the one-column layout asks for its own pages', async () => {
    const d = desktop();
    d.finish();
    render(<NativeLargeTextView left={left} right={right} ignoreWhitespace={false} engine={d.engine} />);
    await screen.findAllByText('行 0');
    for (let i = 0; i < 3; i++) fireEvent.keyDown(document.body, { key: 'F7' });
    await waitFor(() => expect(document.querySelector('[data-row="900"][data-current="true"]')).not.toBeNull());
    await waitFor(() => expect(document.querySelector('.dv-position')?.textContent).toBe('変更 3 / 3'));
    fireEvent.keyDown(document.body, { key: 'F7', shiftKey: true });
    await waitFor(() => expect(document.querySelector('[data-row="500"][data-current="true"]')).not.toBeNull());
    await waitFor(() => expect(document.querySelector('.dv-position')?.textContent).toBe('変更 2 / 3'));
    fireEvent.click(screen.getByRole('button', { name: /統合/ }));
    await waitFor(() => expect(d.backend.callsOf('native_get_diff_page').some((args) => args.layout === 'unified')).toBe(true));
    await waitFor(() => expect(document.querySelector('.dv-row-unified.dv-added')?.textContent).toContain('追加された行'));
  });

  it('names the run in view once scrolling settles, without a press of the change buttons', async () => {
    const d = desktop();
    d.finish();
    render(<NativeLargeTextView left={left} right={right} ignoreWhitespace={false} engine={d.engine} />);
    await screen.findAllByText('行 0');
    expect(document.querySelector('.dv-position')?.textContent).toBe('変更 – / 3');
    const viewport = document.querySelector('.dv-viewport') as HTMLElement;
    viewport.scrollTop = 490 * 20;
    fireEvent.scroll(viewport);
    await waitFor(() => expect(document.querySelector('.dv-position')?.textContent).toBe('変更 2 / 3'), SLOW);
  });

  it('searches the whole session: typing finds the first match below the view, counts, and Enter moves on', async () => {
    const d = desktop();
    d.finish();
    render(<NativeLargeTextView left={left} right={right} ignoreWhitespace={false} engine={d.engine} />);
    await screen.findAllByText('行 0');
    fireEvent.keyDown(document.body, { key: 'f', ctrlKey: true });
    const field = screen.getByRole('searchbox', { name: '差分内を検索' });
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: '追加された' } });
    await waitFor(() => expect(document.querySelector('.nv-search-status')?.textContent).toBe('1 / 3 件'), SLOW);
    await waitFor(() => expect(document.querySelector('[data-row="100"][data-match="current"]')).not.toBeNull(), SLOW);
    expect(document.querySelector('[data-row="100"] .dv-found')?.textContent).toBe('追加された');
    fireEvent.keyDown(field, { key: 'Enter' });
    await waitFor(() => expect(document.querySelector('.nv-search-status')?.textContent).toBe('2 / 3 件'), SLOW);
    expect(d.backend.callsOf('native_search_session').at(-1)).toMatchObject({ sessionId: SESSION, layout: 'split', mode: 'find', fromIndex: 100, direction: 'next', ignoreCase: true });
    fireEvent.click(screen.getByRole('button', { name: '大文字と小文字を区別' }));
    await waitFor(() => expect(d.backend.callsOf('native_search_session').at(-1)?.ignoreCase).toBe(false), SLOW);
  });

  it('modified rows drawn get word highlights, and the toggle takes them away', async () => {
    const d = desktop();
    d.finish();
    const page = d.backend.handlers.native_get_diff_page;
    d.backend.handlers.native_get_diff_page = (args) => {
      const answer = page(args) as { rows: NativeRow[] };
      answer.rows = answer.rows.map((row) =>
        row.index === 5 ? { ...row, type: 'modified', displayType: 'modified', leftContent: 'the quick brown fox', rightContent: 'the quick red fox' } : row,
      );
      return answer;
    };
    const view = render(<NativeLargeTextView left={left} right={right} ignoreWhitespace={false} engine={d.engine} display={{ layout: 'split', showWhitespace: false, showInlineDiff: true }} />);
    await waitFor(() => expect([...document.querySelectorAll('[data-row="5"] .dv-hl')].map((e) => e.textContent)).toEqual(['brown', 'red']), SLOW);
    view.rerender(<NativeLargeTextView left={left} right={right} ignoreWhitespace={false} engine={d.engine} display={{ layout: 'split', showWhitespace: false, showInlineDiff: false }} />);
    await waitFor(() => expect(document.querySelectorAll('[data-row="5"] .dv-hl')).toHaveLength(0), SLOW);
  });

  it('changing the whitespace option compares again and releases the session shown before', async () => {
    const d = desktop();
    let starts = 0;
    d.backend.handlers.native_start_comparison = () => ({ jobId: fakeId('job', ++starts) });
    d.backend.handlers.native_get_job_status = (args) =>
      jobStatus(args.jobId as string, { phase: 'completed', progress: 100, stage: 'completed', sessionId: SESSION });
    const view = render(<NativeLargeTextView left={left} right={right} ignoreWhitespace={false} engine={d.engine} />);
    await screen.findAllByText('行 0');
    view.rerender(<NativeLargeTextView left={left} right={right} ignoreWhitespace engine={d.engine} />);
    await waitFor(() => expect(d.backend.callsOf('native_start_comparison').map((a) => a.ignoreWhitespace)).toEqual([false, true]));
    expect(d.backend.callsOf('native_release_session')).toEqual([{ sessionId: SESSION }]);
    await screen.findAllByText('行 0');
  });

  it.each([
    { label: 'no line changed', stats: { added: 0, removed: 0, modified: 0, unchanged: ROWS, total: ROWS }, changeCount: 0, none: '差分なし', position: '変更なし', enabled: false },
    // Three added rows in two runs: the position counts runs, and none is current yet.
    { label: 'three lines added', stats: { added: 3, removed: 0, modified: 0, unchanged: ROWS - 3, total: ROWS }, changeCount: 3, none: null, position: '変更 – / 2', enabled: true },
  ])('the header when $label: counts, line breaks, position and the change buttons', async ({ stats, changeCount, none, position, enabled }) => {
    const d = desktop();
    d.backend.handlers.native_get_comparison_summary = () => ({
      ...fakeSummary(SESSION, ROWS),
      stats,
      changeCount,
      changeRunCount: Math.min(changeCount, 2),
      leftEol: 'lf',
      rightEol: 'lf',
      rightNoNewlineAtEof: false,
    });
    d.finish();
    render(<NativeLargeTextView left={left} right={right} ignoreWhitespace={false} engine={d.engine} />);
    await screen.findByText('改行コード: 変更前 LF・変更後 LF');
    const summary = document.querySelector('.dv-summary');
    expect(summary?.getAttribute('aria-live')).toBe('polite');
    expect(summary?.querySelector('.dv-stat-none')?.textContent ?? null).toBe(none);
    expect(summary?.querySelectorAll('.dv-note')).toHaveLength(1);
    expect(document.querySelector('.dv-position')?.textContent).toBe(position);
    for (const name of ['前の変更', '次の変更']) expect((screen.getByRole('button', { name }) as HTMLButtonElement).disabled).toBe(!enabled);
  });

  it('offers the layout, word-highlight and whitespace toggles, and reports a change of each to the tab', async () => {
    const d = desktop();
    d.finish();
    const reported: unknown[] = [];
    render(
      <NativeLargeTextView
        left={left}
        right={right}
        ignoreWhitespace={false}
        engine={d.engine}
        display={{ layout: 'split', showWhitespace: false, showInlineDiff: true }}
        onDisplayChange={(next) => reported.push(next)}
      />,
    );
    await screen.findAllByText('行 0');
    const toolbar = screen.getByRole('toolbar', { name: '表示の切り替え' });
    expect([...toolbar.querySelectorAll('.dv-segmented button[aria-pressed], :scope > button[aria-pressed]')].map((b) => b.textContent)).toEqual([
      '分割',
      '統合',
      'インライン差分',
      '空白を表示',
    ]);
    fireEvent.click(screen.getByRole('button', { name: /分割/ }));
    fireEvent.click(screen.getByRole('button', { name: /空白を表示/ }));
    fireEvent.click(screen.getByRole('button', { name: /統合/ }));
    fireEvent.click(screen.getByRole('button', { name: /インライン差分/ }));
    expect(reported).toEqual([
      { layout: 'split', showWhitespace: true, showInlineDiff: true },
      { layout: 'unified', showWhitespace: false, showInlineDiff: true },
      { layout: 'split', showWhitespace: false, showInlineDiff: false },
    ]);
  });

  it('cancel: the button reads キャンセル要求済み until the job stops', async () => {
    const d = desktop();
    d.backend.handlers.native_cancel_job = () => new Promise(() => {});
    render(<NativeLargeTextView left={left} right={right} ignoreWhitespace={false} engine={d.engine} />);
    const button = await screen.findByRole('button', { name: '比較をキャンセル' });
    expect(button.textContent).toBe('キャンセル');
    fireEvent.click(button);
    await waitFor(() => expect(screen.getByRole('button', { name: '比較をキャンセル' }).textContent).toBe('キャンセル要求済み'));
    expect((screen.getByRole('button', { name: '比較をキャンセル' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('a failed job shows the message, announces it, and 再試行 starts again', async () => {
    const d = desktop();
    let starts = 0;
    d.backend.handlers.native_start_comparison = () => ({ jobId: fakeId('job', ++starts) });
    d.backend.handlers.native_get_job_status = (args) => jobStatus(args.jobId as string, { phase: 'failed', error: 'left.log はバイナリファイルのためテキスト比較できません' });
    const notices: unknown[] = [];
    render(<NativeLargeTextView left={left} right={right} ignoreWhitespace engine={d.engine} notifier={{ show: (n) => notices.push(n), dismissAll() {} }} />);
    await screen.findByText('left.log はバイナリファイルのためテキスト比較できません');
    expect(screen.getByText('Korvanでの比較に失敗しました')).toBeTruthy();
    expect(notices).toEqual([{ kind: 'error', title: 'Korvanでの比較に失敗しました', description: 'left.log はバイナリファイルのためテキスト比較できません' }]);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '再試行' })));
    await waitFor(() => expect(starts).toBe(2));
    expect(d.backend.callsOf('native_start_comparison')[1]).toEqual({ leftSourceId: left.sourceId, rightSourceId: right.sourceId, ignoreWhitespace: true });
  });
});
