// Test page of the diff view: ?pair=small (default) compares two short notices with the line diff,
// ?pair=large shows a generated 100,000-row result.
import { StrictMode, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { computeLineDiff } from '../diff_engine/lineDiff';
import type { DiffLine, DiffResult } from '../diff_engine/types';
import { DEFAULT_DIFF_VIEW_OPTIONS, DiffView, type DiffViewOptions } from '../workspace/diff-view';
import { createToastStore, Toaster } from '../workspace/toast';
import '../app/styles.css';

const LONG_LINE = `注意事項: ${Array.from({ length: 30 }, (_, i) => `項目${i + 1}を確認してください`).join('、')}。`;

const SMALL_LEFT = [
  '営業時間のお知らせ',
  '',
  '平日: 9:00 〜 18:00',
  '土曜: 10:00 〜 17:00',
  '定休日: 日曜・祝日',
  '',
  'ご予約はお電話で承ります。',
  '\tお問い合わせ先: 03-1234-5678',
  ...Array.from({ length: 40 }, (_, i) => `備考 ${i + 1}: 変わらない行です。`),
  LONG_LINE,
  '以上',
].join('\n');

const SMALL_RIGHT = [
  '営業時間のお知らせ',
  '',
  '平日: 8:30 〜 18:00',
  '土曜: 10:00 〜 17:00',
  '定休日: 水曜・祝日',
  '',
  'ご予約はウェブサイトで承ります。',
  '\tお問い合わせ先: 03-1234-5678',
  '駐車場をご利用いただけます。',
  ...Array.from({ length: 40 }, (_, i) => `備考 ${i + 1}: 変わらない行です。`),
  LONG_LINE,
  '以上。',
].join('\n');

/** Rows between two changes of the generated result. */
const LARGE_CHANGE_EVERY = 250;
const LARGE_ROWS = 100_000;

/** A 100,000-row result with a modified, an added or a removed row every 250 rows. */
function largeResult(): DiffResult {
  const lines: DiffLine[] = [];
  let left = 0;
  let right = 0;
  const stats = { added: 0, removed: 0, modified: 0, unchanged: 0, total: 0 };
  for (let i = 0; i < LARGE_ROWS; i++) {
    const text = `const value${i} = compute(${i}, "行 ${i} の内容");  // 説明 ${i % 97}`;
    const phase = i % LARGE_CHANGE_EVERY === LARGE_CHANGE_EVERY - 1 ? (i / LARGE_CHANGE_EVERY) % 3 | 0 : -1;
    let line: DiffLine;
    if (phase === 0) {
      line = row('modified', ++left, ++right, text, text.replace('compute', 'computeFast').replace('内容', '新しい内容'));
      stats.modified++;
    } else if (phase === 1) {
      line = row('added', null, ++right, null, `  log("追加された行 ${i}");`);
      stats.added++;
    } else if (phase === 2) {
      line = row('removed', ++left, null, `  debug(${i});`, null);
      stats.removed++;
    } else {
      line = row('equal', ++left, ++right, text, text);
      stats.unchanged++;
    }
    lines.push(line);
  }
  stats.total = lines.length;
  return { lines, stats, leftEol: 'lf', rightEol: 'lf', leftNoNewlineAtEof: false, rightNoNewlineAtEof: false };
}

function row(type: DiffLine['type'], leftLineNo: number | null, rightLineNo: number | null, leftContent: string | null, rightContent: string | null): DiffLine {
  return { type, leftLineNo, rightLineNo, leftContent, rightContent, leftNoNewlineAtEof: false, rightNoNewlineAtEof: false };
}

const notices = createToastStore();
/** Short enough for the browser test to watch a notice go away. */
const NOTICE_MS = 1_500;

function showNotices() {
  notices.show({ kind: 'success', title: '営業時間_変更後.txt を読み込みました', action: { label: '元に戻す', onClick: () => {} }, durationMs: NOTICE_MS });
  notices.show({ kind: 'error', title: '資料.pdf を読み込めませんでした', description: 'テキストファイルでない可能性があります', durationMs: NOTICE_MS });
}

function Page({ result }: { result: DiffResult }) {
  const [options, setOptions] = useState<DiffViewOptions>(DEFAULT_DIFF_VIEW_OPTIONS);
  return (
    <div style={{ height: '100vh', display: 'flex', flexDirection: 'column' }}>
      <DiffView
        result={result}
        options={options}
        onOptionsChange={setOptions}
        header={
          <>
            <button type="button" className="dv-button">
              編集に戻る
            </button>
            <button type="button" className="dv-button" onClick={showNotices}>
              通知の例
            </button>
          </>
        }
      />
      <Toaster store={notices} />
    </div>
  );
}

const pair = new URLSearchParams(location.search).get('pair') ?? 'small';
const result = pair === 'large' ? largeResult() : computeLineDiff(SMALL_LEFT, SMALL_RIGHT, {});
const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <Page result={result} />
    </StrictMode>,
  );
  requestAnimationFrame(() => {
    document.documentElement.dataset.diffViewReady = 'true';
  });
}
