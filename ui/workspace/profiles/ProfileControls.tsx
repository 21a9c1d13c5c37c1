// The results header's profile controls: the profile in force, the way to the editor, and the
// evidence of a profile run ("詳細") that identifies its result.
import * as Popover from '@radix-ui/react-popover';
import { useState } from 'react';
import type { DiffResult, Profile } from '../../diff_engine';
import { currentChoiceId, patchForChoice, profileChoices, type ProfilePatch } from './profileChoices';
import { openProfileEditor, useProfiles } from './useProfiles';

export const PROFILE_SELECT_LABEL = '比較プロファイル';
export const PROFILE_MANAGE_LABEL = 'プロファイルの管理';
export const EVIDENCE_BUTTON_LABEL = '詳細';

export function ProfileControls({
  appliedProfile,
  ignoreWhitespace,
  result,
  onApply,
}: {
  appliedProfile: Profile | null;
  ignoreWhitespace: boolean;
  result: DiffResult | null;
  onApply: (patch: ProfilePatch) => void;
}) {
  const { profiles } = useProfiles();
  const choices = profileChoices(profiles);
  const current = currentChoiceId({ appliedProfile, ignoreWhitespace });
  // A profile applied earlier and deleted since stays listed, so the header still says what ran.
  if (appliedProfile && !choices.some((c) => c.id === current)) {
    choices.push({ id: current, label: appliedProfile.name, profile: appliedProfile, ignoreWhitespace: false, user: true });
  }
  return (
    <span className="pf-controls">
      <label className="pf-select-label">
        <span className="ws-muted">プロファイル</span>
        <select
          className="pf-select"
          aria-label={PROFILE_SELECT_LABEL}
          value={current}
          onChange={(event) => {
            const choice = choices.find((c) => c.id === event.currentTarget.value);
            if (choice) onApply(patchForChoice(choice));
          }}
        >
          {choices.map((choice) => (
            <option key={choice.id} value={choice.id}>
              {choice.label}
            </option>
          ))}
        </select>
      </label>
      <button type="button" className="ws-button ws-button-small" onClick={openProfileEditor}>
        {PROFILE_MANAGE_LABEL}
      </button>
      {appliedProfile && result?.profileEvidence ? <EvidencePopover result={result} /> : null}
    </span>
  );
}

const PROJECTION_COUNT_LABELS: Record<string, string> = {
  sourceLength: '元の長さ',
  projectedLength: '比較した長さ',
  lineEndingsUnified: '統一した改行',
  blankLinesRemoved: '除いた空行',
  whitespaceRunsChanged: '変えた空白',
  caseFoldedCodePoints: '小文字にした文字',
  patternSpansMasked: '無視ルールで隠した箇所',
  normalizationReplacements: '正規化で置換した箇所',
};

/** The evidence as one copyable JSON text. */
export function evidenceText(result: DiffResult): string {
  return JSON.stringify({ ...result.profileEvidence, projection: result.profileProjection ?? null }, null, 2);
}

function EvidencePopover({ result }: { result: DiffResult }) {
  const [copied, setCopied] = useState<string | null>(null);
  const evidence = result.profileEvidence ?? {};
  const projection = result.profileProjection;
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(evidenceText(result));
      setCopied('コピーしました');
    } catch {
      setCopied('コピーできませんでした。テキストを選択してコピーしてください。');
    }
  };
  return (
    <Popover.Root onOpenChange={() => setCopied(null)}>
      <Popover.Trigger className="ws-button ws-button-small">{EVIDENCE_BUTTON_LABEL}</Popover.Trigger>
      <Popover.Portal>
        <Popover.Content className="pf-evidence" aria-label="プロファイル実行の詳細" sideOffset={6} align="end">
          <dl className="pf-evidence-list">
            <dt>プロファイル</dt>
            <dd>
              {String(evidence.profileId)}（改訂 {String(evidence.revision)}）
            </dd>
            <dt>結果ハッシュ</dt>
            <dd className="pf-hash" data-evidence="resultHash">
              {String(evidence.resultHash)}
            </dd>
            <dt>設定ハッシュ</dt>
            <dd className="pf-hash">{String(evidence.settingsHash)}</dd>
            <dt>変更の数</dt>
            <dd>{String(evidence.changeCount)}</dd>
          </dl>
          {projection ? (
            <table className="pf-projection">
              <caption>比較前の変換</caption>
              <thead>
                <tr>
                  <th scope="col" />
                  <th scope="col">変更前</th>
                  <th scope="col">変更後</th>
                </tr>
              </thead>
              <tbody>
                {Object.keys(PROJECTION_COUNT_LABELS).map((key) => (
                  <tr key={key}>
                    <th scope="row">{PROJECTION_COUNT_LABELS[key]}</th>
                    <td>{String(projection.left[key] ?? '')}</td>
                    <td>{String(projection.right[key] ?? '')}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          ) : null}
          <div className="pf-evidence-actions">
            <button type="button" className="ws-button ws-button-small" onClick={() => void copy()}>
              コピー
            </button>
            {copied ? (
              <span role="status" className="ws-muted">
                {copied}
              </span>
            ) : null}
          </div>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
