// The patch index as the patch worker computes it, packed so that crossing to the page costs
// one string copy and one moved buffer instead of a structured clone of 100,000 file objects.
import type { DiffStats, WorkerLoopConfig } from '../../diff_engine';
import { indexPatch, type IndexedFile, type PatchFileStatus, type PatchIndex, type PatchMailGroup } from './patchModel';
import type { PatchSection } from './patchSections';

export const PATCH_INDEX_WORKER_KIND = 'patch-index';
export const PATCH_PAYLOAD_INVALID_MESSAGE = 'パッチ読み込みpayloadの形式が正しくありません';
export const PATCH_INDEX_PROGRESS_MESSAGE = 'パッチを読み込んでいます';

export interface PatchIndexPayload {
  text: string;
}

export interface PackedPatchIndex {
  /** PACKED_FIELDS numbers per file, in file order. */
  numbers: Float64Array;
  /** Four strings per file (old path, new path, old mode, new mode), each ended by NUL; paths never hold NUL. */
  strings: string;
  mails: PatchMailGroup[];
  totals: PatchIndex['totals'];
  stats: DiffStats;
  parseError: string | null;
}

const STATUS_CODES: PatchFileStatus[] = ['modified', 'added', 'deleted', 'renamed', 'copied', 'binary'];
const PACKED_FIELDS = 14;
const NONE = -1;

export function packPatchIndex(index: PatchIndex): PackedPatchIndex {
  const numbers = new Float64Array(index.files.length * PACKED_FIELDS);
  const strings: string[] = [];
  index.files.forEach((file, i) => {
    const s = file.section;
    numbers.set(
      [
        s.start,
        s.end,
        s.firstLine,
        s.diffEnd,
        s.mail,
        (s.combined ? 1 : 0) | (s.binary ? 2 : 0),
        s.similarity ?? NONE,
        file.part,
        STATUS_CODES.indexOf(file.status),
        file.added,
        file.removed,
        (file.isBinary ? 1 : 0) | (file.combined ? 2 : 0),
        file.similarity ?? NONE,
        0,
      ],
      i * PACKED_FIELDS,
    );
    strings.push(file.oldPath, file.newPath, file.oldMode ?? '', file.newMode ?? '');
  });
  return {
    numbers,
    strings: strings.length > 0 ? strings.join('\0') + '\0' : '',
    mails: index.mails,
    totals: index.totals,
    stats: index.stats,
    parseError: index.parseError ?? null,
  };
}

/**
 * Reads the files of a packed index in order, one at a time, so that the page can do it in
 * slices; the strings are cut as they are reached rather than split all at once.
 */
export function packedFileReader(packed: PackedPatchIndex): { count: number; next(): IndexedFile } {
  const { numbers, strings } = packed;
  let i = 0;
  let at = 0;
  const nextString = () => {
    const end = strings.indexOf('\0', at);
    const value = strings.slice(at, end < 0 ? strings.length : end);
    at = end < 0 ? strings.length : end + 1;
    return value;
  };
  return {
    count: numbers.length / PACKED_FIELDS,
    next() {
      const base = i++ * PACKED_FIELDS;
      const n = (k: number) => numbers[base + k];
      const section: PatchSection = {
        start: n(0),
        end: n(1),
        firstLine: n(2),
        diffEnd: n(3),
        mail: n(4),
        combined: (n(5) & 1) !== 0,
        binary: (n(5) & 2) !== 0,
        similarity: n(6) === NONE ? null : n(6),
      };
      const oldPath = nextString();
      const newPath = nextString();
      const oldMode = nextString() || null;
      const newMode = nextString() || null;
      return {
        section,
        part: n(7),
        oldPath,
        newPath,
        oldMode,
        newMode,
        status: STATUS_CODES[n(8)] ?? 'modified',
        added: n(9),
        removed: n(10),
        isBinary: (n(11) & 1) !== 0,
        combined: (n(11) & 2) !== 0,
        similarity: n(12) === NONE ? null : n(12),
      };
    },
  };
}

export function unpackPatchIndex(packed: PackedPatchIndex): PatchIndex {
  const reader = packedFileReader(packed);
  const files = Array.from({ length: reader.count }, () => reader.next());
  const index: PatchIndex = { files, mails: packed.mails, totals: packed.totals, stats: packed.stats };
  if (packed.parseError !== null) index.parseError = packed.parseError;
  return index;
}

/** The shape check of a packed index: it comes from our own worker, so only its frame is checked. */
export function checkPackedPatchIndex(value: unknown): PackedPatchIndex {
  const v = value as Partial<PackedPatchIndex> | null;
  if (
    typeof v !== 'object' ||
    v === null ||
    !(v.numbers instanceof Float64Array) ||
    v.numbers.length % PACKED_FIELDS !== 0 ||
    typeof v.strings !== 'string' ||
    !Array.isArray(v.mails) ||
    typeof v.totals !== 'object' ||
    typeof v.stats !== 'object' ||
    (v.parseError !== null && typeof v.parseError !== 'string')
  ) {
    throw new Error('patch index result is malformed');
  }
  return v as PackedPatchIndex;
}

export function parsePatchIndexPayload(value: unknown): PatchIndexPayload {
  const record = value as Record<string, unknown> | null;
  if (typeof record !== 'object' || record === null || Array.isArray(record) || typeof record.text !== 'string' || Object.keys(record).length !== 1) {
    throw new Error(PATCH_PAYLOAD_INVALID_MESSAGE);
  }
  return { text: record.text };
}

/** Scanning is about a fifth of the work; reading the files with the parser is the rest. */
const SCAN_SHARE = 20;

export const patchIndexWorkerConfig: WorkerLoopConfig<PatchIndexPayload, PackedPatchIndex> = {
  parsePayload: parsePatchIndexPayload,
  run({ text }, context) {
    let last = -1;
    const report = (percent: number, files: number) => {
      const p = Math.min(99, Math.max(0, Math.floor(percent)));
      if (p <= last) return;
      last = p;
      context.reportProgress({ percent: p, pipelineStage: 'decode', stage: 'patchIndex', completedUnits: files, totalUnits: null, message: PATCH_INDEX_PROGRESS_MESSAGE });
    };
    report(0, 0);
    const index = indexPatch(text, (progress) =>
      report(progress.phase === 'scan' ? progress.fraction * SCAN_SHARE : SCAN_SHARE + progress.fraction * (99 - SCAN_SHARE), progress.files),
    );
    return packPatchIndex(index);
  },
  errorDefaults: { code: 'PATCH_INDEX_FAILED', category: 'engine', pipelineStage: 'decode', retryable: false, details: { operation: 'patchIndex' } },
  resultTransfer: (result) => [result.numbers.buffer],
};
