// The workspace's viewer for a pair of workbooks: the tab's two inputs fed to the view.
// The row alignment is an option of this view until the tab keeps it.
import { useState } from 'react';
import type { ViewerProps } from '../../workspace/viewers';
import { POSITIONAL, type AlignmentMode } from './excelDiff';
import { SpreadsheetView } from './SpreadsheetView';

export function SpreadsheetViewer({ tabId, workspace, header, active }: ViewerProps) {
  const [alignment, setAlignment] = useState<AlignmentMode>(POSITIONAL);
  return (
    <SpreadsheetView
      left={{ content: workspace.leftFile.content, filename: workspace.leftFile.filename }}
      right={{ content: workspace.rightFile.content, filename: workspace.rightFile.filename }}
      alignment={alignment}
      onAlignmentChange={setAlignment}
      header={header}
      active={active}
      token={tabId}
    />
  );
}
