// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { computeLineDiff } from '../diff_engine';
import { freshWorkspace, type WorkspaceRecord } from './model/workspaceRecord';
import type { Notice } from './toast/notifier';
import { WorkspaceStore, type WorkspaceDependencies } from './store/workspaceStore';
import type { ViewerKind } from './intake/viewSelection';
import { UNAVAILABLE_VIEWER_MESSAGES } from './viewers';
import { Workspace } from './Workspace';
import { workspaceCommands } from './components/CommandPalette';
import { fakeTextDiffService, timeoutFailure, workerFailure } from './comparison/fakeTextDiffService';
import type { TextDiffService, WorkerProgress } from '../diff_engine';

let n = 0;
function setup(makeTextDiffService?: () => TextDiffService, over: Partial<WorkspaceDependencies> = {}) {
  const notices: Notice[] = [];
  const store = new WorkspaceStore({
    storage: null,
    notifier: { show: (notice) => void notices.push(notice), dismissAll: () => {} },
    desktop: false,
    releaseNativeSource: async () => {},
    generateTabId: () => `comparison-${++n}`,
    makeTextDiffService,
    ...over,
  });
  render(<Workspace store={store} />);
  return { store, notices };
}

afterEach(cleanup);

const results = (left: string, right: string, patch: Partial<WorkspaceRecord> = {}): WorkspaceRecord => ({
  ...freshWorkspace(),
  inputStage: 'results',
  leftFile: { content: 'x', filename: left },
  rightFile: { content: 'y', filename: right },
  ...patch,
});

