// @vitest-environment jsdom
import { cleanup, render, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { FakeWorker } from '../../diff_engine/testing/fakeWorker';
import { createWorkerLoop } from '../../diff_engine/workerLoop';
import type { TabPort, ViewerNavigator } from '../../workspace/viewers';
import { folderCompareWorkerConfig } from './folderCompareJob';
import type { PickedFile } from './folderReader';
import { FolderSession } from './folderSession';
import { FolderViewer } from './viewer';

afterEach(cleanup);

const picked = (path: string, text: string): PickedFile => ({
  name: path.slice(path.lastIndexOf('/') + 1),
  size: text.length,
  webkitRelativePath: path,
  arrayBuffer: async () => new TextEncoder().encode(text).buffer as ArrayBuffer,
});

/** The real comparison, held back until the test lets it run. */
function heldWorker() {
  let open!: () => void;
  const gate = new Promise<void>((resolve) => (open = resolve));
  let worker!: FakeWorker;
  const loop = createWorkerLoop(folderCompareWorkerConfig, (response) => worker.deliver(response));
  worker = new FakeWorker((data) => void gate.then(() => loop.handleMessage(data)));
  return { worker, open };
}

async function comparing(navigatorShown: boolean) {
  const { worker, open } = heldWorker();
  const session = new FolderSession({ desktop: false, notify: () => {}, createWorker: () => worker });
  await session.chooseFolder('left', [picked('L/a.txt', 'a\n'), picked('L/sub/same.txt', 's\n')]);
  await session.chooseFolder('right', [picked('R/a.txt', 'A\n'), picked('R/sub/same.txt', 's\n')]);
  const published: (ViewerNavigator | null)[] = [];
  const tab = {
    tabId: 't1',
    desktop: false,
    notifier: { show: () => {} },
    keep: () => session,
    publishSummary: () => {},
    publishNavigator: (navigator: ViewerNavigator | null) => published.push(navigator),
    openFilePair: () => {},
  } as unknown as TabPort;
  const view = render(<FolderViewer tab={tab} header={null} active navigatorShown={navigatorShown} />);
  void session.start();
  await waitFor(() => expect(session.getSnapshot().computing).toBe(true));
  return { session, published, open, view, last: () => published[published.length - 1] };
}

describe('what the folder viewer gives the workspace navigator', () => {
  it('holds the navigator with the progress while comparing, then the files in the same place', async () => {
    const { published, open, view, last } = await comparing(true);
    await waitFor(() => expect(last()).toMatchObject({ pending: true, items: [], note: '比較中… 準備中' }));
    // The list pane has stepped aside already, so the result changes no widths.
    expect(view.container.querySelector('.fv-list-pane')).toBeNull();
    // What is readied meanwhile for the result's first draw is not taken for the result.
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(view.container.querySelectorAll('.fv-stats, .fv-row, .fv-preview-name, .fv-preview-text')).toHaveLength(0);
    open();
    await waitFor(() => expect(last()?.items.length).toBeGreaterThan(0));
    expect(last()?.pending).toBeFalsy();
    expect(last()?.items.map((i) => i.id)).toEqual(['file:a.txt', 'group:sub']);
    expect(view.container.querySelector('.fv-list-pane')).toBeNull();
    // Never withdrawn between the two: the panel stays open throughout.
    expect(published.slice(published.findIndex((n) => n?.pending)).includes(null)).toBe(false);
  });

  it('keeps its own list while the navigator is closed', async () => {
    const { open, view, last } = await comparing(false);
    await waitFor(() => expect(last()?.pending).toBe(true));
    expect(view.container.querySelector('.fv-list-pane')).not.toBeNull();
    open();
    await waitFor(() => expect(view.container.querySelectorAll('.fv-row').length).toBe(2));
  });
});
