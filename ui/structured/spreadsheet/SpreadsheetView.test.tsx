// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { FakeWorker } from '../../diff_engine/testing/fakeWorker';
import { POSITIONAL, type AlignmentMode } from './excelDiff';
import { excelDiffWorkerConfig } from './excelDiffJob';
import { serialiseWorkbookRecord, type SheetRecord } from './recordText';
import { SpreadsheetView, type SpreadsheetNavigator, type SpreadsheetPublisher } from './SpreadsheetView';

afterEach(cleanup);

const record = (...sheets: SheetRecord[]) => serialiseWorkbookRecord(sheets);
const LEFT = record(
  { name: '一致', rows: [['a']] },
  { name: '売上', rows: [['品目', '数量'], ['りんご', '3'], ['みかん', '5']] },
  { name: '旧', rows: [['x']] },
);
const RIGHT = record(
  { name: '一致', rows: [['a']] },
  { name: '売上', rows: [['品目', '数量'], ['ぶどう', '1'], ['りんご', '3'], ['みかん', '6']] },
  { name: '新', rows: [['y']] },
);

function Host({ left, right, publish }: { left: string; right: string; publish?: SpreadsheetPublisher }) {
  const [alignment, setAlignment] = useState<AlignmentMode>(POSITIONAL);
  return (
    <SpreadsheetView
      left={{ content: left, filename: '前.xlsx' }}
      right={{ content: right, filename: '後.xlsx' }}
      alignment={alignment}
      onAlignmentChange={setAlignment}
      publish={publish}
      createWorker={() => FakeWorker.running(excelDiffWorkerConfig)}
    />
  );
}

const cellStatus = (name: string) => document.querySelector(`.ss-cell[data-cell="${name}"]`)?.getAttribute('data-status');
const selectedCell = () => document.querySelector('.ss-cell[data-selected="true"]')?.getAttribute('data-cell');

