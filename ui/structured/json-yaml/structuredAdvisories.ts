// When the structured comparison applies, and which notices its outcome calls for. The notices
// appear once per new error or warning; the errors stay with the tab.
import { structuredKindOf } from './structuredKind';

export const STRUCTURED_OPTION_LABEL = 'JSON / YAML のキー順を無視';
export const STRUCTURED_STATUS_TEXT = 'JSON / YAML として読み取れなかったため、テキストとして比較しています';
export const STRUCTURED_STOP_LABEL = 'キー順の無視をやめる';
export const STRUCTURED_WARNING_TITLE = '構造化 diff の精度に注意';
const PARSE_FAILED_TITLES = {
  left: '左ファイルのパース失敗: 生テキスト比較にフォールバック',
  right: '右ファイルのパース失敗: 生テキスト比較にフォールバック',
} as const;

export interface StructuredInputs {
  structuredDiff: boolean;
  /** The comparison was started (the results are shown). */
  started: boolean;
  hasProfile: boolean;
  native: boolean;
  leftName: string;
  rightName: string;
}

/** The names the text worker normalises by, or null when the option does not apply. */
export function structuredSidesFor(inputs: StructuredInputs): { leftName: string; rightName: string } | null {
  if (!inputs.structuredDiff || !inputs.started || inputs.hasProfile || inputs.native) return null;
  if (structuredKindOf(inputs.leftName) === null && structuredKindOf(inputs.rightName) === null) return null;
  return { leftName: inputs.leftName, rightName: inputs.rightName };
}

export interface SideOutcome {
  ok: boolean;
  error: string | null;
  warning: string | null;
}

export interface ShownAdvisories {
  errors: { left: string | null; right: string | null };
  warning: string | null;
}

export interface AdvisoryNotice {
  kind: 'warning';
  title: string;
  description: string;
}

/** The notices for an outcome given what the tab has shown, and what it has shown afterwards. */
export function advisoriesFor(shown: ShownAdvisories, outcome: { left: SideOutcome; right: SideOutcome }): { notices: AdvisoryNotice[]; shown: ShownAdvisories } {
  const notices: AdvisoryNotice[] = [];
  const errors = { left: outcome.left.ok ? null : outcome.left.error, right: outcome.right.ok ? null : outcome.right.error };
  for (const side of ['left', 'right'] as const) {
    const error = errors[side];
    if (error !== null && error !== shown.errors[side]) notices.push({ kind: 'warning', title: PARSE_FAILED_TITLES[side], description: error });
  }
  const warning = outcome.left.warning ?? outcome.right.warning;
  if (warning !== null && warning !== shown.warning) notices.push({ kind: 'warning', title: STRUCTURED_WARNING_TITLE, description: warning });
  return { notices, shown: { errors, warning: warning ?? shown.warning } };
}

/** The status bar's sentence while a side is compared raw, or null. */
export function structuredStatusText(errors: { left: string | null; right: string | null }): string | null {
  if (errors.left === null && errors.right === null) return null;
  return (
    STRUCTURED_STATUS_TEXT +
    (errors.left !== null ? `（変更前: ${errors.left}）` : '') +
    (errors.right !== null ? `（変更後: ${errors.right}）` : '')
  );
}
