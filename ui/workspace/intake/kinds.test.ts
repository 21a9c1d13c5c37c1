import { describe, expect, it } from 'vitest';
import { freshWorkspace, type InputRecord, type WorkspaceRecord } from '../model/workspaceRecord';
import { intakeFormatOf, isEditableText, isPatchContent, kindOfName, patchPairOf, type InputKind } from './kinds';
import { checkFileSize, formatSize } from './sizeCheck';
import { inputProblem, kindMismatchAlert, previewEligibility, previewTooLongNote, selectView, type ViewSelection } from './viewSelection';

const MiB = 1024 * 1024;
const PATCH = 'diff --git a/x b/x\n--- a/x\n+++ b/x\n@@ -1,2 +1,2 @@\n-a\n+b\n';
const native = (name: string): InputRecord => ({
  content: '',
  filename: name,
  nativeSource: { sourceId: `source-${'0'.repeat(32)}`, filename: name, size: 1, modifiedMs: null },
});
const text = (content: string, filename = ''): InputRecord => ({ content, filename });
const ws = (left: InputRecord, right: InputRecord, patch: Partial<WorkspaceRecord> = {}): WorkspaceRecord => ({
  ...freshWorkspace(),
  leftFile: left,
  rightFile: right,
  ...patch,
});

describe('kinds of inputs', () => {
  it.each<[string, InputKind]>([
    ['photo.PNG', 'image'],
    ['book.xlsx', 'excel'],
    ['old.xls', 'excel'],
    ['table.csv', 'text'],
    ['report.pdf', 'text'],
    ['letter.docx', 'text'],
    ['song.flac', 'audio'],
    ['clip.mkv', 'video'],
    ['archive.tar.gz', 'text'],
    ['README', 'text'],
  ])('%s is %s', (name, kind) => {
    expect(kindOfName(name)).toBe(kind);
  });

  it('only plain text without a native source is editable', () => {
    expect(isEditableText(text('a', 'a.md'))).toBe(true);
    expect(isEditableText(text('a', 'a.csv'))).toBe(false);
    expect(isEditableText(text('a', 'a.pdf'))).toBe(false);
    expect(isEditableText(native('big.log'))).toBe(false);
  });

  it.each([
    ['left name wins', ws(text('', 'a.png'), text('', 'b.pdf')), 'image'],
    ['right name when left has none', ws(text(''), text('', 'b.tsv')), 'spreadsheet'],
    ['documents', ws(text('', 'a.docx'), text('')), 'document'],
    ['media', ws(text('', 'a.webm'), text('')), 'media'],
    ['no name falls back to the preferred format', ws(text(''), text(''), { preferredFormat: 'media' }), 'media'],
  ])('intake format: %s', (_reason, workspace, format) => {
    expect(intakeFormatOf(workspace)).toBe(format);
  });
});

describe('patch detection', () => {
  it.each([
    ['a unified diff', PATCH, true],
    ['a hunk header without counts', 'Index: x\n@@ -1 +1 @@\n', true],
    ['a hunk header alone', '@@ -1,2 +1,2 @@\n', false],
    ['file headers alone', '--- a\n+++ b\n', false],
    ['a hunk header that is not at a line start', '--- a\n x @@ -1 +1 @@\n', false],
  ])('%s → %s', (_reason, content, expected) => {
    expect(isPatchContent(content)).toBe(expected);
  });

  it('a pasted unified diff on the left with the right empty is a patch pair, titled for pasting', () => {
    expect(patchPairOf(ws(text(PATCH, '変更前.txt'), text('')))).toMatchObject({ side: 'left', title: '変更前.txt' });
    expect(patchPairOf(ws(text(''), text(PATCH)))).toMatchObject({ side: 'right', title: '貼り付けたパッチ' });
    expect(patchPairOf(ws(text(PATCH), text('x')))).toBeNull();
    expect(patchPairOf(ws(text('x', 'fix.patch'), text('')))).toMatchObject({ side: 'left' });
  });
});

