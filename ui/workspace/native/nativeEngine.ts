// The page's one client of the backend's large-text engine. Every answer is
// checked against a strict schema before the page uses it; the page keeps only
// ids, the job state, the summary and the pages it shows.
import { z } from 'zod';
import { invoke as bridgeInvoke, listen as bridgeListen } from '../../platform/bridge';

export const NATIVE_JOB_STATUS_EVENT = 'native-engine://job-status';
/** Rows per page asked of the backend when the caller names no limit. */
export const NATIVE_PAGE_LIMIT = 400;
export const SESSION_MISMATCH_MESSAGE = 'バックエンドの応答が別の比較セッションのものです';

export type NativeSide = 'left' | 'right';
export type NativeLayout = 'split' | 'unified';
export type NativeDirection = 'next' | 'previous';

const backendId = (prefix: string) => z.string().regex(new RegExp(`^${prefix}-[0-9a-f]{32}$`));
const count = z.number().int().nonnegative();

export const nativeSourceMetaSchema = z.strictObject({
  sourceId: backendId('source'),
  filename: z.string(),
  size: count,
  modifiedMs: count.nullable(),
});
export type NativeSourceMeta = z.infer<typeof nativeSourceMetaSchema>;

export const nativeJobPhases = ['queued', 'running', 'completed', 'failed', 'cancelled'] as const;
export type NativeJobPhase = (typeof nativeJobPhases)[number];

export const nativeJobStatusSchema = z.strictObject({
  jobId: backendId('job'),
  phase: z.enum(nativeJobPhases),
  progress: z.number().int().min(0).max(100),
  stage: z.string(),
  sessionId: backendId('session').nullable(),
  error: z.string().nullable(),
});
export type NativeJobStatus = z.infer<typeof nativeJobStatusSchema>;

const startAnswerSchema = z.strictObject({ jobId: backendId('job') });
const nullAnswer = z.null();

const eolSchema = z.enum(['lf', 'crlf', 'mixed', 'none']);
export type NativeEol = z.infer<typeof eolSchema>;

export const nativeSummarySchema = z.strictObject({
  sessionId: backendId('session'),
  stats: z.strictObject({ added: count, removed: count, modified: count, unchanged: count, total: count }),
  leftEol: eolSchema,
  rightEol: eolSchema,
  leftNoNewlineAtEof: z.boolean(),
  rightNoNewlineAtEof: z.boolean(),
  splitRowCount: count,
  unifiedRowCount: count,
  changeCount: count,
  splitChangeBuckets: z.array(count).max(256),
  unifiedChangeBuckets: z.array(count).max(256),
  /** Runs of adjacent changed rows, the unit of change navigation. */
  changeRunCount: count,
});
export type NativeSummary = z.infer<typeof nativeSummarySchema>;

const rowKind = z.enum(['equal', 'added', 'removed', 'modified']);
export type NativeRowKind = z.infer<typeof rowKind>;
const lineNo = z.number().int().positive().nullable();

export const nativeRowSchema = z.strictObject({
  index: count,
  type: rowKind,
  displayType: rowKind,
  side: z.enum(['left', 'right']).nullable(),
  leftLineNo: lineNo,
  rightLineNo: lineNo,
  leftContent: z.string().nullable(),
  rightContent: z.string().nullable(),
  leftTruncated: z.boolean(),
  rightTruncated: z.boolean(),
  leftNoNewlineAtEof: z.boolean(),
  rightNoNewlineAtEof: z.boolean(),
});
export type NativeRow = z.infer<typeof nativeRowSchema>;

export const nativePageSchema = z
  .strictObject({
    start: count,
    end: count,
    total: count,
    rows: z.array(nativeRowSchema),
    hasMore: z.boolean(),
  })
  .refine((p) => p.end - p.start === p.rows.length && p.end <= p.total, 'ページの範囲と行数が一致しません')
  .refine((p) => p.rows.every((row, i) => row.index === p.start + i), '行番号が連続していません');
export type NativePage = z.infer<typeof nativePageSchema>;

const changeIndexSchema = count.nullable();

export const nativeChangeRunSchema = z
  .strictObject({ ordinal: count, startIndex: count, endIndex: count })
  .refine((run) => run.endIndex > run.startIndex, '変更範囲が空です');
export type NativeChangeRun = z.infer<typeof nativeChangeRunSchema>;

export const nativeSearchAnswerSchema = z
  .strictObject({
    status: z.enum(['found', 'end', 'paused', 'cancelled']),
    index: count.nullable(),
    count,
    resumeIndex: count.nullable(),
  })
  .refine((a) => (a.status === 'found') === (a.index !== null), '検索結果の行がありません')
  .refine((a) => (a.status === 'paused' || a.status === 'cancelled') === (a.resumeIndex !== null), '検索の再開位置がありません');
export type NativeSearchAnswer = z.infer<typeof nativeSearchAnswerSchema>;

