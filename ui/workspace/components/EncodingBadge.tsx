import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import {
  ENCODING_LABELS,
  ENCODING_SOURCE_EXPLANATIONS,
  encodingBadgeText,
  MANUAL_ENCODING_ORDER,
} from '../intake/encoding';
import { SIDE_SHORT_LABELS, type InputRecord, type Side } from '../model/workspaceRecord';
import type { WorkspaceStore } from '../store/workspaceStore';

export function EncodingBadge({ store, tabId, side, input }: { store: WorkspaceStore; tabId: string; side: Side; input: InputRecord }) {
  const detection = input.encoding;
  if (!detection) return null;
  const sideLabel = SIDE_SHORT_LABELS[side];
  const explanation = ENCODING_SOURCE_EXPLANATIONS[detection.source];
  const text = encodingBadgeText(detection);
  if (!input.sourceFile) {
    return (
      <span className="ws-encoding-badge" data-side={side} title={`${sideLabel}: ${explanation}（元ファイルが無いため変更できません）`}>
        {text}
      </span>
    );
  }
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger asChild>
        <button type="button" className="ws-encoding-badge ws-encoding-badge-button" data-side={side} title={`${sideLabel} (${input.filename || '無題'}): ${explanation}`}>
          {text}
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="ws-menu" align="start" sideOffset={4}>
          <DropdownMenu.Label className="ws-menu-label">{sideLabel}のエンコーディング</DropdownMenu.Label>
          <DropdownMenu.RadioGroup
            value={detection.encoding}
            onValueChange={(value) => void store.changeEncoding(side, value as (typeof MANUAL_ENCODING_ORDER)[number], tabId)}
          >
            {MANUAL_ENCODING_ORDER.map((encoding) => (
              <DropdownMenu.RadioItem key={encoding} value={encoding} className="ws-menu-item">
                <DropdownMenu.ItemIndicator className="ws-menu-check">✓</DropdownMenu.ItemIndicator>
                {ENCODING_LABELS[encoding]}
              </DropdownMenu.RadioItem>
            ))}
          </DropdownMenu.RadioGroup>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
