// The session record's second copy in IndexedDB, committed with strict durability: on disk when
// the write completes, where local storage reaches the disk only seconds later in Chromium.
import type { DurableSessionCopy } from './autosave';
import { SESSION_STORAGE_KEY } from './autosave';

export const SESSION_COPY_DATABASE = 'velmaris.session-copy.v1';
const STORE = 'records';

function request<T>(r: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

/** Null where the page has no IndexedDB (some private modes): local storage alone is used then. */
export function indexedDbSessionCopy(factory: IDBFactory | undefined = globalThis.indexedDB): DurableSessionCopy | null {
  if (!factory) return null;
  let database: Promise<IDBDatabase> | null = null;
  const open = () => {
    database ??= new Promise<IDBDatabase>((resolve, reject) => {
      const opening = factory.open(SESSION_COPY_DATABASE, 1);
      opening.onupgradeneeded = () => opening.result.createObjectStore(STORE);
      opening.onsuccess = () => resolve(opening.result);
      opening.onerror = () => reject(opening.error);
    });
    return database;
  };
  // Writes are queued so that each lands after the one before, whatever the database's own order.
  let queue: Promise<unknown> = Promise.resolve();
  const change = (apply: (store: IDBObjectStore) => void) => {
    queue = queue
      .then(async () => {
        const db = await open();
        await new Promise<void>((resolve, reject) => {
          const tx = db.transaction(STORE, 'readwrite', { durability: 'strict' });
          apply(tx.objectStore(STORE));
          tx.oncomplete = () => resolve();
          tx.onerror = () => reject(tx.error);
          tx.onabort = () => reject(tx.error);
        });
      })
      // A copy that cannot be written leaves local storage as the only record, as without it.
      .catch(() => undefined);
  };
  return {
    write: (text) => change((store) => store.put(text, SESSION_STORAGE_KEY)),
    remove: () => change((store) => store.delete(SESSION_STORAGE_KEY)),
    read: async () => {
      await queue;
      const db = await open();
      const value = await request(db.transaction(STORE, 'readonly').objectStore(STORE).get(SESSION_STORAGE_KEY));
      return typeof value === 'string' ? value : null;
    },
  };
}
