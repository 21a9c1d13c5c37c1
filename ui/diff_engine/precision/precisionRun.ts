// A profile comparison: projection, the registered strategy, validation, mapping back to the source texts,
// change records and the evidence that identifies the result.
import type { DiffResult } from '../types';
import { canonicalJson } from './canonicalJson';
import { CHANGE_SUMMARIES, changeKindOf, cutSummary, type ChangeDraft, type ChangeKind, type StrategyId } from './changeDrafts';
import { characterStrategy } from './characterMatcher';
import { InvalidTextPrecisionStrategyResultError, TextPrecisionStrategyUnavailableError } from './errors';
import { randomUuid, sha256HexUtf16BigEndian, sha256HexUtf8 } from './hashing';
import type { TextPrecisionRequest, TextPrecisionStrategy } from './precisionTypes';
import type { Profile, ProfileSettings } from './profiles';
import { buildRowsFromChanges } from './rowsFromChanges';
import { smartStrategy } from './smartStrategy';
import { mapRangeToSource, projectTexts, TEXT_PROJECTION_VERSION, type ProjectionCounts, type TextProjection } from './textProjection';
import { wordStrategy } from './wordMatcher';

export const PRECISION_ENGINE_NAME = 'velmaris-text-precision';
export const PRECISION_ENGINE_VERSION = '1';
export const MAX_RESULT_CHANGES = 100_000;
export const MAX_LOCATIONS_PER_SIDE = 10_000;
export const MAX_RESULT_LOCATIONS = 200_000;
const STRATEGY_IDS: readonly StrategyId[] = ['smart', 'word', 'character'];

export interface TextPrecisionStrategyRegistry {
  readonly strategies: Readonly<Partial<Record<StrategyId, TextPrecisionStrategy>>>;
}

const genuineRegistries = new WeakSet<object>();

export function createTextPrecisionStrategyRegistry(strategies: readonly TextPrecisionStrategy[]): TextPrecisionStrategyRegistry {
  const byId: Partial<Record<StrategyId, TextPrecisionStrategy>> = {};
  for (const strategy of strategies) {
    if (!STRATEGY_IDS.includes(strategy.id)) throw new Error(`unknown text precision strategy: ${String(strategy.id)}`);
    if (byId[strategy.id]) throw new Error(`text precision strategy registered twice: ${strategy.id}`);
    if (typeof strategy.compare !== 'function' || typeof strategy.componentVersion !== 'string') {
      throw new Error(`text precision strategy is malformed: ${strategy.id}`);
    }
    byId[strategy.id] = Object.freeze({ ...strategy });
  }
  const registry = Object.freeze({ strategies: Object.freeze(byId) });
  genuineRegistries.add(registry);
  return registry;
}

export const defaultStrategyRegistry = createTextPrecisionStrategyRegistry([smartStrategy, wordStrategy, characterStrategy]);

export interface TextRange {
  kind: 'textRange';
  startOffset: number;
  endOffset: number;
}

export interface TextChangeRecord {
  id: string;
  kind: ChangeKind;
  leftArtifactId: string;
  rightArtifactId: string;
  locations: { left: TextRange[]; right: TextRange[] };
  summary: string;
  beforeSummary: string | null;
  afterSummary: string | null;
  detectedAt: string;
  confidence: number;
  review: { state: 'unreviewed'; severity: 'informational' };
  details: ChangeDraft['details'];
  extensions: Record<string, unknown>;
}

export interface TextPrecisionResult {
  schemaVersion: 1;
  strategy: StrategyId;
  componentVersion: string;
  requestFingerprint: string;
  projection: { version: typeof TEXT_PROJECTION_VERSION; left: ProjectionCounts; right: ProjectionCounts };
  changes: TextChangeRecord[];
}

function isSurrogateSplit(text: string, offset: number): boolean {
  if (offset <= 0 || offset >= text.length) return false;
  const before = text.charCodeAt(offset - 1);
  const after = text.charCodeAt(offset);
  return before >= 0xd800 && before <= 0xdbff && after >= 0xdc00 && after <= 0xdfff;
}

