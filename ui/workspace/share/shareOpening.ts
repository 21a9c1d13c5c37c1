// Opening a share link found in the page's address at start-up.
import { freshWorkspace, type WorkspaceRecord } from '../model/workspaceRecord';
import type { Notifier } from '../toast/notifier';
import { addressWithoutShare, decodeShareValue, shareLocationOf, type ShareCodec, type SharePayload } from './shareLink';

/** What opening needs of the page and the workspace. */
export interface ShareOpeningPort {
  href: string;
  nowMs: number;
  codec: ShareCodec | null;
  /** Opens the workspace, reusing the preferred tab when it is blank. */
  openWorkspace(workspace: WorkspaceRecord, preferredTabId: string | null): 'replaced' | 'added' | 'full';
  activeTabId: string | null;
  notifier: Notifier;
  /** Replaces the current history entry's address. */
  replaceAddress(href: string): void;
}

export const SHARE_OPENED_NEW_TAB = '共有URLを新しい比較タブで開きました';
export const SHARE_OPENED_REUSED_TAB = '共有URLから差分を読み込みました';
export const SHARE_QUERY_FORM_TITLE = '旧形式の共有 URL を読み込みました';
export const SHARE_QUERY_FORM_DESCRIPTION = 'クエリ形式は 2026 年 10 月 1 日に廃止します。共有パネルから新しいリンクを再発行してください。';
export const SHARE_NO_ROOM_TITLE = '比較タブは最大 8 件までです';
export const SHARE_NO_ROOM_DESCRIPTION = '比較を1件閉じてからページを再読み込みすると、共有URLを開けます。';
export const SHARE_BROKEN_TITLE = '旧形式の共有 URL は期限切れです';
export const SHARE_BROKEN_DESCRIPTION = '送信者に、共有パネルから新しい #d= 形式のリンクを再発行してもらってください。';

export function workspaceOfPayload(payload: SharePayload): WorkspaceRecord {
  return {
    ...freshWorkspace(),
    inputStage: 'results',
    leftFile: { content: payload.leftContent, filename: payload.leftFilename },
    rightFile: { content: payload.rightContent, filename: payload.rightFilename },
  };
}

export type ShareOpeningOutcome = 'none' | 'opened' | 'full' | 'refused';

export async function openSharedLink(port: ShareOpeningPort): Promise<ShareOpeningOutcome> {
  const location = shareLocationOf(port.href, port.nowMs);
  if (location === null) return 'none';
  const refuse = (): ShareOpeningOutcome => {
    port.notifier.show({ kind: 'error', title: SHARE_BROKEN_TITLE, description: SHARE_BROKEN_DESCRIPTION });
    port.replaceAddress(addressWithoutShare(port.href, false));
    return 'refused';
  };
  // An expired query-form value is refused without being decoded.
  if (location.expired) return refuse();
  const decoded = await decodeShareValue(location.value, port.codec);
  if (!decoded.ok) return refuse();
  const status = port.openWorkspace(workspaceOfPayload(decoded.payload), port.activeTabId);
  // The address stays as it is, so that a reload after closing a tab can try again.
  if (status === 'full') {
    port.notifier.show({ kind: 'warning', title: SHARE_NO_ROOM_TITLE, description: SHARE_NO_ROOM_DESCRIPTION });
    return 'full';
  }
  if (location.form === 'query') {
    port.notifier.show({ kind: 'warning', title: SHARE_QUERY_FORM_TITLE, description: SHARE_QUERY_FORM_DESCRIPTION });
  } else {
    port.notifier.show({ kind: 'success', title: status === 'added' ? SHARE_OPENED_NEW_TAB : SHARE_OPENED_REUSED_TAB });
  }
  port.replaceAddress(addressWithoutShare(port.href, true));
  return 'opened';
}