describe('size checks', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [MiB, '1.0 MB'],
    [1024 * MiB, '1.00 GB'],
  ])('%d bytes shows as %s', (bytes, shown) => {
    expect(formatSize(bytes)).toBe(shown);
  });

  it.each([
    ['a 6 MiB workbook is refused before reading', 'book.xlsx', 6 * MiB, 'refuse'],
    ['a 5 MiB workbook is at the limit and accepted', 'book.xlsx', 5 * MiB, 'accept'],
    ['a 15 MiB PDF asks first', 'doc.pdf', 15 * MiB, 'confirm'],
    ['a 15 MiB text file is accepted', 'a.log', 15 * MiB, 'accept'],
    ['a 21 MiB text file asks first', 'a.log', 21 * MiB, 'confirm'],
    ['a 150 MiB video is accepted without asking', 'clip.mp4', 150 * MiB, 'accept'],
    ['a 250 MiB video is refused', 'clip.mp4', 250 * MiB, 'refuse'],
    ['a 250 MiB text is refused', 'a.txt', 250 * MiB, 'refuse'],
  ])('%s', (_reason, name, size, outcome) => {
    expect(checkFileSize(name, size).outcome).toBe(outcome);
  });

  it('messages name the file, its size and the limit', () => {
    expect(checkFileSize('a.txt', 250 * MiB)).toEqual({
      outcome: 'refuse',
      title: 'a.txt は大きすぎます (250.0 MB)',
      description: '上限は 200.0 MB です。小さいファイルで試してください。',
    });
    expect(checkFileSize('b.xls', 6 * MiB)).toMatchObject({ description: 'この形式の解析上限は 5.0 MB です。小さいファイルに分割してください。' });
    expect(checkFileSize('doc.pdf', 15 * MiB)).toEqual({
      outcome: 'confirm',
      question: 'doc.pdf は 15.0 MB あります。\n\n解析には時間がかかり、ブラウザがしばらく応答しない場合があります。続行しますか？',
    });
  });
});

describe('input problems', () => {
  const expected = { name: 'a.txt', sizeBytes: 1, modifiedAt: null, picker: 'web' as const };
  it.each<[string, WorkspaceRecord, string | null]>([
    [
      'a pending recovery comes first',
      ws(text(PATCH), text(''), { pendingRecovery: { recentComparisonId: 'r', left: { expected, recovered: false }, right: { expected, recovered: false } } }),
      '履歴のファイルを左右それぞれ選び直してください',
    ],
    ['a patch pair has no problem', ws(text(PATCH), text('')), null],
    ['nothing entered', ws(text(''), text('')), '左右にテキストを入力するか、ファイルを選んでください'],
    ['left missing', ws(text(''), text('b')), '変更前を入力してください'],
    ['right missing', ws(text('a'), text('')), '変更後を入力してください'],
    ['a native source on one side only', ws(native('big.log'), text('b')), '左右を同じ読込方式に揃えてください。大容量テキストは両側で選択してください。'],
    ['kinds differ', ws(text('data:', 'a.png'), text('b')), '左は画像、右はテキストです。両方を同じ種類のファイルに揃えてください。'],
    ['two texts', ws(text('a'), text('b')), null],
  ])('%s', (_reason, workspace, problem) => {
    expect(inputProblem(workspace)).toBe(problem);
  });

  it('the kind alert speaks of 変更前 and 変更後', () => {
    expect(kindMismatchAlert(ws(text('x', 'a.xlsx'), text('y', 'b.mp3')))).toBe(
      '変更前はExcel、変更後は音声です。同じ種類のファイル同士を比較してください。',
    );
    expect(kindMismatchAlert(ws(text('x', 'a.xlsx'), text('')))).toBeNull();
  });
});

