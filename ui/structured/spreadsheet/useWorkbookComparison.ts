// Runs the comparison of the view's two contents: a new job whenever a content or the
// alignment changes (the previous one superseded), retries and cancels by the user, and
// the status the tab is told about.
import { startTransition, useCallback, useEffect, useRef, useState } from 'react';
import type { WorkerErrorRecord, WorkerProgress } from '../../diff_engine/workerProtocol';
import type { WorkerPort } from '../../diff_engine/workerClient';
import type { AlignmentMode, WorkbookDiff } from './excelDiff';
import { EXCEL_DIFF_MAX_ATTEMPTS, runExcelDiffJob, type ExcelDiffRun } from './excelDiffClient';

export type WorkbookComparisonState =
  | { status: 'running'; progress: WorkerProgress | null }
  | { status: 'cancelled' }
  | { status: 'done'; diff: WorkbookDiff }
  | { status: 'failed'; error: WorkerErrorRecord; attempt: number; jobId: string };

export interface ExcelComparisonStatus {
  token: string | number | null;
  computing: boolean;
  error: WorkerErrorRecord | null;
}

interface Settled {
  left: string;
  right: string;
  alignmentKey: string;
  diff: WorkbookDiff;
}

/** Settled results kept per view: the two alignment modes can be flipped without a new job. */
const KEPT_RESULTS = 2;

export function alignmentKeyOf(alignment: AlignmentMode): string {
  return alignment.mode === 'positional' ? 'positional' : `rows:${alignment.keyColumn ?? ''}`;
}

export function useWorkbookComparison(options: {
  left: string;
  right: string;
  alignment: AlignmentMode;
  token?: string | number | null;
  onStatus?: (status: ExcelComparisonStatus | null) => void;
  createWorker?: () => Worker | WorkerPort;
}): { state: WorkbookComparisonState; retry: () => void; cancel: () => void; rerun: () => void } {
  const { left, right, alignment, token = null, onStatus, createWorker } = options;
  const alignmentKey = alignmentKeyOf(alignment);
  const [state, setState] = useState<WorkbookComparisonState>({ status: 'running', progress: null });
  // A retry belongs to the contents it was asked for: other contents start again at attempt 1.
  const [retried, setRetried] = useState<{ left: string; right: string; alignmentKey: string; n: number; retryOf: string } | null>(null);
  const attemptNo = retried && retried.left === left && retried.right === right && retried.alignmentKey === alignmentKey ? retried.n : 1;
  // A rerun after the user's cancel is a new job for the same contents.
  const [runs, setRuns] = useState(0);
  const running = useRef<ExcelDiffRun | null>(null);
  const kept = useRef<Settled[]>([]);
  const leaving = useRef(false);
  const statusRef = useRef(onStatus);
  statusRef.current = onStatus;
  const alignmentRef = useRef(alignment);
  alignmentRef.current = alignment;

  // Declared first so that, when the view goes away, this flag is set before the job below is cancelled.
  useEffect(() => {
    leaving.current = false;
    return () => {
      leaving.current = true;
    };
  }, []);

  useEffect(() => {
    const report = (computing: boolean, error: WorkerErrorRecord | null) => statusRef.current?.({ token, computing, error });
    const hit = kept.current.find((k) => k.left === left && k.right === right && k.alignmentKey === alignmentKey);
    if (hit) {
      setState({ status: 'done', diff: hit.diff });
      report(false, null);
      return;
    }
    setState({ status: 'running', progress: null });
    report(true, null);
    let live = true;
    const run: ExcelDiffRun = runExcelDiffJob({
      leftContent: left,
      rightContent: right,
      alignment: alignmentRef.current,
      createWorker,
      onProgress: (progress) => {
        if (live) setState({ status: 'running', progress });
      },
    });
    running.current = run;
    void run.promise.then((outcome) => {
      if (!live) return;
      running.current = null;
      if (outcome.ok) {
        kept.current = [...kept.current.filter((k) => k.left === left && k.right === right), { left, right, alignmentKey, diff: outcome.diff }].slice(
          -KEPT_RESULTS,
        );
        // Drawn as a transition: React renders the new grid in slices between frames
        // instead of holding the page for the whole first render of a large sheet.
        startTransition(() => setState({ status: 'done', diff: outcome.diff }));
        report(false, null);
      } else if ('error' in outcome) {
        setState({ status: 'failed', error: outcome.error, attempt: attemptNo, jobId: run.jobId });
        report(false, outcome.error);
      } else {
        // Only the user's cancel ends a job of this view quietly while it is still current.
        setState({ status: 'cancelled' });
        report(false, null);
      }
    });
    return () => {
      live = false;
      if (running.current === run) running.current = null;
      run.cancel(leaving.current ? 'shutdown' : 'superseded');
    };
  }, [left, right, alignmentKey, attemptNo, runs, token, createWorker]);

  // The tab no longer shows a comparison once the view is gone.
  useEffect(() => () => statusRef.current?.(null), []);

  const cancel = useCallback(() => {
    running.current?.cancel('user');
  }, []);
  const rerun = useCallback(() => setRuns((n) => n + 1), []);

  const retry = useCallback(() => {
    if (state.status !== 'failed' || !state.error.retryable || state.attempt >= EXCEL_DIFF_MAX_ATTEMPTS) return;
    // The retry records the job it retries; it runs as a new job with its own id.
    setRetried({ left, right, alignmentKey, n: state.attempt + 1, retryOf: state.jobId });
  }, [state, left, right, alignmentKey]);
  return { state, retry, cancel, rerun };
}
