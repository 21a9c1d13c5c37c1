// Reading a picked folder into texts: the limits, the skip reasons, a bounded pool of reads, the final order.
// The limit checks are a pure pass over the picked list; only the reads themselves touch files.

/** The four numbers that bound what one folder may hold in memory. */
export interface FolderReadLimits {
  maxFiles: number;
  maxFileBytes: number;
  maxTotalBytes: number;
  readConcurrency: number;
}

const MiB = 1024 * 1024;

/** Inside the desktop shell the texts stay in one process with more room than a browser tab. */
export const DESKTOP_FOLDER_LIMITS: FolderReadLimits = {
  maxFiles: 5_000,
  maxFileBytes: 20 * MiB,
  maxTotalBytes: 500 * MiB,
  readConcurrency: 16,
};

export const WEB_FOLDER_LIMITS: FolderReadLimits = {
  maxFiles: 500,
  maxFileBytes: 2 * MiB,
  maxTotalBytes: 20 * MiB,
  readConcurrency: 8,
};

export function folderLimitsFor(desktop: boolean): FolderReadLimits {
  return desktop ? DESKTOP_FOLDER_LIMITS : WEB_FOLDER_LIMITS;
}

/** In the order the legend shows them. */
export const SKIP_REASONS = ['too-many-files', 'file-too-large', 'folder-too-large', 'binary', 'parse-failed'] as const;
export type SkipReason = (typeof SKIP_REASONS)[number];

export const SKIP_REASON_LABELS: Record<SkipReason, string> = {
  'too-many-files': 'ファイル数上限',
  'file-too-large': 'サイズ上限',
  'folder-too-large': 'フォルダ合計上限',
  binary: 'バイナリ',
  'parse-failed': '解析失敗',
};

/** Skipped by extension alone: the content is never sniffed. */
export const BINARY_EXTENSIONS: ReadonlySet<string> = new Set([
  '7z', 'avi', 'bmp', 'bz2', 'class', 'dll', 'dmg', 'doc', 'exe', 'flac', 'gif', 'gz',
  'ico', 'jar', 'jpeg', 'jpg', 'm4a', 'm4v', 'mkv', 'mov', 'mp3', 'mp4', 'ogg', 'ogv',
  'otf', 'png', 'rar', 'so', 'tar', 'ttf', 'wav', 'webm', 'webp', 'woff', 'woff2', 'zip',
]);

/** PDF, Word and spreadsheet files are compared through their extracted text. */
export const RICH_FILE_EXTENSIONS: ReadonlySet<string> = new Set(['pdf', 'docx', 'xlsx', 'xls', 'csv', 'tsv']);

export const EMPTY_FOLDER_NAME = 'フォルダ';

/** One read file; also what the comparison worker receives. */
export interface FolderInputFile {
  name: string;
  path: string;
  content: string;
}

export interface SkippedFile {
  path: string;
  reason: SkipReason;
  /** Why a read or an extraction failed, when it said so. */
  detail?: string;
}

export const FOLDER_GONE_MESSAGE = 'フォルダが見つかりません。移動または削除された可能性があります。';

/** What the reader needs of a picked file; a browser File fits. */
export interface PickedFile {
  name: string;
  size: number;
  webkitRelativePath?: string;
  arrayBuffer(): Promise<ArrayBuffer>;
  /** The content as UTF-8 text (a leading byte-order mark dropped, invalid sequences as U+FFFD), when the source decodes it itself. */
  text?(): Promise<string>;
  /** Told, in reading order and before any read starts, that text() will be asked: a source that fetches in batches plans them. */
  willReadText?(): void;
  /** A part of the file, as a browser File gives it: read to learn whether the file is still on disk. */
  slice?(start: number, end: number): { arrayBuffer(): Promise<ArrayBuffer> };
}

export type RichFileTest = (fileName: string) => boolean;
export type RichFileExtractor = (file: PickedFile, signal: AbortSignal) => Promise<string>;

export interface ReadFolderOptions {
  signal?: AbortSignal;
  limits?: FolderReadLimits;
  isRichFile?: RichFileTest;
  extractRichFile?: RichFileExtractor;
  /** Called after each file settles (read, extracted or failed). */
  onFileSettled?: (settled: number, total: number) => void;
}

export interface FolderReadResult {
  files: FolderInputFile[];
  skipped: SkippedFile[];
}

export class FolderReadCancelledError extends Error {
  override name = 'FolderReadCancelledError';
  constructor(readonly reason: unknown) {
    super('フォルダの読み込みを中止しました');
  }
}

