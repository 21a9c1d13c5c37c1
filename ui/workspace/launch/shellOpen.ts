// Comparisons the desktop program was asked to open from outside the page: its
// own command line (`velmaris A B`) or a later invocation handed over to this
// window. Each request becomes a new tab already in its results; closing that
// tab is reported back, which is what `velmaris --wait` (git difftool) waits for.
import { z } from 'zod';
import { invoke, listen } from '../../platform/bridge';
import { nativeSourceMetaSchema, type NativeSourceMeta } from '../native/nativeEngine';
import { freshWorkspace, type WorkspaceRecord } from '../model/workspaceRecord';
import type { WorkspaceStore } from '../store/workspaceStore';
import { kindOfName } from '../intake/kinds';
import { readFailureDescription, readIntakeFile } from '../intake/readFiles';
import { CONFIRM_OTHER_BYTES } from '../intake/sizeCheck';
import { loadFilePair, modifiedAtFromMs, type ReadResult } from '../intake/workspaceActions';

export const OPEN_REQUESTS_EVENT = 'app://open-requests';
export const OPEN_FAILED_TITLE = '指定されたファイルを開けませんでした';

const requestId = z.string().regex(/^open-[0-9a-f]{32}$/);
const folderSchema = z.strictObject({ path: z.string(), name: z.string() });
export const openRequestSchema = z.discriminatedUnion('kind', [
  z.strictObject({ requestId, kind: z.literal('files'), left: nativeSourceMetaSchema, right: nativeSourceMetaSchema }),
  z.strictObject({ requestId, kind: z.literal('patch'), left: nativeSourceMetaSchema }),
  z.strictObject({ requestId, kind: z.literal('folders'), left: folderSchema, right: folderSchema }),
]);
export type OpenRequest = z.infer<typeof openRequestSchema>;

export interface ShellOpenPorts {
  take(): Promise<OpenRequest[]>;
  closed(requestId: string): Promise<void>;
  /** The bytes of one side, read by the program from the path it was given. */
  readBytes(requestId: string, side: 'left' | 'right'): Promise<Uint8Array>;
  releaseSource(sourceId: string): Promise<void>;
  /** Starts the folder comparison of the request's two folders in the tab opened for it. */
  compareFolders(tabId: string, requestId: string): Promise<void>;
  onMore(callback: () => void): () => void;
}

/** A pair the page would have to ask about (or could not hold) goes to the native large-text view. */
export function opensInLargeTextView(left: NativeSourceMeta, right: NativeSourceMeta): boolean {
  const text = (name: string) => kindOfName(name) === 'text';
  return (left.size > CONFIRM_OTHER_BYTES || right.size > CONFIRM_OTHER_BYTES) && text(left.filename) && text(right.filename);
}

function nativeSide(meta: NativeSourceMeta): ReadResult {
  return {
    content: '',
    filename: meta.filename,
    sourceMetadata: { name: meta.filename, sizeBytes: meta.size, modifiedAt: modifiedAtFromMs(meta.modifiedMs), picker: 'native' },
    nativeSource: { ...meta },
  };
}

async function readSide(ports: ShellOpenPorts, request: OpenRequest, side: 'left' | 'right', meta: NativeSourceMeta): Promise<ReadResult> {
  const bytes = await ports.readBytes(request.requestId, side);
  const file = new File([bytes as BlobPart], meta.filename, meta.modifiedMs === null ? {} : { lastModified: meta.modifiedMs });
  return readIntakeFile(file, { signal: new AbortController().signal, onProgress: () => {} });
}

function inResults(left: ReadResult, right: ReadResult | null): WorkspaceRecord | null {
  const fresh = freshWorkspace();
  const empty = { content: '', filename: '' };
  const loaded = loadFilePair(fresh, { left: fresh.leftFile, right: fresh.rightFile }, [left, right ?? empty]);
  return loaded && { ...loaded, inputStage: 'results' };
}