/** Throws a plain error naming the first fault; the caller turns it into the strategy-result error. */
function validateDrafts(drafts: unknown, leftText: string, rightText: string, strategy: StrategyId, requireStrategyName: boolean): ChangeDraft[] {
  if (!Array.isArray(drafts)) throw new Error('result is not a list');
  if (drafts.length > MAX_RESULT_CHANGES) throw new Error(`more than ${MAX_RESULT_CHANGES} changes`);
  const lastEnd = { left: 0, right: 0 };
  let total = 0;
  drafts.forEach((draft: ChangeDraft, index) => {
    if (typeof draft !== 'object' || draft === null) throw new Error(`change ${index} is not an object`);
    if (!['added', 'removed', 'modified'].includes(draft.kind)) throw new Error(`change ${index} has an unknown kind`);
    const locations = draft.locations;
    if (!locations || !Array.isArray(locations.left) || !Array.isArray(locations.right)) throw new Error(`change ${index} has no locations`);
    if (changeKindOf(locations.left.length > 0, locations.right.length > 0) !== draft.kind) throw new Error(`change ${index} kind does not match its sides`);
    for (const side of ['left', 'right'] as const) {
      const list = locations[side];
      const text = side === 'left' ? leftText : rightText;
      if (list.length > MAX_LOCATIONS_PER_SIDE) throw new Error(`change ${index} has too many ${side} locations`);
      total += list.length;
      for (const loc of list) {
        if (loc?.kind !== 'textRange' || !Number.isSafeInteger(loc.startOffset) || !Number.isSafeInteger(loc.endOffset)) {
          throw new Error(`change ${index} has a malformed ${side} range`);
        }
        if (loc.startOffset < 0 || loc.endOffset < loc.startOffset || loc.endOffset > text.length) throw new Error(`change ${index} ${side} range lies outside the text`);
        if (isSurrogateSplit(text, loc.startOffset) || isSurrogateSplit(text, loc.endOffset)) throw new Error(`change ${index} ${side} range splits a surrogate pair`);
        if (loc.startOffset < lastEnd[side]) throw new Error(`change ${index} ${side} range overlaps an earlier change`);
        lastEnd[side] = loc.endOffset;
      }
    }
    if (total > MAX_RESULT_LOCATIONS) throw new Error(`more than ${MAX_RESULT_LOCATIONS} locations`);
    if (requireStrategyName && draft.details?.matcher?.strategy !== strategy) throw new Error(`change ${index} does not name the ${strategy} strategy`);
  });
  return drafts as ChangeDraft[];
}

interface MappedDraft {
  draft: ChangeDraft;
  left: Array<[number, number]>;
  right: Array<[number, number]>;
  merged: number;
}

function overlapsPrevious(prev: Array<[number, number]>, next: Array<[number, number]>): boolean {
  if (prev.length === 0 || next.length === 0) return false;
  const last = prev[prev.length - 1];
  const first = next[0];
  return first[0] < last[1] || (first[0] === last[0] && first[1] === last[1]);
}

function unionRanges(a: Array<[number, number]>, b: Array<[number, number]>): Array<[number, number]> {
  const out: Array<[number, number]> = [];
  for (const r of [...a, ...b].sort((x, y) => x[0] - y[0] || x[1] - y[1])) {
    const last = out[out.length - 1];
    if (last && (r[0] < last[1] || (r[0] === last[0] && r[1] === last[1]))) last[1] = Math.max(last[1], r[1]);
    else out.push([r[0], r[1]]);
  }
  return out;
}

function mapAndMerge(drafts: ChangeDraft[], projection: TextProjection, leftText: string, rightText: string): ChangeDraft[] {
  const mapped: MappedDraft[] = [];
  for (const draft of drafts) {
    const left = draft.locations.left.map((l) => mapRangeToSource(projection.left, l.startOffset, l.endOffset));
    const right = draft.locations.right.map((l) => mapRangeToSource(projection.right, l.startOffset, l.endOffset));
    const prev = mapped[mapped.length - 1];
    if (prev && (overlapsPrevious(prev.left, left) || overlapsPrevious(prev.right, right))) {
      prev.left = unionRanges(prev.left, left);
      prev.right = unionRanges(prev.right, right);
      prev.merged++;
      prev.draft = { ...prev.draft, confidence: Math.min(prev.draft.confidence, draft.confidence) };
      continue;
    }
    mapped.push({ draft, left, right, merged: 1 });
  }
  const summaryOf = (text: string, ranges: Array<[number, number]>) =>
    ranges.length === 0 ? null : cutSummary(ranges.map(([s, e]) => text.slice(s, e)).join(''));
  return mapped.map(({ draft, left, right, merged }) => {
    const kind = merged > 1 ? changeKindOf(left.length > 0, right.length > 0) : draft.kind;
    const toLocations = (ranges: Array<[number, number]>) => ranges.map(([s, e]) => ({ kind: 'textRange' as const, startOffset: s, endOffset: e }));
    return {
      ...draft,
      kind,
      summary: merged > 1 ? CHANGE_SUMMARIES[kind] : draft.summary,
      locations: { left: toLocations(left), right: toLocations(right) },
      beforeSummary: summaryOf(leftText, left),
      afterSummary: summaryOf(rightText, right),
      details: merged > 1 ? { ...draft.details, extensions: { ...draft.details.extensions, projection: { mergedDrafts: merged } } } : draft.details,
    };
  });
}

