// Choosing a folder in the desktop: the shell's folder dialog answers with the folder's listing,
// and its files are fetched in runs from the program's own origin. In a browser the folder
// screen's directory input gives the files itself.
import { z } from 'zod';
import { invoke } from '../../platform/bridge';
import { FolderUnavailableError, type PickedFile } from './folderReader';

export const FOLDER_DIALOG_TITLES = { left: '左フォルダを選択', right: '右フォルダを選択' } as const;
export const FOLDER_FILE_UNREADABLE_MESSAGE = 'ファイルを読み込めませんでした';
export const FOLDER_GONE_MESSAGE = 'フォルダが見つかりません。移動または削除された可能性があります。';

const PAGE_FOLDER_BATCH_PREFIX = '/__folder-batch/';
/**
 * The shell answers at most 16 MiB or 1,024 files a batch. A batch is kept well below that: the shell reads it on the window's thread,
 * and the reader's runners ask for files in order, so smaller runs overlap better.
 */
export const BATCH_TARGET_BYTES = 4 * 1024 * 1024;
export const BATCH_TARGET_FILES = 256;
const UNREADABLE = 0xffffffffffffffffn;

const listingSchema = z
  .object({
    token: z.string().min(1),
    name: z.string(),
    files: z.array(z.object({ path: z.string().min(1), size: z.number().int().nonnegative() })),
    /** More files than a listing holds: none are listed, only the backend can compare the folder. */
    overflow: z.boolean().optional(),
  })
  .nullable();

export type PageFolderListing = NonNullable<z.infer<typeof listingSchema>>;

export function pageFolderBatchUrl(token: string, first: number, last: number): string {
  return `${PAGE_FOLDER_BATCH_PREFIX}${encodeURIComponent(token)}/${first}-${last}`;
}

/** Splits a batch answer into each file's bytes, or null for one the shell could not read. */
export function splitBatch(body: ArrayBuffer, count: number): (ArrayBuffer | null)[] {
  const view = new DataView(body);
  const out: (ArrayBuffer | null)[] = [];
  let at = 0;
  for (let i = 0; i < count; i++) {
    if (at + 8 > body.byteLength) throw new Error(FOLDER_FILE_UNREADABLE_MESSAGE);
    const length = view.getBigUint64(at, true);
    at += 8;
    if (length === UNREADABLE) {
      out.push(null);
      continue;
    }
    const end = at + Number(length);
    if (end > body.byteLength) throw new Error(FOLDER_FILE_UNREADABLE_MESSAGE);
    out.push(body.slice(at, end));
    at = end;
  }
  return out;
}

/**
 * The listed files as the reader takes them. Asking for one file fetches it together with the
 * files listed after it, up to a batch, since the reader walks them in the listed order; each
 * file's bytes are handed out once and then forgotten.
 */
export function pickedFilesOfListing(listing: PageFolderListing, fetchBody: (url: string) => Promise<ArrayBuffer> = fetchFileBytes): PickedFile[] {
  const { files, token } = listing;
  const pending = new Map<number, Promise<ArrayBuffer | null>>();
  const covered = new Set<number>();
  const fetchRun = (first: number): number => {
    let last = first;
    let bytes = files[first].size;
    while (last + 1 < files.length && last + 1 - first < BATCH_TARGET_FILES && !covered.has(last + 1)) {
      const next = files[last + 1].size;
      if (bytes + next > BATCH_TARGET_BYTES) break;
      bytes += next;
      last++;
    }
    const body = fetchBody(pageFolderBatchUrl(token, first, last)).then((b) => splitBatch(b, last - first + 1));
    for (let i = first; i <= last; i++) {
      const part = body.then((parts) => parts[i - first]);
      // A file the reader skips is never awaited; its failure must not surface as unhandled.
      part.catch(() => undefined);
      pending.set(i, part);
      covered.add(i);
    }
    return last;
  };
  const bytesOf = async (index: number): Promise<ArrayBuffer> => {
    // A file asked for again (a retried read) is fetched again; otherwise its run brought it.
    if (!pending.has(index)) {
      covered.delete(index);
      // The run after it is asked for at once, so that the shell reads while the page takes this one in;
      // but not a file larger than a batch, which the reader may well skip as too large: the shell
      // would read it whole on the window's thread for nothing.
      const last = fetchRun(index);
      if (last + 1 < files.length && !covered.has(last + 1) && files[last + 1].size <= BATCH_TARGET_BYTES) fetchRun(last + 1);
    }
    const part = pending.get(index)!;
    pending.delete(index);
    const bytes = await part;
    if (bytes === null) throw new Error(FOLDER_FILE_UNREADABLE_MESSAGE);
    return bytes;
  };
  return files.map((file, index) => ({
    name: file.path.slice(file.path.lastIndexOf('/') + 1),
    size: file.size,
    webkitRelativePath: file.path,
    arrayBuffer: () => bytesOf(index),
  }));
}

/** The shell refuses a run it cannot name: the folder is gone or its grant was released. */
async function fetchFileBytes(url: string): Promise<ArrayBuffer> {
  const response = await fetch(url, { cache: 'no-store' });
  if (!response.ok) throw new FolderUnavailableError(FOLDER_GONE_MESSAGE);
  return response.arrayBuffer();
}

/** The shell's folder dialog; null when the user cancelled. */
export async function chooseDesktopFolder(side: 'left' | 'right'): Promise<PageFolderListing | null> {
  return invoke('app_choose_page_folder', { title: FOLDER_DIALOG_TITLES[side] }, listingSchema);
}

/** One folder of a comparison the program was asked to open from its command line; it lists and grants only those. */
export async function requestedDesktopFolder(requestId: string, side: 'left' | 'right'): Promise<PageFolderListing> {
  const listing = await invoke('app_open_request_folder', { requestId, side }, listingSchema);
  if (!listing) throw new Error(FOLDER_GONE_MESSAGE);
  return listing;
}

export function releaseDesktopFolder(token: string): void {
  invoke('app_release_page_folder', { token }).catch(() => undefined);
}
