// Kinds of inputs, intake formats and patch detection, all from names and content alone.
import { isObjectUrl, type InputRecord, type IntakeFormat, type WorkspaceRecord } from '../model/workspaceRecord';

export type InputKind = 'image' | 'excel' | 'audio' | 'video' | 'text';
export type RichDocumentKind = 'pdf' | 'word' | 'excel' | 'csv';

export const KIND_LABELS: Record<InputKind, string> = {
  image: '画像',
  excel: 'Excel',
  audio: '音声',
  video: '動画',
  text: 'テキスト',
};

export const IMAGE_EXTENSIONS = new Set(['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'svg', 'avif']);
export const AUDIO_EXTENSIONS = new Set(['mp3', 'wav', 'ogg', 'flac', 'm4a', 'aac', 'opus', 'weba']);
export const VIDEO_EXTENSIONS = new Set(['mp4', 'webm', 'mov', 'mkv', 'm4v', 'ogv']);
export const MARKDOWN_EXTENSIONS = new Set(['md', 'markdown', 'mdown', 'mkd', 'mkdn']);
export const RICH_DOCUMENT_EXTENSIONS: Record<string, RichDocumentKind> = {
  pdf: 'pdf',
  docx: 'word',
  xlsx: 'excel',
  xls: 'excel',
  csv: 'csv',
  tsv: 'csv',
};
export const PATCH_EXTENSIONS = new Set(['patch', 'diff']);

/** Lower-cased text after the last dot; empty when the name has no dot. */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

export function isMarkdownName(name: string): boolean {
  const match = /\.([A-Za-z0-9]+)$/.exec(name.trim());
  return match !== null && MARKDOWN_EXTENSIONS.has(match[1].toLowerCase());
}

export function richDocumentKindOf(name: string): RichDocumentKind | null {
  return RICH_DOCUMENT_EXTENSIONS[extensionOf(name)] ?? null;
}

export function isPdfName(name: string): boolean {
  return extensionOf(name) === 'pdf';
}

export function kindOfName(name: string): InputKind {
  const ext = extensionOf(name);
  if (IMAGE_EXTENSIONS.has(ext)) return 'image';
  if (ext === 'xlsx' || ext === 'xls') return 'excel';
  if (AUDIO_EXTENSIONS.has(ext)) return 'audio';
  if (VIDEO_EXTENSIONS.has(ext)) return 'video';
  return 'text';
}

export function kindOf(input: InputRecord): InputKind {
  return kindOfName(input.filename);
}

export function isMediaKind(kind: InputKind): boolean {
  return kind === 'audio' || kind === 'video';
}

export function isPresent(input: InputRecord): boolean {
  return input.filename !== '' || input.content !== '' || input.nativeSource !== undefined;
}

export function isEditableText(input: InputRecord): boolean {
  return !input.nativeSource && kindOf(input) === 'text' && richDocumentKindOf(input.filename) === null;
}

export { isObjectUrl } from '../model/workspaceRecord';

const HUNK_HEADER = /^@@ -\d+(?:,\d+)? \+\d+(?:,\d+)? @@/m;
const PATCH_FILE_HEADER = /^(?:--- |\+\+\+ |diff --git |Index: )/m;

// Asked several times per keystroke about the same text; the last answers are kept.
const patchAnswers: Array<[string, boolean]> = [];
const PATCH_ANSWERS_KEPT = 4;

export function isPatchContent(content: string): boolean {
  for (const [text, answer] of patchAnswers) if (text === content) return answer;
  const answer = HUNK_HEADER.test(content) && PATCH_FILE_HEADER.test(content);
  patchAnswers.unshift([content, answer]);
  if (patchAnswers.length > PATCH_ANSWERS_KEPT) patchAnswers.pop();
  return answer;
}

export function isPatchName(name: string): boolean {
  return PATCH_EXTENSIONS.has(extensionOf(name));
}

export const PASTED_PATCH_TITLE = '貼り付けたパッチ';

function isPatchInput(input: InputRecord): boolean {
  if (input.nativeSource || input.content === '') return false;
  return isPatchName(input.filename) || isPatchContent(input.content);
}

export interface PatchPair {
  side: 'left' | 'right';
  input: InputRecord;
  title: string;
}

export function patchPairOf(workspace: Pick<WorkspaceRecord, 'leftFile' | 'rightFile'>): PatchPair | null {
  const { leftFile, rightFile } = workspace;
  const make = (side: 'left' | 'right', input: InputRecord): PatchPair => ({
    side,
    input,
    title: input.filename || PASTED_PATCH_TITLE,
  });
  // The other side is looked at first: asked on every drawing of a pair, the look into the
  // content costs milliseconds a call on texts of tens of megabytes.
  if (!isPresent(rightFile) && isPatchInput(leftFile)) return make('left', leftFile);
  if (!isPresent(leftFile) && isPatchInput(rightFile)) return make('right', rightFile);
  return null;
}

export interface IntakeFormatInfo {
  label: string;
  title: string;
  description: string;
  hint: string;
  /** Value for the file input's accept attribute; empty accepts every file. */
  accept: string;
}

export const INTAKE_FORMATS: Record<IntakeFormat, IntakeFormatInfo> = {
  text: {
    label: 'テキスト',
    title: 'テキストを比較',
    description: '文章やコードを貼り付けて、変更点をひと目で。',
    hint: 'TXT・Markdown・JSON・YAML・コード',
    accept: '',
  },
  image: {
    label: '画像',
    title: '画像を比較',
    description: '2枚の画像を並べて、ピクセル単位の違いを確認。',
    hint: 'PNG・JPEG・GIF・WebP・BMP',
    accept: '.png,.jpg,.jpeg,.gif,.webp,.bmp',
  },
  document: {
    label: 'PDF・Word',
    title: 'PDF・Wordを比較',
    description: '文書の変更を確認。PDFはページ表示、Wordは抽出したテキストで比較。',
    hint: 'PDF・DOCX',
    accept: '.pdf,.docx',
  },
  spreadsheet: {
    label: 'Excel・CSV',
    title: 'Excel・CSVを比較',
    description: 'Excelはシートとセル、CSVはテキストの行ごとに変更を確認。',
    hint: 'XLSX・XLS・CSV・TSV',
    accept: '.xlsx,.xls,.csv,.tsv',
  },
  media: {
    label: '音声・動画',
    title: '音声・動画を比較',
    description: '2つのファイルを読み込んで、波形や映像の違いを確認。',
    hint: 'MP3・WAV・MP4・WebM など',
    accept: 'audio/*,video/*',
  },
};

export function formatOfName(name: string): IntakeFormat {
  const ext = extensionOf(name);
  if (IMAGE_EXTENSIONS.has(ext)) return 'image';
  if (ext === 'xlsx' || ext === 'xls' || ext === 'csv' || ext === 'tsv') return 'spreadsheet';
  if (ext === 'pdf' || ext === 'docx') return 'document';
  if (AUDIO_EXTENSIONS.has(ext) || VIDEO_EXTENSIONS.has(ext)) return 'media';
  return 'text';
}

export function intakeFormatOf(workspace: WorkspaceRecord): IntakeFormat {
  const name = workspace.leftFile.filename || workspace.rightFile.filename || workspace.pendingRecovery?.left.expected.name || '';
  return name ? formatOfName(name) : workspace.preferredFormat;
}