function changeId(sessionId: string, index: number): string {
  return `text-change:${sha256HexUtf16BigEndian(`velmaris:text-change:${sessionId}:${index}`)}`;
}

export interface PrecisionRunOptions {
  registry?: TextPrecisionStrategyRegistry;
  sessionId?: string;
  detectedAt?: string;
}

export interface PrecisionRunOutput {
  result: TextPrecisionResult;
  projection: TextProjection;
  resultHash: string;
  settingsHash: string;
  rows: DiffResult;
}

export function buildPrecisionRequest(leftText: string, rightText: string, settings: ProfileSettings, options: PrecisionRunOptions = {}): TextPrecisionRequest {
  const context = {
    sessionId: options.sessionId ?? `profile-run-${randomUuid()}`,
    leftArtifactId: 'left',
    rightArtifactId: 'right',
    detectedAt: options.detectedAt ?? new Date().toISOString(),
  };
  if (context.leftArtifactId === context.rightArtifactId) throw new Error('artifact ids must differ');
  return { schemaVersion: 1, leftText, rightText, settings, context };
}

/** Runs an already checked profile's settings over two source texts. */
export function runTextPrecision(leftText: string, rightText: string, settings: ProfileSettings, options: PrecisionRunOptions = {}): PrecisionRunOutput {
  const registry = options.registry ?? defaultStrategyRegistry;
  if (!genuineRegistries.has(registry)) throw new Error('text precision strategy registry was not created by createTextPrecisionStrategyRegistry');
  const precision = settings.precision;
  if (precision === 'line') throw new TextPrecisionStrategyUnavailableError(precision);
  const request = buildPrecisionRequest(leftText, rightText, settings, options);
  const requestFingerprint = sha256HexUtf8(canonicalJson(request));
  const projection = projectTexts(leftText, rightText, settings);
  // The strategy is looked up when it is called, so a text that cannot be projected is reported first.
  const strategy = registry.strategies[precision];
  if (!strategy) throw new TextPrecisionStrategyUnavailableError(precision);
  const drafts = strategy.compare({ ...request, leftText: projection.left.text, rightText: projection.right.text });

  let changes: TextChangeRecord[];
  try {
    const valid = validateDrafts(drafts, projection.left.text, projection.right.text, strategy.id, strategy.id !== 'smart');
    const mapped = validateDrafts(mapAndMerge(valid, projection, leftText, rightText), leftText, rightText, strategy.id, false);
    changes = mapped.map((draft, index) => ({
      id: changeId(request.context.sessionId, index + 1),
      kind: draft.kind,
      leftArtifactId: request.context.leftArtifactId,
      rightArtifactId: request.context.rightArtifactId,
      locations: draft.locations,
      summary: draft.summary,
      beforeSummary: draft.beforeSummary,
      afterSummary: draft.afterSummary,
      detectedAt: request.context.detectedAt,
      confidence: draft.confidence,
      review: { state: 'unreviewed', severity: 'informational' },
      details: draft.details,
      extensions: draft.extensions,
    }));
  } catch (error) {
    throw new InvalidTextPrecisionStrategyResultError(strategy.id, { cause: error });
  }

  const result: TextPrecisionResult = {
    schemaVersion: 1,
    strategy: strategy.id,
    componentVersion: strategy.componentVersion,
    requestFingerprint,
    projection: { version: TEXT_PROJECTION_VERSION, left: projection.left.counts, right: projection.right.counts },
    changes,
  };
  const manifest = {
    inputs: [
      { side: 'left', sha256: sha256HexUtf8(leftText) },
      { side: 'right', sha256: sha256HexUtf8(rightText) },
    ],
    settings,
    engine: {
      name: PRECISION_ENGINE_NAME,
      version: PRECISION_ENGINE_VERSION,
      components: { matcher: strategy.componentVersion, projection: TEXT_PROJECTION_VERSION },
    },
    result: changes.map((c) => ({
      kind: c.kind,
      locations: c.locations,
      summary: c.summary,
      beforeSummary: c.beforeSummary,
      afterSummary: c.afterSummary,
      confidence: c.confidence,
      details: c.details,
      extensions: c.extensions,
    })),
  };
  const resultHash = sha256HexUtf8(canonicalJson(manifest));
  const settingsHash = sha256HexUtf8(canonicalJson(settings));
  const rows = buildRowsFromChanges(leftText, rightText, projection.left, projection.right, result);
  return { result, projection, resultHash, settingsHash, rows };
}

export function profileEvidence(profile: Pick<Profile, 'id' | 'revision'>, output: PrecisionRunOutput): Record<string, unknown> {
  return {
    profileId: profile.id,
    revision: profile.revision,
    resultHash: output.resultHash,
    settingsHash: output.settingsHash,
    changeCount: output.result.changes.length,
  };
}
