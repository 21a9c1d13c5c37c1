// The record of every connection the program opened, as the backend keeps it for the session,
// and the user's choice about the update check at start.
import { z } from 'zod';

export const connectionEntrySchema = z.object({
  time: z.string(),
  purpose: z.string(),
  host: z.string(),
});
export const connectionLogSchema = z.object({ entries: z.array(connectionEntrySchema) });
export type ConnectionEntry = z.infer<typeof connectionEntrySchema>;

export const CONNECTION_PURPOSE_LABELS: Record<string, string> = {
  'update-check': '更新の確認',
  'update-download': '更新のダウンロード',
};

export function purposeLabel(purpose: string): string {
  return CONNECTION_PURPOSE_LABELS[purpose] ?? purpose;
}

export const UPDATE_CHECK_SETTING_KEY = 'velmaris.update-check.v1';
const updateCheckSettingSchema = z.object({ enabled: z.boolean() });

/** On unless the user turned it off; a record that cannot be read leaves the default. */
export function readUpdateCheckEnabled(storage: Pick<Storage, 'getItem'> | null): boolean {
  try {
    const raw = storage?.getItem(UPDATE_CHECK_SETTING_KEY);
    if (!raw) return true;
    const parsed = updateCheckSettingSchema.safeParse(JSON.parse(raw));
    return parsed.success ? parsed.data.enabled : true;
  } catch {
    return true;
  }
}

export function writeUpdateCheckEnabled(storage: Pick<Storage, 'setItem'> | null, enabled: boolean): boolean {
  try {
    storage?.setItem(UPDATE_CHECK_SETTING_KEY, JSON.stringify({ enabled }));
    return storage !== null;
  } catch {
    return false;
  }
}