/** The folder itself is gone (moved or deleted while read): the whole read fails, not one file. */
export class FolderUnavailableError extends Error {
  override name = 'FolderUnavailableError';
}

export const collator = new Intl.Collator();

export function compareNames(a: string, b: string): number {
  return collator.compare(a, b);
}

/** The path the picker gave, "/"-separated with the chosen folder first; the bare name when it gave none. */
export function relativePathOf(file: Pick<PickedFile, 'name' | 'webkitRelativePath'>): string {
  const relative = file.webkitRelativePath;
  return relative ? relative.replace(/\\/g, '/') : file.name;
}

/** Lower-cased text after the last "."; the whole path, lower-cased, when it holds none. */
export function extensionOfPath(path: string): string {
  const dot = path.lastIndexOf('.');
  return (dot < 0 ? path : path.slice(dot + 1)).toLowerCase();
}

export function isRichFileName(fileName: string): boolean {
  const dot = fileName.lastIndexOf('.');
  return dot >= 0 && RICH_FILE_EXTENSIONS.has(fileName.slice(dot + 1).toLowerCase());
}

export interface FolderAdmission<F> {
  /** `index` is the file's place in the picker's list. */
  accepted: { file: F; path: string; index: number }[];
  skipped: (SkippedFile & { index: number })[];
}

/**
 * Decides for each picked file, in picker order, whether it is read. A skipped file does not
 * count towards the file count or the total, so a later, smaller file may still be taken.
 */
export function admitFiles<F extends Pick<PickedFile, 'name' | 'size' | 'webkitRelativePath'>>(
  picked: readonly F[],
  limits: FolderReadLimits,
): FolderAdmission<F> {
  const accepted: FolderAdmission<F>['accepted'] = [];
  const skipped: FolderAdmission<F>['skipped'] = [];
  let totalBytes = 0;
  for (let index = 0; index < picked.length; index++) {
    const file = picked[index];
    const path = relativePathOf(file);
    let reason: SkipReason | null = null;
    if (accepted.length >= limits.maxFiles) reason = 'too-many-files';
    else if (BINARY_EXTENSIONS.has(extensionOfPath(path))) reason = 'binary';
    else if (file.size > limits.maxFileBytes) reason = 'file-too-large';
    else if (totalBytes + file.size > limits.maxTotalBytes) reason = 'folder-too-large';
    if (reason !== null) {
      skipped.push({ path, reason, index });
      continue;
    }
    accepted.push({ file, path, index });
    totalBytes += file.size;
  }
  return { accepted, skipped };
}

/** One pass of the locale comparison instead of a sort's many: the desktop lists a folder nearly in this order already. */
function sortedByName(files: readonly FolderInputFile[]): boolean {
  for (let i = 1; i < files.length; i++) if (compareNames(files[i - 1].name, files[i].name) > 0) return false;
  return true;
}

/** The folder's display name: the first segment of the first file in order. */
export function folderDisplayName(files: readonly FolderInputFile[]): string {
  if (files.length === 0) return EMPTY_FOLDER_NAME;
  const first = files[0].name;
  const slash = first.indexOf('/');
  return slash < 0 ? first : first.slice(0, slash);
}

function decodeUtf8(bytes: ArrayBuffer): string {
  // The default decoder drops a leading byte-order mark and replaces invalid sequences with U+FFFD.
  return new TextDecoder('utf-8').decode(bytes);
}

function messageOf(thrown: unknown): string | undefined {
  return thrown instanceof Error && thrown.message ? thrown.message : typeof thrown === 'string' && thrown ? thrown : undefined;
}

/** How a browser refuses a picked file that is no longer on disk. */
export function isMissingFileError(thrown: unknown): boolean {
  return typeof thrown === 'object' && thrown !== null && (thrown as { name?: unknown }).name === 'NotFoundError';
}

/** Whether a picked file can still be found, by reading one byte of it; a source that cannot tell says yes. */
async function stillOnDisk(file: PickedFile): Promise<boolean> {
  if (!file.slice) return true;
  try {
    await file.slice(0, 1).arrayBuffer();
    return true;
  } catch (thrown) {
    return !isMissingFileError(thrown);
  }
}

/**
 * The accepted files nearest the chosen folder, shallowest first: when a file turns out missing,
 * one of these still on disk means that file alone went, and none means the folder itself did.
 * A file deep inside may have gone with its own subfolder.
 */
function witnessesOf<F extends { path: string }>(accepted: readonly F[]): F[] {
  const depth = (path: string) => path.split('/').length;
  return [...accepted].sort((a, b) => depth(a.path) - depth(b.path)).slice(0, 2);
}

