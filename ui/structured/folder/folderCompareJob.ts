// The folder comparison as the shared worker loop runs it: payload checks, progress, the error defaults.
import type { WorkerLoopConfig } from '../../diff_engine';
import { compareFolders, type FolderCompareEntry, type FolderCompareInput } from './folderCompare';
import type { FolderInputFile } from './folderReader';

export const FOLDER_COMPARE_WORKER_KIND = 'folder-compare';
export const FOLDER_PAYLOAD_NOT_OBJECT_MESSAGE = 'フォルダ比較payloadはobjectである必要があります';
export const FOLDER_PAYLOAD_INVALID_MESSAGE = 'フォルダ比較payloadの形式が正しくありません';

export interface FolderComparePayload {
  leftFiles: FolderInputFile[];
  rightFiles: FolderInputFile[];
  ignoreWhitespace?: boolean;
  withContents?: boolean;
}

const PAYLOAD_KEYS = new Set(['leftFiles', 'rightFiles', 'ignoreWhitespace', 'withContents']);

function isInputFile(value: unknown): value is FolderInputFile {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const record = value as Record<string, unknown>;
  return typeof record.name === 'string' && typeof record.path === 'string' && typeof record.content === 'string';
}

export function parseFolderComparePayload(value: unknown): FolderComparePayload {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) throw new Error(FOLDER_PAYLOAD_NOT_OBJECT_MESSAGE);
  const record = value as Record<string, unknown>;
  const { leftFiles, rightFiles, ignoreWhitespace, withContents } = record;
  if (
    !Array.isArray(leftFiles) ||
    !Array.isArray(rightFiles) ||
    !leftFiles.every(isInputFile) ||
    !rightFiles.every(isInputFile) ||
    (ignoreWhitespace !== undefined && typeof ignoreWhitespace !== 'boolean') ||
    (withContents !== undefined && typeof withContents !== 'boolean') ||
    Object.keys(record).some((key) => !PAYLOAD_KEYS.has(key))
  ) {
    throw new Error(FOLDER_PAYLOAD_INVALID_MESSAGE);
  }
  const payload: FolderComparePayload = { leftFiles, rightFiles };
  if (ignoreWhitespace !== undefined) payload.ignoreWhitespace = ignoreWhitespace;
  if (withContents !== undefined) payload.withContents = withContents;
  return payload;
}

export function folderProgressMessage(done: number, total: number): string {
  return `${done} / ${total} ファイル`;
}

export function folderProgressPercent(done: number, total: number): number {
  return total === 0 ? 0 : Math.min(99, Math.floor((done / total) * 99));
}

export const folderCompareWorkerConfig: WorkerLoopConfig<FolderComparePayload, FolderCompareEntry[]> = {
  parsePayload: parseFolderComparePayload,
  run(payload, context) {
    const input: FolderCompareInput = payload;
    // Runs to the end in one go: a cancelled job is stopped by terminating its worker.
    return compareFolders(input, ({ done, total }) =>
      context.reportProgress({
        percent: folderProgressPercent(done, total),
        pipelineStage: 'compare',
        stage: 'comparingFolderFiles',
        completedUnits: done,
        totalUnits: total,
        message: folderProgressMessage(done, total),
      }),
    );
  },
  errorDefaults: {
    code: 'FOLDER_COMPARE_FAILED',
    category: 'engine',
    pipelineStage: 'compare',
    retryable: false,
    details: { operation: 'folderCompare' },
  },
};
