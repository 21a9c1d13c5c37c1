// The line model shared by the text diff engine, its worker and the diff view.
import { z } from 'zod';

export const rowTypeSchema = z.enum(['equal', 'added', 'removed', 'modified']);
export type RowType = z.infer<typeof rowTypeSchema>;

export const eolKindSchema = z.enum(['none', 'lf', 'crlf', 'mixed']);
export type EolKind = z.infer<typeof eolKindSchema>;

const rangeSchema = z.tuple([z.number().int().nonnegative(), z.number().int().nonnegative()]);

export const diffLineSchema = z
  .object({
    type: rowTypeSchema,
    leftLineNo: z.number().int().positive().nullable(),
    rightLineNo: z.number().int().positive().nullable(),
    leftContent: z.string().nullable(),
    rightContent: z.string().nullable(),
    leftNoNewlineAtEof: z.boolean(),
    rightNoNewlineAtEof: z.boolean(),
    inlineRanges: z.object({ left: z.array(rangeSchema), right: z.array(rangeSchema) }).strict().optional(),
  })
  .strict();
export type DiffLine = z.infer<typeof diffLineSchema>;

export const diffStatsSchema = z
  .object({
    added: z.number().int().nonnegative(),
    removed: z.number().int().nonnegative(),
    modified: z.number().int().nonnegative(),
    unchanged: z.number().int().nonnegative(),
    total: z.number().int().nonnegative(),
  })
  .strict();
export type DiffStats = z.infer<typeof diffStatsSchema>;

export const structuredSideSchema = z.object({ ok: z.boolean(), error: z.string().nullable(), warning: z.string().nullable() }).strict();
export type StructuredSideAdvisory = z.infer<typeof structuredSideSchema>;

export const diffResultSchema = z
  .object({
    lines: z.array(diffLineSchema),
    stats: diffStatsSchema,
    leftEol: eolKindSchema,
    rightEol: eolKindSchema,
    leftNoNewlineAtEof: z.boolean(),
    rightNoNewlineAtEof: z.boolean(),
    // Evidence of a profile run; its shape is checked by the precision engine.
    profileEvidence: z.record(z.string(), z.unknown()).optional(),
    // What the projection of a profile run did to each side (counts by kind), shown beside the evidence.
    profileProjection: z
      .object({ left: z.record(z.string(), z.number().int().nonnegative()), right: z.record(z.string(), z.number().int().nonnegative()) })
      .strict()
      .optional(),
    // How each side fared when read as JSON or YAML, for a comparison that ignores key order.
    structured: z.object({ left: structuredSideSchema, right: structuredSideSchema }).strict().optional(),
  })
  .strict();
export type DiffResult = z.infer<typeof diffResultSchema>;
