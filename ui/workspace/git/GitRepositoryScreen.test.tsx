// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { DEFAULT_DIFF_VIEW_OPTIONS } from '../diff-view';
import type { GitApi } from './gitApi';
import { GitRepositoryScreen } from './GitRepositoryScreen';

beforeAll(() => {
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => 400 });
});
afterEach(cleanup);

const PATCH =
  'diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n@@ -1 +1 @@\n-a\n+b\n' +
  'diff --git a/b.bin b/b.bin\nBinary files a/b.bin and b/b.bin differ\n';

function api(overrides: Partial<GitApi> = {}): GitApi {
  return {
    chooseFolder: async () => '/r/リポジトリ',
    openRepository: async (path) => ({ path, branch: null, head: 'abc1234' }),
    log: async () => [{ sha: 'abc1234ff', shortSha: 'abc1234', subject: '件名', author: 'a', date: 'd' }],
    diff: async () => PATCH,
    ...overrides,
  };
}

function renderScreen(gitApi: GitApi, desktop = true) {
  return render(<GitRepositoryScreen options={DEFAULT_DIFF_VIEW_OPTIONS} onOptionsChange={() => {}} api={gitApi} desktop={desktop} />);
}

async function openWith(gitApi: GitApi) {
  renderScreen(gitApi);
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name: 'フォルダを選択' }));
  });
}