function cancelledBy(signal: AbortSignal | undefined): FolderReadCancelledError | null {
  return signal?.aborted ? new FolderReadCancelledError(signal.reason) : null;
}

/**
 * Reads the picked files of one folder. Rejects with FolderReadCancelledError once the
 * signal aborts; no read is started after that. Any single file that cannot be read
 * or extracted becomes a "parse-failed" skip; a FolderUnavailableError fails the whole read,
 * and so does a file found missing when the files nearest the chosen folder are missing too.
 */
export async function readFolder(picked: readonly PickedFile[], options: ReadFolderOptions = {}): Promise<FolderReadResult> {
  const { signal } = options;
  const limits = options.limits ?? WEB_FOLDER_LIMITS;
  const isRich = options.isRichFile ?? isRichFileName;
  const extract = options.extractRichFile ?? defaultRichFileExtractor;
  const early = cancelledBy(signal);
  if (early) throw early;

  const { accepted, skipped } = admitFiles(picked, limits);
  // Kept in picker order whatever order the reads settle in: a picker that lists in name order
  // then needs no sort.
  const read: (FolderInputFile | undefined)[] = new Array(accepted.length);
  const failed: (SkippedFile & { index: number })[] = [];
  let cursor = 0;
  let settled = 0;
  const innerSignal = signal ?? new AbortController().signal;

  const rich = accepted.map((entry) => isRich(entry.file.name));
  accepted.forEach((entry, i) => {
    if (!rich[i]) entry.file.willReadText?.();
  });
  // Once the folder itself is found gone, no runner takes another file.
  let failedWhole = false;
  const witnesses = witnessesOf(accepted);
  const folderGone = async (missing: (typeof accepted)[number]): Promise<boolean> => {
    const witness = witnesses.find((w) => w !== missing);
    return witness !== undefined && !(await stillOnDisk(witness.file));
  };

  const readOne = async (entry: { file: PickedFile; path: string; index: number }, at: number): Promise<void> => {
    const isRichFile = rich[at];
    let content: string;
    try {
      if (isRichFile) content = await extract(entry.file, innerSignal);
      else if (entry.file.text) content = await entry.file.text();
      else content = decodeUtf8(await entry.file.arrayBuffer());
    } catch (thrown) {
      const cancelled = cancelledBy(signal);
      if (cancelled) throw cancelled;
      if (thrown instanceof FolderUnavailableError) {
        failedWhole = true;
        throw thrown;
      }
      if (isMissingFileError(thrown) && (failedWhole || (await folderGone(entry)))) {
        failedWhole = true;
        throw new FolderUnavailableError(FOLDER_GONE_MESSAGE);
      }
      const detail = messageOf(thrown);
      failed.push({ path: entry.path, reason: 'parse-failed', index: entry.index, ...(detail ? { detail } : {}) });
      return;
    }
    const cancelled = cancelledBy(signal);
    if (cancelled) throw cancelled;
    read[at] = { name: entry.path, path: entry.path, content };
  };

  const runner = async (): Promise<void> => {
    while (cursor < accepted.length && !failedWhole) {
      const cancelled = cancelledBy(signal);
      if (cancelled) throw cancelled;
      const at = cursor++;
      await readOne(accepted[at], at);
      settled++;
      options.onFileSettled?.(settled, accepted.length);
    }
  };

  const runners = Math.max(1, Math.min(limits.readConcurrency, accepted.length));
  const pool = Array.from({ length: runners }, () => runner());
  // Every runner is waited for, so that nothing is still reading when the cancellation is reported.
  const outcomes = await Promise.allSettled(pool);
  const rejected = outcomes.find((o): o is PromiseRejectedResult => o.status === 'rejected');
  if (rejected) throw rejected.reason;

  const files = read.filter((file): file is FolderInputFile => file !== undefined);
  if (!sortedByName(files)) files.sort((a, b) => compareNames(a.name, b.name));
  // Reads settle in any order; the skip list keeps the order in which the picker gave the files.
  const allSkipped = [...skipped, ...failed].sort((a, b) => a.index - b.index);
  return { files, skipped: allSkipped.map(({ index: _index, ...skip }) => skip) };
}

export const RICH_FILE_UNSUPPORTED_MESSAGE = '対応していないファイル形式です';

async function defaultRichFileExtractor(): Promise<string> {
  throw new Error(RICH_FILE_UNSUPPORTED_MESSAGE);
}
