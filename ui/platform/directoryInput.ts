// Whether this page can have two folders chosen: inside the desktop shell, or where the
// browser's file input can pick a directory.
export const DIRECTORY_INPUT_UNAVAILABLE = 'directory-input-unavailable';

export function supportsDirectoryInput(): boolean {
  return typeof HTMLInputElement !== 'undefined' && 'webkitdirectory' in HTMLInputElement.prototype;
}

export function folderCompareUnavailableReason(desktop: boolean): typeof DIRECTORY_INPUT_UNAVAILABLE | null {
  return desktop || supportsDirectoryInput() ? null : DIRECTORY_INPUT_UNAVAILABLE;
}
