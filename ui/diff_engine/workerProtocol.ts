// The envelopes spoken between the page and every comparison worker (text, folder, spreadsheet).
import { z } from 'zod';

export const WORKER_PROTOCOL_VERSION = 1;
export const JOB_ID_MAX_LENGTH = 512;
export const WORKER_STAGE_MAX_LENGTH = 256;
export const WORKER_PROGRESS_MESSAGE_MAX_LENGTH = 4096;
export const WORKER_ERROR_CODE_MAX_LENGTH = 256;
export const WORKER_ERROR_MESSAGE_MAX_LENGTH = 16384;
/** The highest progress a worker may report: 100 is said by the result itself. */
export const WORKER_PROGRESS_MAX_PERCENT = 99;

export const PIPELINE_STAGES = [
  'decode',
  'normalize',
  'match',
  'align',
  'compare',
  'group',
  'review',
  'export',
  'finalize',
] as const;
export const pipelineStageSchema = z.enum(PIPELINE_STAGES);
export type PipelineStage = z.infer<typeof pipelineStageSchema>;

export const cancellationReasonSchema = z.enum(['user', 'superseded', 'shutdown', 'timeout', 'engine']);
export type CancellationReason = z.infer<typeof cancellationReasonSchema>;

export const errorCategorySchema = z.enum([
  'input',
  'unsupported',
  'corrupt',
  'encrypted',
  'permission',
  'resourceLimit',
  'engine',
  'network',
  'security',
  'unknown',
]);
export type ErrorCategory = z.infer<typeof errorCategorySchema>;

export const jobIdSchema = z.string().min(1).max(JOB_ID_MAX_LENGTH);
export const requestIdSchema = z.number().int().positive().max(Number.MAX_SAFE_INTEGER);
const protocolVersionSchema = z.literal(WORKER_PROTOCOL_VERSION);

/** What identifies one job on both sides; checked alone to decide whether a broken message deserves a reply. */
export const jobIdentitySchema = z.object({
  protocolVersion: protocolVersionSchema,
  jobId: jobIdSchema,
  requestId: requestIdSchema,
});
export type JobIdentity = z.infer<typeof jobIdentitySchema>;

export const COMPLETED_ABOVE_TOTAL_MESSAGE = 'workerの完了数は総数以下である必要があります';

const unitsSchema = z.number().int().nonnegative().nullable();

export const workerProgressSchema = z
  .object({
    percent: z.number().int().min(0).max(WORKER_PROGRESS_MAX_PERCENT),
    pipelineStage: pipelineStageSchema,
    stage: z.string().min(1).max(WORKER_STAGE_MAX_LENGTH),
    completedUnits: unitsSchema,
    totalUnits: unitsSchema,
    message: z.string().max(WORKER_PROGRESS_MESSAGE_MAX_LENGTH).nullable(),
  })
  .strict()
  .refine((p) => p.completedUnits === null || p.totalUnits === null || p.completedUnits <= p.totalUnits, {
    message: COMPLETED_ABOVE_TOTAL_MESSAGE,
  });
export type WorkerProgress = z.infer<typeof workerProgressSchema>;

export const workerErrorSchema = z
  .object({
    code: z.string().min(1).max(WORKER_ERROR_CODE_MAX_LENGTH),
    category: errorCategorySchema,
    message: z.string().min(1).max(WORKER_ERROR_MESSAGE_MAX_LENGTH),
    pipelineStage: pipelineStageSchema.nullable(),
    retryable: z.boolean(),
    details: z.record(z.string(), z.json()),
  })
  .strict();
export type WorkerErrorRecord = z.infer<typeof workerErrorSchema>;

const identityShape = {
  protocolVersion: protocolVersionSchema,
  jobId: jobIdSchema,
  requestId: requestIdSchema,
};

export const startRequestSchema = z
  .object({ ...identityShape, kind: z.literal('start'), payload: z.unknown() })
  .strict();
export const cancelRequestSchema = z
  .object({ ...identityShape, kind: z.literal('cancel'), reason: cancellationReasonSchema })
  .strict();
export const workerRequestSchema = z.discriminatedUnion('kind', [startRequestSchema, cancelRequestSchema]);
export type StartRequest = z.infer<typeof startRequestSchema>;
export type CancelRequest = z.infer<typeof cancelRequestSchema>;
export type WorkerRequest = z.infer<typeof workerRequestSchema>;

export const progressResponseSchema = z
  .object({ ...identityShape, kind: z.literal('progress'), progress: workerProgressSchema })
  .strict();
export const resultResponseSchema = z
  .object({ ...identityShape, kind: z.literal('result'), result: z.unknown() })
  .strict();
export const errorResponseSchema = z
  .object({ ...identityShape, kind: z.literal('error'), error: workerErrorSchema })
  .strict();
export const cancelledResponseSchema = z
  .object({ ...identityShape, kind: z.literal('cancelled'), reason: cancellationReasonSchema })
  .strict();
export const workerResponseSchema = z.discriminatedUnion('kind', [
  progressResponseSchema,
  resultResponseSchema,
  errorResponseSchema,
  cancelledResponseSchema,
]);
export type WorkerResponse = z.infer<typeof workerResponseSchema>;

export function identityOf(message: JobIdentity): JobIdentity {
  return { protocolVersion: message.protocolVersion, jobId: message.jobId, requestId: message.requestId };
}

export function sameJob(a: JobIdentity, b: JobIdentity): boolean {
  return a.jobId === b.jobId && a.requestId === b.requestId;
}

export type ProgressViolation =
  | 'percent moved backwards'
  | 'pipeline stage moved backwards'
  | 'completed units moved backwards'
  | 'known total units changed';

/** Why `next` may not follow `previous`, or null when it may. Progress only ever moves forward. */
export function progressTransitionViolation(previous: WorkerProgress | null, next: WorkerProgress): ProgressViolation | null {
  if (previous === null) return null;
  if (next.percent < previous.percent) return 'percent moved backwards';
  if (PIPELINE_STAGES.indexOf(next.pipelineStage) < PIPELINE_STAGES.indexOf(previous.pipelineStage)) {
    return 'pipeline stage moved backwards';
  }
  if (previous.completedUnits !== null && next.completedUnits !== null && next.completedUnits < previous.completedUnits) {
    return 'completed units moved backwards';
  }
  if (previous.totalUnits !== null && next.totalUnits !== previous.totalUnits) return 'known total units changed';
  return null;
}
