// Reading a patch for the patch viewer: small ones at once on the page, large ones in the patch
// worker with progress, so that a pasted patch of 100,000 files does not hold the page.
import { useEffect, useMemo, useState } from 'react';
import { ComparisonWorkerCancelledError, startComparisonWorker, workerFailureToErrorRecord, type WorkerPort } from '../../diff_engine';
import { mailsByFile, modelOfFiles, parsePatchModel, patchFileOf, type PatchFile, type PatchModel } from './patchModel';
import { checkPackedPatchIndex, packedFileReader, PATCH_INDEX_WORKER_KIND, type PackedPatchIndex, type PatchIndexPayload } from './patchIndexJob';

/**
 * Patches up to this many characters are read on the page, without the worker's start-up for
 * the everyday patch: measured at 12–44 ms (warm to cold) for 128 Ki characters of git output
 * with one change in each file, and twice that for 256 Ki.
 */
export const ON_PAGE_PATCH_MAX_CHARS = 131_072;
/** A patch the worker has not read in this time is given up. */
export const PATCH_INDEX_TIMEOUT_MS = 120_000;

/**
 * Files turned into the model between two pauses of the page: measured at about 5 ms of work
 * in Chromium, so that the 100,000 files of a large patch never hold the page for long at once.
 */
export const MODEL_SLICE_FILES = 5_000;

const pause = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** The model of a packed index, made in slices with pauses between them. */
export async function modelOfPackedIndex(text: string, packed: PackedPatchIndex, isLive: () => boolean = () => true): Promise<PatchModel | null> {
  const reader = packedFileReader(packed);
  const mailOf = mailsByFile(packed.mails);
  const files: PatchFile[] = new Array(reader.count);
  for (let i = 0; i < reader.count; i++) {
    files[i] = patchFileOf(text, reader.next(), i, mailOf[i]);
    if ((i + 1) % MODEL_SLICE_FILES === 0) {
      await pause();
      if (!isLive()) return null;
    }
  }
  return modelOfFiles(files, { mails: packed.mails, totals: packed.totals, stats: packed.stats, ...(packed.parseError !== null ? { parseError: packed.parseError } : {}) });
}

export const PATCH_READ_FAILED_MESSAGE = 'パッチを読み込めませんでした';

export type PatchReading =
  | { status: 'reading'; percent: number; files: number }
  | { status: 'done'; model: PatchModel }
  | { status: 'failed'; message: string; detail: string };

export function createPatchIndexWorker(): Worker {
  return new Worker(new URL('./patchIndexWorker.ts', import.meta.url), { type: 'module' });
}

export interface PatchReader {
  /** Null once cancelled. */
  promise: Promise<PatchModel | null>;
  cancel(): void;
}

/** Reads a large patch in a worker; the model's rows are read from `text` on the page when shown. */
export function readPatchInWorker(
  text: string,
  onProgress: (percent: number, files: number) => void,
  createWorker: () => Worker | WorkerPort = createPatchIndexWorker,
): PatchReader {
  const job = startComparisonWorker<PatchIndexPayload, PackedPatchIndex>({
    workerKind: PATCH_INDEX_WORKER_KIND,
    createWorker,
    timeoutMs: PATCH_INDEX_TIMEOUT_MS,
    parseResult: checkPackedPatchIndex,
    onProgress: (p) => onProgress(p.percent, p.completedUnits ?? 0),
    payload: { text },
  });
  let live = true;
  return {
    promise: job.promise.then((packed) => modelOfPackedIndex(text, packed, () => live)),
    cancel: () => {
      live = false;
      job.cancel('superseded');
    },
  };
}

/** The patch model of `text`, read where it costs the page least. */
export function usePatchReading(text: string, createWorker?: () => Worker | WorkerPort): PatchReading {
  const onPage = text.length <= ON_PAGE_PATCH_MAX_CHARS;
  const pageModel = useMemo(() => (onPage ? parsePatchModel(text) : null), [onPage, text]);
  const [reading, setReading] = useState<{ text: string; state: PatchReading } | null>(null);

  useEffect(() => {
    if (onPage) return;
    let live = true;
    setReading({ text, state: { status: 'reading', percent: 0, files: 0 } });
    const reader = readPatchInWorker(
      text,
      (percent, files) => {
        if (live) setReading({ text, state: { status: 'reading', percent, files } });
      },
      createWorker,
    );
    reader.promise.then(
      (model) => {
        if (live && model) setReading({ text, state: { status: 'done', model } });
      },
      (failure: unknown) => {
        if (!live || failure instanceof ComparisonWorkerCancelledError) return;
        const error = workerFailureToErrorRecord(failure, { code: 'PATCH_INDEX_FAILED', pipelineStage: 'decode', details: { operation: 'patchIndex' } });
        setReading({ text, state: { status: 'failed', message: PATCH_READ_FAILED_MESSAGE, detail: `${error.message} · ${error.code}` } });
      },
    );
    return () => {
      live = false;
      reader.cancel();
    };
  }, [onPage, text, createWorker]);

  if (pageModel) return { status: 'done', model: pageModel };
  return reading?.text === text ? reading.state : { status: 'reading', percent: 0, files: 0 };
}

/** Reads a patch where it costs the page least, for a caller outside React (the repository screen). */
export function readPatchModel(text: string): PatchReader {
  if (text.length <= ON_PAGE_PATCH_MAX_CHARS) return { promise: Promise.resolve(parsePatchModel(text)), cancel: () => {} };
  const reader = readPatchInWorker(text, () => {});
  return {
    promise: reader.promise.catch((failure: unknown) => {
      if (failure instanceof ComparisonWorkerCancelledError) return null;
      const error = workerFailureToErrorRecord(failure, { code: 'PATCH_INDEX_FAILED', pipelineStage: 'decode', details: { operation: 'patchIndex' } });
      throw new Error(`${PATCH_READ_FAILED_MESSAGE}: ${error.message}`);
    }),
    cancel: reader.cancel,
  };
}
