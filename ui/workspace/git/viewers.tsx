// The workspace's viewers for a patch pair and for the repository screen,
// fed with the tab's display toggles.
import { useMemo } from 'react';
import type { DiffViewOptions } from '../diff-view';
import { patchPairOf } from '../intake/kinds';
import type { WorkspaceStore } from '../store/workspaceStore';
import type { ViewerProps } from '../viewers';
import { diffViewOptionsOf, displayTogglesOf } from '../viewerOptions';
import { GitRepositoryScreen } from './GitRepositoryScreen';
import { parsePatchModel } from './patchModel';
import { PatchView } from './PatchView';

function optionsUpdater(store: WorkspaceStore, tabId: string) {
  return (next: DiffViewOptions) => store.updateOptions(tabId, displayTogglesOf(next));
}

export function PatchViewer({ tabId, workspace, store, header }: ViewerProps) {
  const pair = patchPairOf(workspace);
  const content = pair?.input.content ?? '';
  const model = useMemo(() => parsePatchModel(content), [content]);
  return (
    <div className="ws-results ws-results-patch">
      {header}
      <div className="ws-results-body">
        <PatchView model={model} title={pair?.title ?? ''} options={diffViewOptionsOf(workspace)} onOptionsChange={optionsUpdater(store, tabId)} />
      </div>
    </div>
  );
}

export function GitRepositoryViewer({ tabId, workspace, store, header, active }: ViewerProps) {
  return (
    <div className="ws-results ws-results-git">
      {header}
      <div className="ws-results-body">
        <GitRepositoryScreen options={diffViewOptionsOf(workspace)} onOptionsChange={optionsUpdater(store, tabId)} active={active} desktop={store.desktop} />
      </div>
    </div>
  );
}
