// Choosing a folder in the desktop: the shell's folder dialog answers with the folder's listing.
// The files' texts come from the shell in batches, already decoded, over the bridge's text route;
// files the reader needs as bytes (documents) are fetched in runs from the program's own origin.
// In a browser the folder screen's directory input gives the files itself.
import { z } from 'zod';
import { folderTexts, invoke } from '../../platform/bridge';
import { FOLDER_GONE_MESSAGE, FolderUnavailableError, type PickedFile } from './folderReader';

export { FOLDER_GONE_MESSAGE };

export const FOLDER_DIALOG_TITLES = { left: '左フォルダを選択', right: '右フォルダを選択' } as const;
export const FOLDER_FILE_UNREADABLE_MESSAGE = 'ファイルを読み込めませんでした';

const PAGE_FOLDER_BATCH_PREFIX = '/__folder-batch/';
/**
 * The shell answers at most 16 MiB or 1,024 files a batch. A batch is kept well below that: the shell reads it on the window's thread,
 * and the reader's runners ask for files in order, so smaller runs overlap better.
 */
export const BATCH_TARGET_BYTES = 4 * 1024 * 1024;
export const BATCH_TARGET_FILES = 256;
const UNREADABLE = 0xffffffffffffffffn;
/**
 * Texts asked for at once: the shell reads a batch on its own threads and hands it over as
 * strings, about 4 ms a megabyte on the window's thread. Batches of a megabyte went as fast
 * as larger ones and each reply takes the page's thread only briefly; several in flight keep
 * the shell's threads reading while the page takes earlier ones in.
 */
export const TEXT_BATCH_BYTES = 1024 * 1024;
export const TEXT_BATCH_FILES = 64;
/** Texts asked for and not yet taken by the reader, at most: about eight batches. */
export const TEXTS_AHEAD_BYTES = 8 * 1024 * 1024;

export type FetchTexts = (token: string, files: number[]) => Promise<(string | null)[]>;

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
 * Fetches texts of listed files in the order the reader announced it will read them: a pipeline
 * of batches kept TEXTS_AHEAD_BYTES ahead of the reader. A file asked for without being
 * announced, or asked for again, is fetched alone.
 */
function listedTexts(listing: PageFolderListing, fetchTexts: FetchTexts) {
  const { files, token } = listing;
  const planned: number[] = [];
  const plannedAt = new Map<number, number>();
  const pending = new Map<number, Promise<string | null>>();
  let next = 0;
  let aheadBytes = 0;

  const request = (indexes: number[], bytes: number) => {
    aheadBytes += bytes;
    const answer = fetchTexts(token, indexes);
    indexes.forEach((index, i) => {
      const part = answer.then((texts) => texts[i]);
      // A file nobody takes (the read was cancelled) must not surface as unhandled.
      part.catch(() => undefined);
      pending.set(index, part);
    });
  };
  const topUp = () => {
    while (next < planned.length && aheadBytes < TEXTS_AHEAD_BYTES) {
      const run: number[] = [];
      let bytes = 0;
      while (next < planned.length && run.length < TEXT_BATCH_FILES) {
        const index = planned[next];
        if (pending.has(index)) {
          next++;
          continue;
        }
        if (run.length > 0 && bytes + files[index].size > TEXT_BATCH_BYTES) break;
        run.push(index);
        bytes += files[index].size;
        next++;
      }
      if (run.length === 0) break;
      request(run, bytes);
    }
  };
  return {
    planned: (index: number) => plannedAt.has(index),
    plan(index: number) {
      if (plannedAt.has(index)) return;
      plannedAt.set(index, planned.length);
      planned.push(index);
    },
    async take(index: number): Promise<string> {
      if (!pending.has(index)) {
        const at = plannedAt.get(index);
        if (at !== undefined && at >= next) next = at;
        else request([index], files[index].size);
        topUp();
      }
      const part = pending.get(index)!;
      pending.delete(index);
      try {
        const text = await part;
        if (text === null) throw new Error(FOLDER_FILE_UNREADABLE_MESSAGE);
        return text;
      } finally {
        aheadBytes -= files[index].size;
        topUp();
      }
    },
  };
}

/**
 * The listed files as the reader takes them. Texts come from the shell's text route; bytes
 * (for documents) are fetched by asking for one file together with the files listed after
 * it, up to a batch. Each file's text or bytes are handed out once and then forgotten.
 */
export function pickedFilesOfListing(
  listing: PageFolderListing,
  fetchBody: (url: string) => Promise<ArrayBuffer> = fetchFileBytes,
  fetchTexts: FetchTexts = fetchFolderTexts,
): PickedFile[] {
  const { files, token } = listing;
  const texts = listedTexts(listing, fetchTexts);
  const pending = new Map<number, Promise<ArrayBuffer | null>>();
  const covered = new Set<number>();
  const fetchRun = (first: number): number => {
    let last = first;
    let bytes = files[first].size;
    // Files whose texts come over the text route are not fetched as bytes as well.
    while (last + 1 < files.length && last + 1 - first < BATCH_TARGET_FILES && !covered.has(last + 1) && !texts.planned(last + 1)) {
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
      if (last + 1 < files.length && !covered.has(last + 1) && !texts.planned(last + 1) && files[last + 1].size <= BATCH_TARGET_BYTES) fetchRun(last + 1);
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
    text: () => texts.take(index),
    willReadText: () => texts.plan(index),
  }));
}

/**
 * The shell's text answer checked: one string or null per file asked for, or, as a plain string,
 * why it read none (the folder is gone or its grant was released), which fails the read as a whole.
 */
export function checkFolderTextsAnswer(answer: unknown, count: number): (string | null)[] {
  if (typeof answer === 'string') throw new FolderUnavailableError(answer || FOLDER_GONE_MESSAGE);
  if (!Array.isArray(answer) || answer.length !== count || !answer.every((t) => t === null || typeof t === 'string')) {
    throw new Error(FOLDER_FILE_UNREADABLE_MESSAGE);
  }
  return answer as (string | null)[];
}

async function fetchFolderTexts(token: string, indexes: number[]): Promise<(string | null)[]> {
  return checkFolderTextsAnswer(await folderTexts({ token, files: indexes }), indexes.length);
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
