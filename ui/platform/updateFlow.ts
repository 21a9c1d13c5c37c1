// What the page does about updates: one check after the window opens, a notice when a newer
// version is offered, and the download with its progress when the user presses 更新.
export interface AvailableUpdate {
  version: string;
  notes: string;
}

export type DownloadEvent = { event: 'Started'; contentLength: number | null } | { event: 'Progress'; chunkLength: number } | { event: 'Finished' };

export interface UpdateNotices {
  show(notice: { id: string; kind: 'success' | 'warning' | 'error' | 'loading'; title: string; description?: string; action?: { label: string; onClick: () => void }; durationMs?: number }): string;
}

export interface UpdaterPort {
  check(): Promise<AvailableUpdate | null>;
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
  restart(): Promise<void>;
  notices: UpdateNotices;
  /** False once the main view has gone; a late answer is then dropped. */
  isMounted(): boolean;
}

export const NOTES_MAX_CHARS = 180;
export const UPDATE_FAILURE_MS = 10_000;
export const UPDATE_INSTALLED_TITLE = '更新をインストールしました。再起動します…';
export const UPDATE_FAILED_TITLE = '更新をインストールできませんでした';
export const UPDATE_FAILED_FALLBACK = '時間をおいてからもう一度お試しください。';
export const UPDATE_NOTES_FALLBACK = '新しいバージョンをダウンロードできます。';

export function updateNoticeId(version: string): string {
  return `desktop-update-${version}`;
}

/** Release notes on one line, cut to 180 characters (179 and "…" when longer). */
export function notesDescription(notes: string): string {
  const line = notes.replace(/\s+/g, ' ').trim();
  if (line === '') return UPDATE_NOTES_FALLBACK;
  const chars = Array.from(line);
  return chars.length > NOTES_MAX_CHARS ? `${chars.slice(0, NOTES_MAX_CHARS - 1).join('')}…` : line;
}

export function downloadTitle(version: string, received: number, length: number | null): string {
  const base = `velmaris ${version} をダウンロード中…`;
  if (length === null || length <= 0) return base;
  return `${base} (${Math.min(100, Math.round((received / length) * 100))}%)`;
}

function messageOf(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message.trim() === '' ? UPDATE_FAILED_FALLBACK : message;
}

export async function installUpdate(port: UpdaterPort, update: AvailableUpdate): Promise<boolean> {
  const id = updateNoticeId(update.version);
  let length: number | null = null;
  let received = 0;
  port.notices.show({ id, kind: 'loading', title: downloadTitle(update.version, 0, null) });
  try {
    await port.downloadAndInstall((event) => {
      if (event.event === 'Started') length = event.contentLength;
      if (event.event !== 'Progress') return;
      received += event.chunkLength;
      port.notices.show({ id, kind: 'loading', title: downloadTitle(update.version, received, length) });
    });
  } catch (error) {
    port.notices.show({ id, kind: 'error', title: UPDATE_FAILED_TITLE, description: messageOf(error), durationMs: UPDATE_FAILURE_MS });
    return false;
  }
  port.notices.show({ id, kind: 'success', title: UPDATE_INSTALLED_TITLE, durationMs: Infinity });
  await port.restart();
  return true;
}

export function offerUpdate(port: UpdaterPort, update: AvailableUpdate): void {
  port.notices.show({
    id: updateNoticeId(update.version),
    kind: 'warning',
    title: `velmaris ${update.version} を利用できます`,
    description: notesDescription(update.notes),
    action: { label: '更新', onClick: () => void installUpdate(port, update) },
    durationMs: Infinity,
  });
}

/** The check at start: errors are dropped silently, as is an answer after the view has gone. */
export async function checkAtStart(port: UpdaterPort): Promise<AvailableUpdate | null> {
  let update: AvailableUpdate | null;
  try {
    update = await port.check();
  } catch {
    return null;
  }
  if (update === null || !port.isMounted()) return null;
  offerUpdate(port, update);
  return update;
}