export interface NativeSearchRequest {
  /** Names the scan so that cancelSearch can stop it; unique among running searches. */
  searchId: string;
  query: string;
  ignoreCase: boolean;
  mode: 'find' | 'count';
  /** Rows strictly between fromIndex and toIndex are scanned in `direction`; null means the layout's edge. */
  fromIndex: number | null;
  toIndex?: number | null;
  direction: NativeDirection;
  budgetMs?: number;
}

/** The two bridge entry points the engine needs; tests pass a scripted fake. */
export interface NativeBridge {
  invoke<T>(command: string, args: Record<string, unknown>, schema: z.ZodType<T>): Promise<T>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

export const desktopNativeBridge: NativeBridge = { invoke: bridgeInvoke, listen: bridgeListen };

export interface NativeEngine {
  readonly kind: 'native';
  pickSource(side: NativeSide): Promise<NativeSourceMeta | null>;
  startComparison(leftSourceId: string, rightSourceId: string, options: { ignoreWhitespace: boolean }): Promise<{ jobId: string }>;
  getJobStatus(jobId: string): Promise<NativeJobStatus>;
  cancelJob(jobId: string): Promise<void>;
  abandonJob(jobId: string): Promise<void>;
  releaseJob(jobId: string): Promise<void>;
  getSummary(sessionId: string): Promise<NativeSummary>;
  getPage(sessionId: string, layout: NativeLayout, start: number, limit?: number): Promise<NativePage>;
  findChange(sessionId: string, layout: NativeLayout, fromIndex: number | null, direction: NativeDirection): Promise<number | null>;
  findChangeRun(sessionId: string, layout: NativeLayout, fromIndex: number | null, direction: NativeDirection): Promise<NativeChangeRun | null>;
  searchSession(sessionId: string, layout: NativeLayout, request: NativeSearchRequest): Promise<NativeSearchAnswer>;
  cancelSearch(searchId: string): Promise<void>;
  releaseSource(sourceId: string): Promise<void>;
  releaseSession(sessionId: string): Promise<void>;
  /** Job-status events; the returned function stops listening. */
  onJobStatus(handler: (status: NativeJobStatus) => void): () => void;
}

export function createNativeEngine(bridge: NativeBridge = desktopNativeBridge): NativeEngine {
  const done = async (command: string, args: Record<string, unknown>) => {
    await bridge.invoke(command, args, nullAnswer);
  };
  return {
    kind: 'native',
    pickSource: (side) => bridge.invoke('native_pick_source', { side }, nativeSourceMetaSchema.nullable()),
    startComparison: (leftSourceId, rightSourceId, { ignoreWhitespace }) =>
      bridge.invoke('native_start_comparison', { leftSourceId, rightSourceId, ignoreWhitespace }, startAnswerSchema),
    getJobStatus: (jobId) => bridge.invoke('native_get_job_status', { jobId }, nativeJobStatusSchema),
    cancelJob: (jobId) => done('native_cancel_job', { jobId }),
    abandonJob: (jobId) => done('native_abandon_job', { jobId }),
    releaseJob: (jobId) => done('native_release_job', { jobId }),
    async getSummary(sessionId) {
      const summary = await bridge.invoke('native_get_comparison_summary', { sessionId }, nativeSummarySchema);
      if (summary.sessionId !== sessionId) throw new Error(SESSION_MISMATCH_MESSAGE);
      return summary;
    },
    getPage: (sessionId, layout, start, limit = NATIVE_PAGE_LIMIT) =>
      bridge.invoke('native_get_diff_page', { sessionId, layout, start, limit }, nativePageSchema),
    findChange: (sessionId, layout, fromIndex, direction) =>
      bridge.invoke('native_find_change', { sessionId, layout, fromIndex, direction }, changeIndexSchema),
    findChangeRun: (sessionId, layout, fromIndex, direction) =>
      bridge.invoke('native_find_change_run', { sessionId, layout, fromIndex, direction }, nativeChangeRunSchema.nullable()),
    searchSession: (sessionId, layout, request) =>
      bridge.invoke('native_search_session', { sessionId, layout, toIndex: null, ...request }, nativeSearchAnswerSchema),
    cancelSearch: (searchId) => done('native_cancel_search', { searchId }),
    releaseSource: (sourceId) => done('native_release_source', { sourceId }),
    releaseSession: (sessionId) => done('native_release_session', { sessionId }),
    onJobStatus(handler) {
      return bridge.listen(NATIVE_JOB_STATUS_EVENT, (payload) => {
        const parsed = nativeJobStatusSchema.safeParse(payload);
        // A malformed event is ignored; polling still reports the job.
        if (parsed.success) handler(parsed.data);
      });
    },
  };
}

let sharedEngine: NativeEngine | null = null;

/** The page's one engine object (starts are serialised per engine object). */
export function getNativeEngine(): NativeEngine {
  sharedEngine ??= createNativeEngine();
  return sharedEngine;
}
