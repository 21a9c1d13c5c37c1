// What the golden fixtures record for a text pair, shared by the node tests and the browser test page.
import { BUILT_IN_PROFILES } from './profiles';
import { defaultStrategyRegistry, runTextPrecision } from './precisionRun';
import { alignSmartLines } from './smartLineAlignment';

export interface GoldenInput {
  left: string;
  right: string;
}

export const GOLDEN_PRECISIONS = ['smart', 'word', 'character'] as const;
export type GoldenPrecision = (typeof GOLDEN_PRECISIONS)[number];

const GOLDEN_CONTEXT = { sessionId: 'profile-run-golden', detectedAt: '2026-01-01T00:00:00.000Z' };

export function computeGolden(input: GoldenInput, precision: GoldenPrecision): Record<string, unknown> {
  const profile = BUILT_IN_PROFILES.find((p) => p.settings.precision === precision)!;
  const strategy = defaultStrategyRegistry.strategies[precision]!;
  const output = runTextPrecision(input.left, input.right, profile.settings, GOLDEN_CONTEXT);
  const request = {
    schemaVersion: 1 as const,
    leftText: output.projection.left.text,
    rightText: output.projection.right.text,
    settings: profile.settings,
    context: { ...GOLDEN_CONTEXT, leftArtifactId: 'left', rightArtifactId: 'right' },
  };
  return {
    ...(precision === 'smart' ? { operations: alignSmartLines(request.leftText, request.rightText) } : {}),
    drafts: strategy.compare(request),
    rows: output.rows,
    resultHash: output.resultHash,
    settingsHash: output.settingsHash,
  };
}
