// The comparison worker's job: read both records, compare, report the four steps.
import type { WorkerJobContext, WorkerLoopConfig } from '../../diff_engine/workerLoop';
import { compareWorkbooks, POSITIONAL, type AlignmentMode, type WorkbookDiff } from './excelDiff';
import { readWorkbookRecord } from './recordText';

export const EXCEL_DIFF_WORKER_KIND = 'excel-diff';
export const EXCEL_PAYLOAD_NOT_OBJECT_MESSAGE = 'Excel比較payloadはobjectである必要があります';
export const EXCEL_PAYLOAD_INVALID_MESSAGE = 'Excel比較payloadの形式が正しくありません';

export interface ExcelDiffPayload {
  leftContent: string;
  rightContent: string;
  /** Absent: cells at equal positions, the default. */
  alignment?: AlignmentMode;
}

function parseAlignment(value: unknown): AlignmentMode | null {
  if (value === undefined) return POSITIONAL;
  if (typeof value !== 'object' || value === null) return null;
  const { mode, keyColumn } = value as Record<string, unknown>;
  if (mode === 'positional') return POSITIONAL;
  if (mode !== 'rows') return null;
  if (keyColumn === null || keyColumn === undefined) return { mode: 'rows', keyColumn: null };
  return typeof keyColumn === 'number' && Number.isInteger(keyColumn) && keyColumn >= 0 ? { mode: 'rows', keyColumn } : null;
}

export function parseExcelDiffPayload(payload: unknown): Required<ExcelDiffPayload> {
  if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) throw new Error(EXCEL_PAYLOAD_NOT_OBJECT_MESSAGE);
  const { leftContent, rightContent, alignment } = payload as Record<string, unknown>;
  const parsedAlignment = parseAlignment(alignment);
  if (typeof leftContent !== 'string' || typeof rightContent !== 'string' || parsedAlignment === null) {
    throw new Error(EXCEL_PAYLOAD_INVALID_MESSAGE);
  }
  return { leftContent, rightContent, alignment: parsedAlignment };
}

/** Null when either content is not a workbook record. */
export function runExcelDiff(payload: Required<ExcelDiffPayload>, context: Pick<WorkerJobContext, 'reportProgress'>): WorkbookDiff | null {
  const step = (percent: number, pipelineStage: 'decode' | 'compare', stage: string, message: string | null) =>
    context.reportProgress({ percent, pipelineStage, stage, completedUnits: null, totalUnits: null, message });
  step(0, 'decode', 'parsingLeftWorkbook', '左のExcelデータを解析しています');
  const left = readWorkbookRecord(payload.leftContent);
  step(25, 'decode', 'parsingRightWorkbook', '右のExcelデータを解析しています');
  const right = left === null ? null : readWorkbookRecord(payload.rightContent);
  if (left === null || right === null) return null;
  step(50, 'compare', 'comparingWorkbookCells', 'Excelのセル差分を計算しています');
  const diff = compareWorkbooks(left, right, payload.alignment);
  step(99, 'compare', 'excelDiffComplete', null);
  return diff;
}

/** The packed cells' arrays, texts included, move to the page instead of being copied. */
export function transferablesOf(diff: WorkbookDiff | null): Transferable[] {
  if (diff === null) return [];
  const buffers: Transferable[] = [];
  for (const sheet of diff.sheets) {
    if (sheet.cells) {
      const { statuses, leftChars, leftEnds, rightChars, rightEnds } = sheet.cells;
      buffers.push(statuses.buffer, leftChars.buffer, leftEnds.buffer, rightChars.buffer, rightEnds.buffer);
    }
    if (sheet.rowSources) buffers.push(sheet.rowSources.left.buffer, sheet.rowSources.right.buffer);
  }
  return buffers;
}

export const excelDiffWorkerConfig: WorkerLoopConfig<Required<ExcelDiffPayload>, WorkbookDiff | null> = {
  parsePayload: parseExcelDiffPayload,
  run: runExcelDiff,
  errorDefaults: {
    code: 'EXCEL_DIFF_FAILED',
    category: 'engine',
    pipelineStage: 'compare',
    retryable: false,
    details: { operation: 'excelDiff' },
  },
  resultTransfer: transferablesOf,
};