describe('spreadsheet view', () => {
  it('shows the summary, the sheet tabs, the first differing sheet, and steps through its changed cells with F7', async () => {
    let navigator: SpreadsheetNavigator | null = null;
    let summary: unknown = null;
    const publish: SpreadsheetPublisher = { summary: (s) => (summary = s), navigator: (n) => (navigator = n) };
    const { unmount } = render(<Host left={LEFT} right={RIGHT} publish={publish} />);
    expect(await screen.findByTestId('spreadsheet-summary')).toHaveProperty('textContent', '8 / 11 セル差分');
    expect(screen.getByText('前.xlsx ↔ 後.xlsx')).toBeTruthy();
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((t) => [t.textContent, t.title])).toEqual([
      ['一致', '一致: 差分なし'],
      ['売上6', '売上: 6 セル差分'],
      ['旧左のみ', '旧: 左ファイルにのみ存在'],
      ['新右のみ', '新: 右ファイルにのみ存在'],
    ]);
    expect(tabs[1].getAttribute('aria-selected')).toBe('true');
    // Positional: the inserted row shifts the rows below it.
    expect([cellStatus('A2'), cellStatus('A4'), cellStatus('A1')]).toEqual(['modified', 'added', 'same']);
    expect(screen.getByTestId('alignment-mode').textContent).toBe('比較方法: セル位置（既定）');
    expect(document.querySelector('[data-cell="A2"]')?.getAttribute('title')).toBe('左: りんご\n右: ぶどう');

    fireEvent.keyDown(window, { key: 'F7' });
    expect(selectedCell()).toBe('A2');
    fireEvent.keyDown(window, { key: 'F7' });
    expect(selectedCell()).toBe('B2');
    expect(screen.getByTestId('cell-position').textContent).toBe('B2 · 2 / 6');
    fireEvent.keyDown(window, { key: 'F7', shiftKey: true });
    expect(selectedCell()).toBe('A2');
    fireEvent.click(screen.getByRole('button', { name: '売上 B4 を選択' }));
    expect(selectedCell()).toBe('B4');
    expect(navigator!.activeId).toBe('sheet:%E5%A3%B2%E4%B8%8A:cell:3:1');
    expect(summary).toEqual({ added: 0, removed: 0, modified: 8, unit: 'セル', text: '8 / 11 セル差分' });
    const sales = navigator!.items[1];
    expect([sales.label, sales.status, sales.detail]).toEqual(['売上', 'modified', '6 セル']);
    expect(sales.children?.[0]).toMatchObject({
      id: 'sheet:%E5%A3%B2%E4%B8%8A:cell:1:0',
      label: 'A2',
      status: 'modified',
      detail: '変更前: りんご → 変更後: ぶどう',
      navigable: true,
      location: { type: 'cell', value: '売上!A2' },
    });
    expect(navigator!.items.map((i) => i.status)).toEqual(['same', 'modified', 'removed', 'added']);

    // Sheet steps go to the next differing sheet; the navigator goes to a cell of another sheet.
    fireEvent.click(screen.getByRole('button', { name: '次の差分シート' }));
    expect(screen.getAllByRole('tab')[2].getAttribute('aria-selected')).toBe('true');
    act(() => navigator!.goTo('sheet:%E6%96%B0:cell:0:0'));
    expect(screen.getAllByRole('tab')[3].getAttribute('aria-selected')).toBe('true');
    expect(selectedCell()).toBe('A1');
    fireEvent.click(screen.getByRole('button', { name: '前の差分シート' }));
    expect(screen.getAllByRole('tab')[2].getAttribute('aria-selected')).toBe('true');
    fireEvent.click(screen.getAllByRole('tab')[1]);
    expect(screen.getAllByRole('tab')[1].getAttribute('aria-selected')).toBe('true');
    // One selection for the workbook: it went with the navigator to the other sheet.
    expect(selectedCell()).toBeUndefined();
    // Leaving the view withdraws what it published.
    unmount();
    expect([navigator, summary]).toEqual([null, null]);
  });

  it('with 行を揃える, an inserted row is one added row and only the changed cell stays modified', async () => {
    render(<Host left={LEFT} right={RIGHT} />);
    await screen.findByTestId('spreadsheet-summary');
    fireEvent.click(screen.getByRole('checkbox', { name: '行を揃える' }));
    await waitFor(() => expect(screen.getByTestId('spreadsheet-summary').textContent).toBe('5 / 11 セル差分'));
    expect(screen.getByTestId('alignment-mode').textContent).toBe('比較方法: 行を揃える（行全体で対応付け）');
    expect([cellStatus('A2'), cellStatus('B2'), cellStatus('A3'), cellStatus('B4')]).toEqual(['added', 'added', 'same', 'modified']);
    expect(screen.getAllByRole('rowheader').map((h) => h.textContent)).toEqual(['1 │ 1', '– │ 2', '2 │ 3', '3 │ 4']);
    // The sheet the user is on stays picked when the mode changes.
    fireEvent.click(screen.getAllByRole('tab')[3]);
    fireEvent.change(screen.getByRole('combobox'), { target: { value: '0' } });
    await waitFor(() => expect(screen.getByTestId('alignment-mode').textContent).toBe('比較方法: 行を揃える（キー列 A）'));
    expect(screen.getAllByRole('tab')[3].getAttribute('aria-selected')).toBe('true');
    // Back to positional: the kept result shows at once.
    fireEvent.click(screen.getByRole('checkbox', { name: '行を揃える' }));
    await waitFor(() => expect(screen.getByTestId('spreadsheet-summary').textContent).toBe('8 / 11 セル差分'));
  });

  it('a failed attempt that may be retried offers 再試行, and the retry runs as attempt 2', async () => {
    let attempts = 0;
    const createWorker = () => {
      attempts++;
      if (attempts > 1) return FakeWorker.running(excelDiffWorkerConfig);
      // The first worker breaks down as soon as it is asked.
      const broken = new FakeWorker(() => setTimeout(() => broken.emit('error', { message: 'Workerが停止しました', preventDefault() {} }), 0));
      return broken;
    };
    render(
      <SpreadsheetView
        left={{ content: LEFT, filename: 'a.xlsx' }}
        right={{ content: RIGHT, filename: 'b.xlsx' }}
        alignment={POSITIONAL}
        onAlignmentChange={() => undefined}
        createWorker={createWorker}
      />,
    );
    expect(await screen.findByText('工程: decode · 再試行可能 · EXCEL_DIFF_WORKER_FAILED')).toBeTruthy();
    expect(screen.getByText('Workerが停止しました')).toBeTruthy();
    expect(screen.getByText('試行 1 / 3')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '再試行' }));
    expect(await screen.findByTestId('spreadsheet-summary')).toHaveProperty('textContent', '8 / 11 セル差分');
    expect(attempts).toBe(2);
  });

  it('a content that is not a workbook record shows the failure panel with its message, not a worker error', async () => {
    render(<Host left={LEFT} right={'a,b\n1,2\n'} />);
    expect(await screen.findByText('Excel データの解析に失敗しました')).toBeTruthy();
    expect(screen.getByText('ファイルをもう一度ドロップし直すか、内容が Excel 形式か確認してください。')).toBeTruthy();
    expect(screen.getByText('工程: decode · 再試行不可 · EXCEL_CONTENT_INVALID')).toBeTruthy();
    expect(screen.getByText('試行 1 / 3')).toBeTruthy();
    expect((screen.getByRole('button', { name: '再試行不可' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('spreadsheet view status and cancel', () => {
  it('tells the tab it is computing, stops the worker on the user’s cancel, and compares again on request', async () => {
    const workers: FakeWorker[] = [];
    const createWorker = () => {
      // The first worker never answers.
      const worker = workers.length === 0 ? new FakeWorker(() => undefined) : FakeWorker.running(excelDiffWorkerConfig);
      workers.push(worker);
      return worker;
    };
    const statuses: unknown[] = [];
    const { unmount } = render(
      <SpreadsheetView
        left={{ content: LEFT, filename: 'a.xlsx' }}
        right={{ content: RIGHT, filename: 'b.xlsx' }}
        alignment={POSITIONAL}
        onAlignmentChange={() => undefined}
        token="tab-1"
        onStatus={(status) => statuses.push(status)}
        createWorker={createWorker}
      />,
    );
    expect(statuses).toEqual([{ token: 'tab-1', computing: true, error: null }]);
    fireEvent.click(screen.getByRole('button', { name: '比較をキャンセル' }));
    expect(await screen.findByText('Excel データの比較を中止しました')).toBeTruthy();
    expect(workers[0].terminated).toBe(true);
    expect(statuses.at(-1)).toEqual({ token: 'tab-1', computing: false, error: null });

    fireEvent.click(screen.getByRole('button', { name: 'もう一度比較する' }));
    expect(await screen.findByTestId('spreadsheet-summary')).toHaveProperty('textContent', '8 / 11 セル差分');
    expect(workers).toHaveLength(2);
    expect(statuses.slice(-2)).toEqual([
      { token: 'tab-1', computing: true, error: null },
      { token: 'tab-1', computing: false, error: null },
    ]);
    unmount();
    expect(statuses.at(-1)).toBeNull();
  });
});
