// The workspace's viewers for a patch pair and for the repository screen,
// fed with the tab's display toggles.
import type { DiffViewOptions } from '../diff-view';
import { patchPairOf } from '../intake/kinds';
import type { TabPort, ViewerProps } from '../viewers';
import { diffViewOptionsOf, displayTogglesOf } from '../viewerOptions';
import { GitRepositoryScreen } from './GitRepositoryScreen';
import { usePatchReading } from './patchReading';
import { PatchReadingNotice, PatchView } from './PatchView';

function optionsUpdater(tab: TabPort) {
  return (next: DiffViewOptions) => tab.updateOptions(displayTogglesOf(next));
}

export function PatchViewer({ tab, header }: ViewerProps) {
  const pair = patchPairOf({ leftFile: tab.inputs.left, rightFile: tab.inputs.right });
  const content = pair?.input.content ?? '';
  const reading = usePatchReading(content);
  return (
    <div className="ws-results ws-results-patch">
      {header}
      <div className="ws-results-body">
        {reading.status === 'done' ? (
          <PatchView model={reading.model} title={pair?.title ?? ''} options={diffViewOptionsOf(tab.options)} onOptionsChange={optionsUpdater(tab)} />
        ) : reading.status === 'reading' ? (
          <PatchReadingNotice percent={reading.percent} files={reading.files} />
        ) : (
          <div className="ws-notice ws-notice-error" role="alert">
            <p className="ws-notice-title">{reading.message}</p>
            <p className="ws-muted">{reading.detail}</p>
          </div>
        )}
      </div>
    </div>
  );
}

export function GitRepositoryViewer({ tab, header, active }: ViewerProps) {
  return (
    <div className="ws-results ws-results-git">
      {header}
      <div className="ws-results-body">
        <GitRepositoryScreen options={diffViewOptionsOf(tab.options)} onOptionsChange={optionsUpdater(tab)} active={active} desktop={tab.desktop} />
      </div>
    </div>
  );
}
