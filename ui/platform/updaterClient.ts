// The updater's commands and the connection log over the bridge, for the page's update flow
// and the connection history.
import { z } from 'zod';
import { invoke, listen } from './bridge';
import { connectionLogSchema, type ConnectionEntry } from './connectionLog';
import type { AvailableUpdate, DownloadEvent, UpdateNotices, UpdaterPort } from './updateFlow';

const checkSchema = z.union([
  z.object({ available: z.literal(false) }),
  z.object({ available: z.literal(true), version: z.string(), notes: z.string() }),
]);
const downloadEventSchema = z.union([
  z.object({ event: z.literal('Started'), contentLength: z.number().nullable() }),
  z.object({ event: z.literal('Progress'), chunkLength: z.number() }),
  z.object({ event: z.literal('Finished') }),
]);

export const UPDATER_DOWNLOAD_EVENT = 'updater://download';

export async function checkForUpdate(): Promise<AvailableUpdate | null> {
  const answer = await invoke('updater_check', {}, checkSchema);
  return answer.available ? { version: answer.version, notes: answer.notes } : null;
}

export async function downloadAndInstall(version: string, onEvent: (event: DownloadEvent) => void): Promise<void> {
  const stop = listen(UPDATER_DOWNLOAD_EVENT, (payload) => {
    const parsed = downloadEventSchema.safeParse(payload);
    if (parsed.success) onEvent(parsed.data);
  });
  try {
    await invoke('updater_download_and_install', { version });
  } finally {
    stop();
  }
}

export async function readConnectionLog(): Promise<ConnectionEntry[]> {
  return (await invoke('app_connection_log', {}, connectionLogSchema)).entries;
}

export function bridgeUpdaterPort(notices: UpdateNotices, isMounted: () => boolean): UpdaterPort {
  let offered: string | null = null;
  return {
    check: async () => {
      const update = await checkForUpdate();
      offered = update?.version ?? null;
      return update;
    },
    downloadAndInstall: (onEvent) => downloadAndInstall(offered ?? '', onEvent),
    restart: async () => void (await invoke('updater_restart')),
    notices,
    isMounted,
  };
}
