// What the page sends the text diff worker; light enough for the page bundle.
import type { WireText } from './wireText';

export const TEXT_DIFF_WORKER_KIND = 'text-diff';

/** The payload as posted: long texts travel as UTF-8 and are read back as strings in the worker. */
export type PostedTextDiffPayload = Omit<TextDiffPayload, 'leftText' | 'rightText'> & { leftText: WireText; rightText: WireText };

export interface TextDiffPayload {
  leftText: string;
  rightText: string;
  ignoreWhitespace: boolean;
  /** A profile for a profile run; absent for the default line diff. */
  profile?: unknown;
  /** JSON and YAML sides are compared as their canonical texts; the names say which sides are. */
  structured?: StructuredSides;
}

export interface StructuredSides {
  leftName: string;
  rightName: string;
}
