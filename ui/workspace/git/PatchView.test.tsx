// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { DEFAULT_DIFF_VIEW_OPTIONS } from '../diff-view';
import { parsePatchModel } from './patchModel';
import { PatchView } from './PatchView';

beforeAll(() => {
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => 400 });
});
afterEach(cleanup);

const mail = (n: number, subject: string, body: string) =>
  `From 0123456789abcdef0123456789abcdef0123456${n} Mon Sep 17 00:00:00 2001\nFrom: Taro <t@example.invalid>\nDate: Fri, 2 Jan 2026 03:04:05 +0900\nSubject: ${subject}\n\nbody\n---\n\n${body}-- \n2.39.5\n\n`;
const MBOX =
  mail(1, '[PATCH 1/2] 最初', 'diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n@@ -1 +1 @@\n-a\n+b\n') +
  mail(
    2,
    '[PATCH 2/2] 次',
    'diff --git a/old.sh b/new.sh\nold mode 100644\nnew mode 100755\nsimilarity index 90%\nrename from old.sh\nrename to new.sh\n--- a/old.sh\n+++ b/new.sh\n@@ -1 +1 @@\n-x\n+y\n' +
      'diff --cc m.txt\nindex 1,2..3\n--- a/m.txt\n+++ b/m.txt\n@@@ -1,1 -1,1 +1,1 @@@\n- a\n -b\n++c\n',
  );

describe('patch view of an mbox', () => {
  it("heads each mail's files with its subject and author, moves with the arrow keys, and explains what rows cannot show", () => {
    render(<PatchView model={parsePatchModel(MBOX)} title="series.mbox" options={DEFAULT_DIFF_VIEW_OPTIONS} onOptionsChange={() => {}} />);
    const rows = [...document.querySelectorAll('.gp-list-row')].map((r) => r.querySelector('.gp-mail-subject')?.textContent ?? r.querySelector('.gp-file')?.getAttribute('title'));
    expect(rows).toEqual(['[PATCH 1/2] 最初', '変更: a.txt', '[PATCH 2/2] 次', 'リネーム: old.sh → new.sh', '変更: m.txt']);
    expect(document.querySelector('.gp-mail-author')?.textContent).toBe('Taro · Fri, 2 Jan 2026 03:04:05 +0900');
    expect(screen.getByText('· 2 件のパッチ', { exact: false })).toBeTruthy();

    const first = screen.getByTitle('変更: a.txt');
    first.focus();
    act(() => void fireEvent.keyDown(first, { key: 'ArrowDown' }));
    expect(document.activeElement?.getAttribute('title')).toBe('リネーム: old.sh → new.sh');
    expect(document.querySelector('.gp-file-notes')?.textContent).toBe('類似度 90% · モード 100644 → 100755');

    act(() => void fireEvent.keyDown(document.activeElement!, { key: 'End' }));
    expect(screen.getByText('m.txt はマージコミットの結合差分（diff --cc）です。')).toBeTruthy();
  });
});
