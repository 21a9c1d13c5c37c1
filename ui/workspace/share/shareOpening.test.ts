import { deflateRawSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import type { WorkspaceRecord } from '../model/workspaceRecord';
import type { Notice } from '../toast/notifier';
import { pageShareCodec } from './shareCodec';
import { QUERY_FORM_END_MS, toBase64Url, type SharePayload } from './shareLink';
import { openSharedLink, SHARE_BROKEN_TITLE, SHARE_NO_ROOM_TITLE, SHARE_OPENED_NEW_TAB, SHARE_OPENED_REUSED_TAB, SHARE_QUERY_FORM_TITLE } from './shareOpening';

const payload: SharePayload = { leftFilename: 'a.txt', rightFilename: 'b.txt', leftContent: '一\n', rightContent: '二\n' };
const encoded = toBase64Url(deflateRawSync(JSON.stringify(payload)));

function fakePort(href: string, status: 'replaced' | 'added' | 'full', nowMs = QUERY_FORM_END_MS - 1) {
  const notices: Notice[] = [];
  const opened: WorkspaceRecord[] = [];
  const addresses: string[] = [];
  const port = {
    href,
    nowMs,
    codec: pageShareCodec(),
    activeTabId: 'comparison-1',
    openWorkspace: (workspace: WorkspaceRecord, preferred: string | null) => {
      expect(preferred).toBe('comparison-1');
      opened.push(workspace);
      return status;
    },
    notifier: { show: (notice: Notice) => void notices.push(notice), dismissAll: () => undefined },
    replaceAddress: (next: string) => void addresses.push(next),
  };
  return { port, notices, opened, addresses };
}

describe('opening a share link at start-up', () => {
  it.each([
    ['fragment form into a new tab', `https://h/app/?k=1#d=${encoded}`, 'added', 'success', SHARE_OPENED_NEW_TAB, ['https://h/app/?k=1']],
    ['fragment form into the blank current tab', `https://h/app/#d=${encoded}`, 'replaced', 'success', SHARE_OPENED_REUSED_TAB, ['https://h/app/']],
    ['the old query form before its end', `https://h/app/?d=${encoded}`, 'added', 'warning', SHARE_QUERY_FORM_TITLE, ['https://h/app/']],
    ['no room: the address is kept for a reload', `https://h/app/#d=${encoded}`, 'full', 'warning', SHARE_NO_ROOM_TITLE, []],
  ] as const)('%s', async (_what, href, status, kind, title, addresses) => {
    const fake = fakePort(href, status);
    await openSharedLink(fake.port);
    expect(fake.opened).toHaveLength(1);
    expect(fake.opened[0]).toMatchObject({ inputStage: 'results', leftFile: { content: '一\n', filename: 'a.txt' }, rightFile: { content: '二\n', filename: 'b.txt' } });
    expect(fake.notices.map((n) => [n.kind, n.title])).toEqual([[kind, title]]);
    expect(fake.addresses).toEqual(addresses);
  });

  it.each([
    ['a query-form link on its end date, not even decoded', `https://h/?d=${encoded}&k=1#x`, QUERY_FORM_END_MS, 'https://h/?k=1#x'],
    ['a truncated fragment', `https://h/#d=${encoded.slice(0, 9)}`, 0, 'https://h/#d=' + encoded.slice(0, 9)],
    ['a value that is not Base64', 'https://h/?d=%%%', 0, 'https://h/'],
  ])('%s is refused and the workspace left alone', async (_what, href, now, address) => {
    const fake = fakePort(href, 'added', now);
    expect(await openSharedLink(fake.port)).toBe('refused');
    expect(fake.opened).toEqual([]);
    expect(fake.notices.map((n) => [n.kind, n.title])).toEqual([['error', SHARE_BROKEN_TITLE]]);
    expect(fake.addresses).toEqual([address]);
  });

  it('does nothing for an address without a share value', async () => {
    const fake = fakePort('https://h/app/#top', 'added');
    expect(await openSharedLink(fake.port)).toBe('none');
    expect([fake.opened, fake.notices, fake.addresses]).toEqual([[], [], []]);
  });
});
