// The workspace's viewer for a pair of workbooks: the tab's two inputs fed to the view,
// its summary, navigator and comparison status given to the tab through its port. The
// row alignment is an option of this viewer until the tab keeps it.
import { useMemo, useState } from 'react';
import type { ViewerProps } from '../../workspace/viewers';
import { POSITIONAL, type AlignmentMode } from './excelDiff';
import { SpreadsheetView, type SpreadsheetPublisher } from './SpreadsheetView';

export function SpreadsheetViewer({ tab, header, active }: ViewerProps) {
  const [alignment, setAlignment] = useState<AlignmentMode>(POSITIONAL);
  const { publishSummary, publishNavigator, reportExcelStatus } = tab;
  const publish = useMemo<SpreadsheetPublisher>(
    () => ({ summary: (summary) => publishSummary(summary), navigator: (navigator) => publishNavigator(navigator) }),
    [publishSummary, publishNavigator],
  );
  return (
    <SpreadsheetView
      left={{ content: tab.inputs.left.content, filename: tab.inputs.left.filename }}
      right={{ content: tab.inputs.right.content, filename: tab.inputs.right.filename }}
      alignment={alignment}
      onAlignmentChange={setAlignment}
      header={header}
      active={active}
      token={tab.tabId}
      publish={publish}
      onStatus={reportExcelStatus}
    />
  );
}