describe('view selection', () => {
  const web = { desktop: false };
  const pdf = new Blob(['%PDF']);
  it.each<[string, WorkspaceRecord, ViewSelection]>([
    ['patch pair', ws(text(PATCH), text('')), { type: 'viewer', viewer: 'patch' }],
    [
      'one side native',
      ws(native('a.log'), text('b')),
      { type: 'notice', title: '左右を同じ読込方式に揃えてください', description: '大容量テキストは左右とも「大容量テキスト（Korvan）」から選択してください。' },
    ],
    ['both native', ws(native('a.log'), native('b.log')), { type: 'viewer', viewer: 'native-text' }],
    ['both images', ws(text('data:', 'a.png'), text('data:', 'b.gif')), { type: 'viewer', viewer: 'image' }],
    ['both Excel', ws(text('x', 'a.xlsx'), text('y', 'b.xls')), { type: 'viewer', viewer: 'spreadsheet' }],
    ['both video', ws(text('blob:x', 'a.mp4'), text('blob:y', 'b.webm')), { type: 'viewer', viewer: 'media' }],
    ['only one side loaded', ws(text('data:', 'a.png'), text('')), { type: 'notice', title: 'もう片方のファイルを選択してください', description: '右に画像を読み込むと比較できます。' }],
    [
      'kinds differ',
      ws(text('data:', 'a.png'), text('b', 'b.txt')),
      { type: 'notice', title: '左右のファイル形式が揃っていません。', description: '左は画像、右はテキストです。両方を同じ種類のファイルに揃えてください。' },
    ],
    ['both Markdown', ws(text('# a', 'a.md'), text('# b', 'b.markdown')), { type: 'viewer', viewer: 'markdown' }],
    ['both PDF with files kept', ws(text('a', 'a.pdf'), text('b', 'b.pdf'), { pdfSources: { left: pdf, right: pdf } }), { type: 'viewer', viewer: 'pdf' }],
    ['both PDF without files is text', ws(text('a', 'a.pdf'), text('b', 'b.pdf')), { type: 'viewer', viewer: 'text' }],
    ['two texts', ws(text('a'), text('b')), { type: 'viewer', viewer: 'text' }],
    ['folder screen in the browser', ws(text(''), text(''), { mainTab: 'folder' }), { type: 'notice', title: 'フォルダ比較はデスクトップ版でのみ利用できます' }],
    ['git screen in the browser', ws(text(''), text(''), { mainTab: 'git' }), { type: 'notice', title: 'git リポジトリの読み込みはデスクトップ版でのみ利用できます' }],
    ['merge of a native pair', ws(native('a'), native('b'), { mainTab: 'merge' }), { type: 'notice', title: 'Korvan比較のマージはまだ利用できません。' }],
    [
      'merge with one side native is a mismatch, not a native pair',
      ws(native('a.log'), text('b'), { mainTab: 'merge' }),
      { type: 'notice', title: '左右を同じ読込方式に揃えてください', description: '大容量テキストは左右とも「大容量テキスト（Korvan）」から選択してください。' },
    ],
    [
      'merge of images',
      ws(text('data:', 'a.png'), text('data:', 'b.png'), { mainTab: 'merge' }),
      { type: 'notice', title: 'テキスト以外のペアはマージ対象外です。', description: '「ファイル比較」タブで 画像 の差分を確認してください。' },
    ],
  ])('%s', (_reason, workspace, selection) => {
    expect(selectView(workspace, web)).toEqual(selection);
  });

  it('folder and git open their screens on the desktop', () => {
    expect(selectView(ws(text(''), text(''), { mainTab: 'folder' }), { desktop: true })).toEqual({ type: 'viewer', viewer: 'folder' });
  });
});

describe('live preview', () => {
  it('is on for two editable texts and off above 1,000,000 characters with a note', () => {
    expect(previewEligibility(ws(text('a'), text('b')))).toEqual({ on: true });
    const big = 'x'.repeat(600_000);
    expect(previewEligibility(ws(text(big), text(big)))).toEqual({ on: false, tooLongCount: 1_200_000 });
    expect(previewTooLongNote(1_200_000)).toBe('1,200,000 文字は「比較する」で比較します');
    expect(previewEligibility(ws(text('x'.repeat(500_000)), text('y'.repeat(500_000))))).toEqual({ on: true });
  });

  it.each([
    ['in results', ws(text('a'), text('b'), { inputStage: 'results' })],
    ['while a side loads', ws(text('a'), text('b'), { inputLoading: { left: true, right: false } })],
    ['for a CSV pair', ws(text('a', 'a.csv'), text('b', 'b.csv'))],
    ['with one side empty', ws(text('a'), text(''))],
  ])('is off %s', (_reason, workspace) => {
    expect(previewEligibility(workspace).on).toBe(false);
  });
});
