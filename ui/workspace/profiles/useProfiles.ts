// The user's profiles as the page shows them: read from the profile store, read again whenever
// this window (`velmaris:profiles-changed`) or another one (the storage event) changes them.
import { useEffect, useMemo, useState } from 'react';
import {
  browserProfileStorage,
  createProfileStore,
  PROFILE_STORAGE_KEY,
  PROFILES_CHANGED_EVENT,
  type Profile,
  type ProfileStore,
} from '../../diff_engine';

export const PROFILE_STORE_UNAVAILABLE_MESSAGE = 'この環境ではプロファイルを保存できません。';

/** The page's profile store, or null where the page has no local storage. */
export function pageProfileStore(): ProfileStore | null {
  const storage = browserProfileStorage();
  return storage ? createProfileStore(storage) : null;
}

export interface ProfilesState {
  store: ProfileStore | null;
  profiles: Profile[];
  /** Why the stored profiles could not be read; they are then never written over. */
  error: string | null;
}

function read(store: ProfileStore | null): Omit<ProfilesState, 'store'> {
  if (!store) return { profiles: [], error: PROFILE_STORE_UNAVAILABLE_MESSAGE };
  const listed = store.list();
  return listed.ok ? { profiles: listed.value, error: null } : { profiles: [], error: listed.message };
}

export function useProfiles(): ProfilesState {
  const store = useMemo(pageProfileStore, []);
  const [state, setState] = useState(() => read(store));
  useEffect(() => {
    const reload = () => setState(read(store));
    const fromStorage = (event: StorageEvent) => {
      if (event.key === null || event.key === PROFILE_STORAGE_KEY) reload();
    };
    window.addEventListener(PROFILES_CHANGED_EVENT, reload);
    window.addEventListener('storage', fromStorage);
    return () => {
      window.removeEventListener(PROFILES_CHANGED_EVENT, reload);
      window.removeEventListener('storage', fromStorage);
    };
  }, [store]);
  return { store, ...state };
}

/** Asks the workspace's profile editor to open (from the header or the palette). */
export const OPEN_PROFILE_EDITOR_EVENT = 'velmaris:open-profile-editor';
export function openProfileEditor(): void {
  window.dispatchEvent(new Event(OPEN_PROFILE_EDITOR_EVENT));
}