describe('repository screen', () => {
  it('outside the desktop says where it works', () => {
    renderScreen(api(), false);
    expect(screen.getByText('git リポジトリの読み込みはデスクトップ版でのみ利用できます')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'フォルダを選択' })).toBeNull();
  });

  it('opens to the toolbar and the patch; a detached HEAD shows no branch', async () => {
    await openWith(api());
    expect(screen.getByText('リポジトリ').getAttribute('title')).toBe('/r/リポジトリ');
    expect(document.querySelector('.gr-branch')).toBeNull();
    expect(screen.getByRole('button', { name: '未ステージ' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('combobox', { name: 'コミットを選択…' })).toBeTruthy();
    expect(screen.getByText('2 ファイル')).toBeTruthy();
    expect(screen.getByTitle('バイナリ: b.bin').textContent).toContain('bin');

    await act(async () => {
      fireEvent.click(screen.getByTitle('バイナリ: b.bin'));
    });
    expect(screen.getByText('b.bin はバイナリファイルです。')).toBeTruthy();
  });

  it('the range target asks git for the difference of two revisions and is titled by them', async () => {
    const targets: unknown[] = [];
    await openWith(api({ diff: async (_path, target) => (targets.push(target), target.kind === 'range' && target.to === 'v2' ? '' : PATCH) }));
    const show = screen.getByRole('button', { name: '範囲を表示' }) as HTMLButtonElement;
    expect(show.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('比較元のリビジョン'), { target: { value: ' abc1234 ' } });
    fireEvent.change(screen.getByLabelText('比較先のリビジョン'), { target: { value: 'HEAD' } });
    await act(async () => {
      fireEvent.click(show);
    });
    expect(targets.at(-1)).toEqual({ kind: 'range', from: 'abc1234', to: 'HEAD' });
    expect(screen.getByRole('heading', { name: 'abc1234...HEAD' })).toBeTruthy();
    expect(show.getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: '未ステージ' }).getAttribute('aria-pressed')).toBe('false');
    // The commit list offers its commits for either field.
    expect([...document.querySelectorAll('datalist option')].map((o) => (o as HTMLOptionElement).value)).toEqual(['abc1234']);

    fireEvent.change(screen.getByLabelText('比較先のリビジョン'), { target: { value: 'v2' } });
    await act(async () => {
      fireEvent.click(show);
    });
    expect(screen.getByText('差分はありません。')).toBeTruthy();
  });

  it('an empty patch says so with the hint of its target', async () => {
    await openWith(api({ diff: async () => '', openRepository: async (path) => ({ path, branch: 'main', head: null }) }));
    expect(screen.getByText('差分はありません。')).toBeTruthy();
    expect(screen.getByText('作業ツリーに変更がありません。')).toBeTruthy();
    expect(screen.queryByRole('combobox')).toBeNull();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'ステージ済み' }));
    });
    expect(screen.getByText('ステージされた変更がありません。')).toBeTruthy();
  });

  it('a failed opening returns to the empty state with the message', async () => {
    await openWith(api({ openRepository: () => Promise.reject(new Error('フォルダが見つかりません')) }));
    expect(screen.getByText('git リポジトリを開く')).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toBe('フォルダが見つかりません');
  });

  it.each([
    ['the same patch', PATCH],
    ['a patch with a file added above it', 'diff --git a/0.txt b/0.txt\n--- a/0.txt\n+++ b/0.txt\n@@ -1 +1 @@\n-x\n+y\n' + PATCH],
  ])('the file the user chose stays chosen when window focus reads %s again', async (_why, next) => {
    let calls = 0;
    await openWith(api({ diff: async () => (++calls === 1 ? PATCH : next) }));
    await act(async () => {
      fireEvent.click(screen.getByTitle('バイナリ: b.bin'));
    });
    await act(async () => {
      window.dispatchEvent(new Event('focus'));
    });
    expect(calls).toBe(2);
    expect(document.querySelector('.gp-file[aria-current="true"]')?.getAttribute('title')).toBe('バイナリ: b.bin');
    expect(screen.getByText('b.bin はバイナリファイルです。')).toBeTruthy();
  });

  it.each([
    { why: 'window focus reads the same target again', trigger: () => window.dispatchEvent(new Event('focus')), keepsPatch: true },
    { why: '差分を読み直す reads the same target again', trigger: () => fireEvent.click(screen.getByRole('button', { name: '差分を読み直す' })), keepsPatch: true },
    { why: 'another target loads', trigger: () => fireEvent.click(screen.getByRole('button', { name: 'ステージ済み' })), keepsPatch: false },
  ])('while $why, the patch view stays only for the same target', async ({ trigger, keepsPatch }) => {
    let answer: ((text: string) => void) | null = null;
    let calls = 0;
    await openWith(api({ diff: () => (++calls === 1 ? Promise.resolve(PATCH) : new Promise<string>((resolve) => (answer = resolve))) }));
    const shown = document.querySelector('.gp-file-view');
    expect(shown).not.toBeNull();
    await act(async () => {
      trigger();
    });
    expect(calls).toBe(2);
    expect(document.querySelector('.gr-screen')?.getAttribute('data-loading')).toBe('true');
    // The same element, not a new one: the user's scroll position in it survives.
    expect(document.querySelector('.gp-file-view') === shown).toBe(keepsPatch);
    expect(screen.queryByText('差分を読み込み中…') === null).toBe(keepsPatch);
    await act(async () => {
      answer!(PATCH);
    });
    expect(document.querySelector('.gr-screen')?.getAttribute('data-loading')).toBe('false');
    expect(screen.getByText('2 ファイル')).toBeTruthy();
  });

  it.each([
    { why: 'the repository opened', overrides: {}, focused: '未ステージ' },
    { why: 'opening failed', overrides: { openRepository: () => Promise.reject(new Error('フォルダが見つかりません')) }, focused: 'フォルダを選択' },
  ])('after $why the keyboard focus is on $focused, not lost to the page', async ({ overrides, focused }) => {
    await openWith(api(overrides));
    expect(document.activeElement).toBe(screen.getByRole('button', { name: focused }));
  });

  it('差分を読み直す stays usable while it reads, so that it keeps the keyboard focus', async () => {
    let answer: ((text: string) => void) | null = null;
    let calls = 0;
    await openWith(api({ diff: () => (++calls === 1 ? Promise.resolve(PATCH) : new Promise<string>((resolve) => (answer = resolve))) }));
    const reload = screen.getByRole('button', { name: '差分を読み直す' }) as HTMLButtonElement;
    reload.focus();
    await act(async () => {
      fireEvent.click(reload);
    });
    expect(document.querySelector('.gr-screen')?.getAttribute('data-loading')).toBe('true');
    expect(reload.disabled).toBe(false);
    expect(document.activeElement).toBe(reload);
    await act(async () => {
      answer!(PATCH);
    });
    expect(document.activeElement).toBe(reload);
  });

  it('window focus reads the patch again', async () => {
    let calls = 0;
    await openWith(api({ diff: async () => (++calls, PATCH) }));
    await act(async () => {
      window.dispatchEvent(new Event('focus'));
    });
    expect(calls).toBe(2);
  });
});
