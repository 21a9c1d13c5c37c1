// The workspace's viewer for a pair of workbooks: the tab's two inputs fed to the view.
// The row alignment is an option of this view until the tab keeps it.
import { useState } from 'react';
import type { ViewerProps } from '../../workspace/viewers';
import { POSITIONAL, type AlignmentMode } from './excelDiff';
import { SpreadsheetView } from './SpreadsheetView';

export function SpreadsheetViewer({ tab, header, active }: ViewerProps) {
  const [alignment, setAlignment] = useState<AlignmentMode>(POSITIONAL);
  return (
    <SpreadsheetView
      left={{ content: tab.inputs.left.content, filename: tab.inputs.left.filename }}
      right={{ content: tab.inputs.right.content, filename: tab.inputs.right.filename }}
      alignment={alignment}
      onAlignmentChange={setAlignment}
      header={header}
      active={active}
      token={tab.tabId}
    />
  );
}