describe('workspace screen', () => {
  it('opens on the intake panel with the compare button held back until both sides are entered', () => {
    setup();
    expect(screen.getByRole('heading', { name: '貼り付けるか、ファイルを置いてください。' })).toBeTruthy();
    expect((screen.getByRole('button', { name: '比較する' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('変更前のテキスト'), { target: { value: 'a' } });
    expect(screen.getByText('変更後を入力してください')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('変更後のテキスト'), { target: { value: 'b' } });
    expect(screen.getByText('比較できます')).toBeTruthy();
  });

  it('images open the image view with its ways of showing the pair', () => {
    const { store } = setup();
    act(() => void store.openWorkspace(results('a.png', 'b.png'), store.activeTabId));
    expect(screen.queryByText(UNAVAILABLE_VIEWER_MESSAGES.image)).toBeNull();
    expect(screen.getByRole('radio', { name: '左右に並べる' })).toBeTruthy();
  });

  it.each<[string, WorkspaceRecord, ViewerKind]>([
    ['videos', results('a.mp4', 'b.mp4', { leftFile: { content: 'blob:a', filename: 'a.mp4' }, rightFile: { content: 'blob:b', filename: 'b.mp4' } }), 'media'],
  ])('%s without a viewer in this build show a notice instead of a blank area', (_reason, workspace, kind) => {
    const { store } = setup();
    act(() => void store.openWorkspace(workspace, store.activeTabId));
    expect(screen.getByText(UNAVAILABLE_VIEWER_MESSAGES[kind])).toBeTruthy();
    expect(screen.getByRole('button', { name: '入力へ戻る' })).toBeTruthy();
  });

  it('workbooks open the spreadsheet view, which says why it cannot compare where no worker can start', async () => {
    const { store } = setup();
    act(() => void store.openWorkspace(results('a.xlsx', 'b.xlsx'), store.activeTabId));
    expect(screen.queryByText(UNAVAILABLE_VIEWER_MESSAGES.spreadsheet)).toBeNull();
    expect(await screen.findByText('Excel データの解析に失敗しました')).toBeTruthy();
    expect(screen.getByText(/EXCEL_DIFF_WORKER_UNAVAILABLE/)).toBeTruthy();
  });

  it('tab keys: arrows wrap, Delete closes, and the add button stops at eight tabs', () => {
    const { store } = setup();
    const add = screen.getByRole('button', { name: '新しい比較を開く' }) as HTMLButtonElement;
    fireEvent.click(add);
    const tabs = () => screen.getAllByRole('tab');
    expect(tabs().map((t) => t.textContent)).toEqual(['新しい比較 1', '新しい比較 2']);
    expect(document.activeElement).toBe(tabs()[1]);
    fireEvent.keyDown(tabs()[1], { key: 'ArrowRight' });
    expect(tabs()[0].getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(tabs()[0], { key: 'ArrowLeft' });
    expect(tabs()[1].getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(tabs()[1], { key: 'Delete' });
    expect(tabs().map((t) => t.textContent)).toEqual(['新しい比較 1']);
    expect(screen.getByTestId('tab-announcement').textContent).toBe('新しい比較 2を閉じました');
    for (let i = 0; i < 7; i += 1) fireEvent.click(add);
    expect(tabs()).toHaveLength(8);
    expect(add.disabled).toBe(true);
    expect(add.title).toBe('開ける比較は最大 8 件です');
    // Inactive panels are kept, hidden.
    expect(document.querySelectorAll('[role="tabpanel"][hidden]')).toHaveLength(7);
    expect(store.tabSet.tabs).toHaveLength(8);
  });

  it.each([
    ['クリア', 'right'],
    ['元に戻す', 'left'],
    ['比較をクリア', 'left'],
  ])('「%s」 goes away once used and leaves the focus in the %s text area', (button, side) => {
    const { store } = setup();
    act(() => {
      store.changeInputText('left', 'a');
      store.changeInputText('right', 'b');
    });
    if (button === '元に戻す') act(() => store.loadSample());
    const target = button === 'クリア' ? document.querySelector<HTMLButtonElement>('.ws-slot[data-side="right"] .ws-slot-actions button')! : screen.getByRole('button', { name: button });
    target.focus();
    fireEvent.click(target);
    expect(document.activeElement).toBe(document.querySelector(`textarea[data-side="${side}"]`));
  });

  it.each([
    ['it is closed with Escape', () => fireEvent.keyDown(document.activeElement!, { key: 'Escape' })],
    ['a command that moves nothing was run', () => {
      fireEvent.change(screen.getByLabelText('操作を検索'), { target: { value: '入れ替え' } });
      fireEvent.keyDown(document.activeElement!, { key: 'Enter' });
    }],
  ])('the command palette gives the focus back to where it was when %s', async (_when, leave) => {
    setup();
    const area = screen.getByLabelText('変更前のテキスト');
    area.focus();
    fireEvent.keyDown(area, { key: 'k', ctrlKey: true });
    expect(document.activeElement).toBe(screen.getByLabelText('操作を検索'));
    act(() => leave());
    await act(async () => new Promise((resolve) => setTimeout(resolve, 10)));
    expect(document.activeElement).toBe(area);
  });

  it('the repository screen is headed by the way back only, not by the text inputs and their options', () => {
    const { store } = setup(undefined, { desktop: true });
    act(() => void store.openWorkspace(results('a.txt', 'b.txt'), store.activeTabId));
    expect(screen.getByRole('checkbox', { name: '空白を無視' })).toBeTruthy();
    act(() => store.openScreen('git'));
    const header = document.querySelector('.ws-results-header')!;
    expect(header.textContent).toBe('編集に戻る');
    expect(screen.getByRole('heading', { name: 'git リポジトリを開く' })).toBeTruthy();
  });

  it('a profile and the plain whitespace and key-order options exclude each other, from the header and the palette', () => {
    const { store } = setup();
    act(() => void store.openWorkspace(results('a.json', 'b.json', { ignoreWhitespace: true, structuredDiff: true }), store.activeTabId));
    const tab = () => store.workspaceOf(store.activeTabId)!;
    const word = workspaceCommands(store, store.activeTabId, tab()).find((c) => c.label === 'プロファイル: 単語単位')!;
    act(() => word.run());
    expect([tab().appliedProfile?.id, tab().ignoreWhitespace, tab().structuredDiff]).toEqual(['builtin-text-word', false, false]);
    expect((screen.getByLabelText('比較プロファイル') as HTMLSelectElement).value).toBe('builtin-text-word');
    act(() => store.updateOptions(store.activeTabId, { structuredDiff: true }));
    expect(tab().appliedProfile).toBeNull();
    fireEvent.change(screen.getByLabelText('比較プロファイル'), { target: { value: 'builtin-text-character' } });
    expect(tab().appliedProfile?.id).toBe('builtin-text-character');
    fireEvent.click(screen.getByRole('checkbox', { name: '空白を無視' }));
    expect([tab().appliedProfile, tab().ignoreWhitespace]).toEqual([null, true]);
  });

  it.each([
    ['two texts', results('a.txt', 'b.txt'), '編集に戻る'],
    ['two images', results('a.png', 'b.png'), '入力へ戻る'],
  ])('the palette names the way back like the back button for %s', (_pair, workspace, label) => {
    const { store } = setup();
    act(() => void store.openWorkspace(workspace, store.activeTabId));
    expect(workspaceCommands(store, store.activeTabId, store.workspaceOf(store.activeTabId)!).find((c) => c.id === 'back')?.label).toBe(label);
  });

  it('typing into a CR LF text keeps its CR LF breaks, and the text area is given the text as it holds it', () => {
    const { store } = setup();
    act(() => store.openWorkspace({ ...freshWorkspace(), leftFile: { content: 'a\r\nb\r\n', filename: 'a.txt' } }, store.activeTabId));
    const area = screen.getByLabelText('変更前のテキスト') as HTMLTextAreaElement;
    expect(area.value).toBe('a\nb\n');
    fireEvent.change(area, { target: { value: 'a\nb\nc\n' } });
    expect(store.workspaceOf(store.activeTabId)?.leftFile.content).toBe('a\r\nb\r\nc\r\n');
  });

  it.each([
    ['with attempts left, retry is offered and runs the next attempt on the same service', 1, '再試行可能', true],
    ['at the last attempt, the retry is refused in the text and in the button alike', 3, '再試行回数の上限', false],
  ] as const)('a failed browser comparison shows its stage and attempts: %s', async (_reason, attempt, label, canRetry) => {
    let services = 0;
    const retries: (number | undefined)[] = [];
    const failing = () => {
      services += 1;
      return fakeTextDiffService(async (_request, options) => {
        retries.push(options.retryOf?.attempt);
        throw workerFailure('Worker応答を復元できませんでした', { retryable: true, attempt: options.retryOf ? options.retryOf.attempt + 1 : attempt });
      });
    };
    const { store } = setup(failing);
    await act(async () => void store.openWorkspace(results('a.txt', 'b.txt'), store.activeTabId));
    expect(screen.getByText('ブラウザでの比較に失敗しました')).toBeTruthy();
    expect(screen.getByText('Worker応答を復元できませんでした')).toBeTruthy();
    expect(screen.getByText(`工程: compare · ${label} · TEXT_DIFF_WORKER_FAILED`)).toBeTruthy();
    expect(screen.getByText(`試行 ${attempt} / 3`)).toBeTruthy();
    if (!canRetry) {
      expect(screen.queryByRole('button', { name: '再試行' })).toBeNull();
      expect((screen.getByRole('button', { name: '再試行不可' }) as HTMLButtonElement).disabled).toBe(true);
      return;
    }
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: '再試行' })));
    expect(services).toBe(1);
    expect(retries).toEqual([undefined, attempt]);
    expect(screen.getByText(`試行 ${attempt + 1} / 3`)).toBeTruthy();
  });
  it.each<[string, string, string]>([
    ['the same counts as before the failure', 'a\nd\n', '追加 0・削除 0・変更 1 行'],
    ['other counts', 'x\ny\nz\n', ''],
  ])('a preview retry that succeeds with %s announces its counts again', async (_reason, failedRight, before) => {
    let calls = 0;
    const flaky = () =>
      fakeTextDiffService(async (r) => {
        calls += 1;
        if (calls === 2) throw workerFailure('Workerの実行に失敗しました', { retryable: true, attempt: 1 });
        return computeLineDiff(r.leftText, r.rightText, r);
      });
    setup(flaky);
    const pause = () => act(async () => void (await new Promise((resolve) => setTimeout(resolve, 350))));
    const region = () => document.querySelector('section.ws-preview [aria-live]')?.textContent;
    const counts = () => document.querySelector('section.ws-preview .ws-preview-counts')?.getAttribute('aria-label');
    fireEvent.change(screen.getByLabelText('変更前のテキスト'), { target: { value: 'a\nb\n' } });
    fireEvent.change(screen.getByLabelText('変更後のテキスト'), { target: { value: 'a\nc\n' } });
    await pause();
    expect(region()).toBe('追加 0・削除 0・変更 1 行');
    fireEvent.change(screen.getByLabelText('変更後のテキスト'), { target: { value: failedRight } });
    await pause();
    expect(screen.getByText('計算に失敗しました')).toBeTruthy();
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: '再試行' })));
    expect(region()).toBe(counts());
    if (before) expect(region()).toBe(before);
  });

  it('the waiting notice shows how far the search came, and its cancel goes back to the inputs with nothing running', async () => {
    const cancels: (string | undefined)[] = [];
    let starts = 0;
    let report: ((p: WorkerProgress) => void) | undefined;
    const hanging = (): TextDiffService => ({
      diff: (_request, options = {}) => {
        starts += 1;
        report = options.onProgress;
        return { promise: new Promise<never>(() => {}), cancel: (reason) => void cancels.push(reason), fromCache: false, onPage: false };
      },
      dispose: () => {},
    });
    const { store } = setup(hanging);
    const inputs = { leftFile: { content: 'a\n', filename: 'a.txt' }, rightFile: { content: 'b\n', filename: 'b.txt' } };
    await act(async () => void store.openWorkspace(results('a.txt', 'b.txt', inputs), store.activeTabId));
    expect(screen.getByText('ブラウザで差分を計算しています…')).toBeTruthy();
    act(() => report?.({ percent: 40, pipelineStage: 'compare', stage: 'diffing', completedUnits: 0, totalUnits: 4, message: '差分を探しています' }));
    expect(screen.getByRole('progressbar', { name: '差分の計算' }).getAttribute('aria-valuenow')).toBe('40');
    expect(screen.getByText('差分を探しています')).toBeTruthy();
    act(() => fireEvent.click(screen.getByRole('button', { name: '比較をキャンセル' })));
    expect(cancels).toEqual(['user']);
    const workspace = store.workspaceOf(store.activeTabId)!;
    expect(workspace.inputStage).toBe('editing');
    expect([workspace.leftFile, workspace.rightFile]).toEqual([inputs.leftFile, inputs.rightFile]);
    expect(screen.getByLabelText('変更前のテキスト')).toBeTruthy();
    // The preview would start the cancelled work again; it waits for the next change instead.
    await act(async () => void (await new Promise((resolve) => setTimeout(resolve, 350))));
    expect(starts).toBe(1);
  });

  it.each([
    ['in the browser, with no large-text button', false],
    ['on the desktop, offering large-text comparison', true],
  ])('a time-out says what happened in plain words, the worker text and code on a details line: %s', async (_reason, desktop) => {
    const timingOut = () => fakeTextDiffService(async () => Promise.reject(timeoutFailure(120_000)));
    const picked: string[] = [];
    const pickNativeSource = async (side: 'left' | 'right') => {
      picked.push(side);
      return { sourceId: `source-${side}`, filename: `${side}.log`, size: 9_000_000, modifiedMs: null };
    };
    const { store } = setup(timingOut, { desktop, pickNativeSource });
    await act(async () => void store.openWorkspace(results('a.txt', 'b.txt'), store.activeTabId));
    const panel = screen.getByRole('alert');
    expect(screen.getByText('ブラウザでの比較が時間内に終わりませんでした')).toBeTruthy();
    expect(panel.querySelector('.ws-notice-description')?.textContent).toMatch(/^2 分たっても差分の計算が終わらなかったため、中止しました。/);
    expect(panel.querySelector('.ws-notice-description')?.textContent).not.toMatch(/Worker/);
    expect(panel.querySelector('.ws-failure-details')?.textContent).toBe(
      '詳細: Workerジョブが120000ms以内に完了しませんでした · 工程: compare · 再試行不可 · TEXT_DIFF_WORKER_FAILED · 試行 1 / 3',
    );
    expect((screen.getByRole('button', { name: '再試行不可' }) as HTMLButtonElement).disabled).toBe(true);
    const largeText = screen.queryByRole('button', { name: '大容量テキストで比較' });
    if (!desktop) {
      expect(largeText).toBeNull();
      return;
    }
    await act(async () => void fireEvent.click(largeText!));
    expect(picked).toEqual(['left', 'right']);
    const workspace = store.workspaceOf(store.activeTabId)!;
    expect([workspace.leftFile.nativeSource?.sourceId, workspace.rightFile.nativeSource?.sourceId]).toEqual(['source-left', 'source-right']);
    expect(workspace.inputStage).toBe('results');
  });

  it('the slot shows a large text file as a card, and 編集する says how large it is before loading it', async () => {
    const { store } = setup();
    const big = {
      content: 'one\ntwo\nthree\n',
      filename: 'server.log',
      encoding: { encoding: 'shift_jis' as const, source: 'heuristic' as const },
      sourceMetadata: { name: 'server.log', sizeBytes: 9_000_000, modifiedAt: null, picker: 'web' as const },
    };
    act(() => void store.openWorkspace({ ...freshWorkspace(), leftFile: big }, store.activeTabId));
    const card = screen.getByRole('group', { name: '変更前: server.log' });
    expect(card.querySelector('.ws-file-card-facts')?.textContent).toBe('8.6 MBShift_JIS?3 行');
    expect(screen.queryByLabelText('変更前のテキスト')).toBeNull();
    expect(screen.getByLabelText('変更後のテキスト')).toBeTruthy();
    act(() => fireEvent.click(screen.getByRole('button', { name: '編集する' })));
    expect(screen.getByText('8.6 MB（3 行）のテキストを編集欄に読み込みます。読み込みや入力に時間がかかることがあります。')).toBeTruthy();
    act(() => fireEvent.click(screen.getByRole('button', { name: 'やめる' })));
    expect(screen.queryByLabelText('変更前のテキスト')).toBeNull();
    act(() => fireEvent.click(screen.getByRole('button', { name: '編集する' })));
    act(() => fireEvent.click(screen.getByRole('button', { name: '読み込む' })));
    const area = screen.getByLabelText('変更前のテキスト') as HTMLTextAreaElement;
    expect(area.value).toBe('one\ntwo\nthree\n');
    expect(document.activeElement).toBe(area);
    expect(store.workspaceOf(store.activeTabId)?.leftFile.content).toBe(big.content);
  });

  it('a preview that times out says so in plain words, the worker text and code on a details line', async () => {
    setup(() => fakeTextDiffService(async () => Promise.reject(timeoutFailure(120_000))));
    fireEvent.change(screen.getByLabelText('変更前のテキスト'), { target: { value: 'a\n' } });
    fireEvent.change(screen.getByLabelText('変更後のテキスト'), { target: { value: 'b\n' } });
    await act(async () => void (await new Promise((resolve) => setTimeout(resolve, 350))));
    expect(screen.getByText('計算に失敗しました')).toBeTruthy();
    expect(screen.getByText('2 分たっても差分の計算が終わらなかったため、中止しました。')).toBeTruthy();
    expect(screen.getByText('Workerジョブが120000ms以内に完了しませんでした · TEXT_DIFF_WORKER_FAILED')).toBeTruthy();
    expect((screen.getByRole('button', { name: '再試行不可' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
