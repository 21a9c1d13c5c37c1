// Choosing a folder. In the desktop the shell's folder dialog answers with the folder's listing,
// and its files are fetched from the program's own origin; in a browser, the directory input.
import { z } from 'zod';
import { invoke } from '../../app/bridge';
import type { PickedFile } from './folderReader';

export const FOLDER_DIALOG_TITLES = { left: '左フォルダを選択', right: '右フォルダを選択' } as const;
export const FOLDER_FILE_UNREADABLE_MESSAGE = 'ファイルを読み込めませんでした';
export const DIRECTORY_INPUT_UNAVAILABLE = 'directory-input-unavailable';
export const DIRECTORY_INPUT_UNAVAILABLE_MESSAGE = 'このブラウザではフォルダを選択できません';

const PAGE_FOLDER_PREFIX = '/__folder/';

const listingSchema = z
  .object({
    token: z.string().min(1),
    name: z.string(),
    files: z.array(z.object({ path: z.string().min(1), size: z.number().int().nonnegative() })),
  })
  .nullable();

export type PageFolderListing = NonNullable<z.infer<typeof listingSchema>>;

/** Whether this browser's file input can pick a directory. */
export function supportsDirectoryInput(): boolean {
  return typeof HTMLInputElement !== 'undefined' && 'webkitdirectory' in HTMLInputElement.prototype;
}

export function folderCompareUnavailableReason(desktop: boolean): typeof DIRECTORY_INPUT_UNAVAILABLE | null {
  return desktop || supportsDirectoryInput() ? null : DIRECTORY_INPUT_UNAVAILABLE;
}

export function pageFolderUrl(token: string, path: string): string {
  return `${PAGE_FOLDER_PREFIX}${encodeURIComponent(token)}/${path.split('/').map(encodeURIComponent).join('/')}`;
}

/** The listed files as the reader takes them; each one's bytes are fetched only when read. */
export function pickedFilesOfListing(listing: PageFolderListing, fetchBytes: (url: string) => Promise<ArrayBuffer> = fetchFileBytes): PickedFile[] {
  return listing.files.map((file) => ({
    name: file.path.slice(file.path.lastIndexOf('/') + 1),
    size: file.size,
    webkitRelativePath: file.path,
    arrayBuffer: () => fetchBytes(pageFolderUrl(listing.token, file.path)),
  }));
}

async function fetchFileBytes(url: string): Promise<ArrayBuffer> {
  const response = await fetch(url, { cache: 'no-store' });
  if (!response.ok) throw new Error(FOLDER_FILE_UNREADABLE_MESSAGE);
  return response.arrayBuffer();
}

/** The shell's folder dialog; null when the user cancelled. */
export async function chooseDesktopFolder(side: 'left' | 'right'): Promise<PageFolderListing | null> {
  return invoke('app_choose_page_folder', { title: FOLDER_DIALOG_TITLES[side] }, listingSchema);
}

export function releaseDesktopFolder(token: string): void {
  invoke('app_release_page_folder', { token }).catch(() => undefined);
}