/** The tab a request opens, with the sources it no longer needs once its files were read. */
export async function workspaceOfRequest(
  ports: ShellOpenPorts,
  request: OpenRequest,
): Promise<{ workspace: WorkspaceRecord | null; unusedSources: string[] }> {
  switch (request.kind) {
    case 'folders':
      // The folder screen of a new tab; its comparison starts once the tab exists (`compareFolders`).
      return { workspace: { ...freshWorkspace(), mainTab: 'folder', folderEverOpened: true }, unusedSources: [] };
    case 'patch':
      return { workspace: inResults(await readSide(ports, request, 'left', request.left), null), unusedSources: [request.left.sourceId] };
    case 'files': {
      if (opensInLargeTextView(request.left, request.right)) {
        return { workspace: inResults(nativeSide(request.left), nativeSide(request.right)), unusedSources: [] };
      }
      const sources = [request.left.sourceId, request.right.sourceId];
      const [left, right] = await Promise.all([readSide(ports, request, 'left', request.left), readSide(ports, request, 'right', request.right)]);
      return { workspace: inResults(left, right), unusedSources: sources };
    }
  }
}

function sourcesOf(request: OpenRequest): string[] {
  if (request.kind === 'folders') return [];
  return request.kind === 'patch' ? [request.left.sourceId] : [request.left.sourceId, request.right.sourceId];
}

/** Takes the waiting requests now and whenever more arrive; the returned function stops. */
export function startShellOpens(store: WorkspaceStore, ports: ShellOpenPorts): () => void {
  const opened = new Map<string, string>(); // tab id -> request id
  let stopped = false;
  let taking = Promise.resolve();

  const openOne = async (request: OpenRequest) => {
    try {
      const { workspace, unusedSources } = await workspaceOfRequest(ports, request);
      for (const id of unusedSources) ports.releaseSource(id).catch(() => {});
      const tabId = workspace && !stopped ? store.addTab(workspace) : null;
      if (!tabId) {
        void ports.closed(request.requestId).catch(() => {});
        return;
      }
      opened.set(tabId, request.requestId);
      // The tab stays on its folder screen when a folder cannot be listed; closing it reports the request.
      if (request.kind === 'folders') {
        await ports.compareFolders(tabId, request.requestId).catch((error: unknown) => {
          store.notifier.show({ kind: 'error', title: OPEN_FAILED_TITLE, description: readFailureDescription(error) });
        });
      }
    } catch (error) {
      for (const id of sourcesOf(request)) ports.releaseSource(id).catch(() => {});
      store.notifier.show({ kind: 'error', title: OPEN_FAILED_TITLE, description: readFailureDescription(error) });
      void ports.closed(request.requestId).catch(() => {});
    }
  };

  const takeAll = () => {
    taking = taking.then(async () => {
      if (stopped) return;
      let requests: OpenRequest[];
      try {
        requests = await ports.take();
      } catch (error) {
        store.notifier.show({ kind: 'error', title: OPEN_FAILED_TITLE, description: readFailureDescription(error) });
        return;
      }
      for (const request of requests) await openOne(request);
    });
  };

  const unsubscribe = store.subscribe(() => {
    for (const [tabId, id] of [...opened]) {
      if (store.workspaceOf(tabId)) continue;
      opened.delete(tabId);
      void ports.closed(id).catch(() => {});
    }
  });
  const unlisten = ports.onMore(takeAll);
  takeAll();
  return () => {
    stopped = true;
    unlisten();
    unsubscribe();
  };
}

/** The ports through the desktop bridge. */
export function desktopShellOpenPorts(
  releaseSource: (sourceId: string) => Promise<void>,
  compareFolders: ShellOpenPorts['compareFolders'],
): ShellOpenPorts {
  return {
    take: () => invoke('app_take_open_requests', {}, z.array(openRequestSchema)),
    closed: async (id) => {
      await invoke('app_open_request_closed', { requestId: id });
    },
    readBytes: async (id, side) => {
      const response = await fetch(`/open/${id}/${side}`);
      if (!response.ok) throw new Error(await response.text());
      return new Uint8Array(await response.arrayBuffer());
    },
    releaseSource,
    compareFolders,
    onMore: (callback) => listen(OPEN_REQUESTS_EVENT, callback),
  };
}
