// The request every precision strategy receives and the strategy record of the registry.
import type { ChangeDraft, StrategyId } from './changeDrafts';
import type { ProfileSettings } from './profiles';

export interface TextPrecisionRequest {
  schemaVersion: 1;
  leftText: string;
  rightText: string;
  settings: ProfileSettings;
  context: { sessionId: string; leftArtifactId: string; rightArtifactId: string; detectedAt: string };
}

export interface TextPrecisionStrategy {
  id: StrategyId;
  componentVersion: string;
  compare(request: TextPrecisionRequest): ChangeDraft[];
}
