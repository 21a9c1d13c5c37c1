import { afterEach, describe, expect, it, vi } from 'vitest';
import { createNativeEngine } from './nativeEngine';
import { FakeNativeBackend, fakeId, type FakeHandler } from './fakeNativeBackend';
import { pickIntoSlot, pickNativeSource, type NativePickSlot } from './nativePicking';

const SOURCE = { sourceId: fakeId('source', 5), filename: 'big.log', size: 1_073_741_824, modifiedMs: 1_767_000_000_000 };

afterEach(() => vi.unstubAllGlobals());

function desktop(pick: FakeHandler) {
  const backend = new FakeNativeBackend({ native_pick_source: pick, native_release_source: () => null });
  vi.stubGlobal('window', { velmarisBridge: backend.bridge });
  return { backend, engine: createNativeEngine() };
}

function slot(accept: NativePickSlot['accept'], current = true) {
  const busy: Array<string | null> = [];
  const notices: Array<[string, string]> = [];
  const taken: unknown[] = [];
  const value: NativePickSlot = {
    setBusyText: (text) => busy.push(text),
    isCurrent: () => current,
    accept: (source) => (taken.push(source), accept(source)),
    notifyFailure: (title, message) => notices.push([title, message]),
  };
  return { value, busy, notices, taken };
}

describe('picking a large-text file into a slot', () => {
  interface Case {
    label: string;
    pick: FakeHandler;
    accept: NativePickSlot['accept'];
    current?: boolean;
    outcome: string;
    released: boolean;
    notices?: Array<[string, unknown]>;
  }
  const failedTitle = '大容量テキストを開けませんでした';
  const cases: Case[] = [
    { label: 'accepted', pick: () => SOURCE, accept: () => true, outcome: 'accepted', released: false },
    { label: 'cancelled dialog', pick: () => null, accept: () => true, outcome: 'cancelled', released: false },
    { label: 'refused by the slot', pick: () => SOURCE, accept: () => false, outcome: 'refused', released: true },
    { label: 'superseded while the dialog was open', pick: () => SOURCE, accept: () => true, current: false, outcome: 'refused', released: true },
    {
      label: 'the slot throws while taking it',
      pick: () => SOURCE,
      accept: () => {
        throw new Error('読み込みを受け付けられません');
      },
      outcome: 'failed',
      released: true,
      notices: [[failedTitle, '読み込みを受け付けられません']],
    },
    {
      label: 'the backend refuses the file',
      pick: () => {
        throw 'ネイティブテキスト比較の1ファイル上限（2 GiB）を超えています';
      },
      accept: () => true,
      outcome: 'failed',
      released: false,
      notices: [[failedTitle, 'ネイティブテキスト比較の1ファイル上限（2 GiB）を超えています']],
    },
    {
      label: 'a malformed answer',
      pick: () => ({ sourceId: 'x', filename: 'a' }),
      accept: () => true,
      outcome: 'failed',
      released: false,
      notices: [[failedTitle, expect.stringContaining('バックエンドの応答が不正です')]],
    },
  ];

  it.each(cases)('$label', async ({ pick, accept, current = true, outcome, released, notices = [] }) => {
    const { backend, engine } = desktop(pick);
    const s = slot(accept, current);
    expect(await pickIntoSlot('right', s.value, engine)).toBe(outcome);
    expect(backend.callsOf('native_pick_source')).toEqual([{ side: 'right' }]);
    expect(backend.callsOf('native_release_source')).toEqual(released ? [{ sourceId: SOURCE.sourceId }] : []);
    expect(s.busy).toEqual(['Korvanでファイルを登録中…', null]);
    expect(s.notices).toEqual(notices);
    if (!current) expect(s.taken).toEqual([]);
  });

  it('outside the desktop picking yields nothing and no notice', async () => {
    const s = slot(() => true);
    expect(await pickNativeSource('left')).toBeNull();
    expect(await pickIntoSlot('left', s.value)).toBe('cancelled');
    expect(s.notices).toEqual([]);
  });
});
