import { describe, expect, it } from 'vitest';
import type { TabResource } from '../model/resourceTracker';
import { freshWorkspace, type RecoveryRecord, type Side, type SidePair, type WorkspaceRecord } from '../model/workspaceRecord';
import type { Notice } from '../toast/notifier';
import { IntakeFlow, RECOVERY_KEPT_MESSAGE, type IntakePort, type SlotOperation, type SlotRuntime } from './intakeFlow';
import { NativePickFlow, NATIVE_OPEN_FAILED, NATIVE_REGISTERING_STATUS, type NativeSourceMeta } from './nativePickFlow';
import { NOT_TEXT_MESSAGE, ReadCancelledError } from './readFiles';

const TAB = 'tab-1';

/** Who owns each slot and what its status line says; a new operation aborts the one it replaces. */
class FakeSlots implements SlotRuntime {
  owner: SidePair<SlotOperation | null> = { left: null, right: null };
  busy: SidePair<string | null> = { left: null, right: null };
  busyHistory: string[] = [];
  beginSlot(side: Side, withController: boolean): SlotOperation {
    this.owner[side]?.controller?.abort(new ReadCancelledError('superseded'));
    const op = { controller: withController ? new AbortController() : null };
    this.owner[side] = op;
    return op;
  }
  ownsSlot(side: Side, op: SlotOperation) {
    return this.owner[side] === op;
  }
  setBusyFor(side: Side, op: SlotOperation, text: string | null) {
    if (!this.ownsSlot(side, op)) return;
    this.busy[side] = text;
    if (text) this.busyHistory.push(text);
  }
  endSlot(side: Side, op: SlotOperation) {
    if (!this.ownsSlot(side, op)) return false;
    this.owner[side] = null;
    this.busy[side] = null;
    return true;
  }
}

function fakePort(initial: WorkspaceRecord = freshWorkspace(), over: Partial<IntakePort> = {}) {
  const state = { workspace: initial, trackerGone: false };
  const slots = new FakeSlots();
  const notices: Notice[] = [];
  const adopted: TabResource[] = [];
  const discarded: TabResource[] = [];
  const released: string[] = [];
  const revoked: string[] = [];
  const port: IntakePort = {
    workspaceOf: (tabId) => (tabId === TAB ? state.workspace : undefined),
    updateWorkspace: (tabId, update) => {
      if (tabId !== TAB) return false;
      const next = update(state.workspace);
      if (next === null || next === state.workspace) return false;
      state.workspace = next;
      return true;
    },
    runtimeOf: () => slots,
    notifier: { show: (notice) => void notices.push(notice), dismissAll: () => {} },
    tracker: {
      adopt: (resource) => {
        if (state.trackerGone) return false;
        adopted.push(resource);
        return true;
      },
      discard: (resource) => void discarded.push(resource),
      get disposed() {
        return state.trackerGone;
      },
    },
    releaseNativeSource: async (id) => void released.push(id),
    revokeObjectURL: (url) => void revoked.push(url),
    createObjectURL: () => 'blob:http://127.0.0.1/clip',
    confirm: () => true,
    ...over,
  };
  return { port, state, slots, notices, adopted, discarded, released, revoked, titles: () => notices.map((n) => n.title) };
}

const file = (name: string, bytes: BlobPart) => new File([bytes], name, { lastModified: 1_700_000_000_000 });

const recovering = (): WorkspaceRecord => {
  const expected = { name: 'old.txt', sizeBytes: 3, modifiedAt: null, picker: 'web' as const };
  const pendingRecovery: RecoveryRecord = { recentComparisonId: 'recent-1', left: { expected, recovered: false }, right: { expected, recovered: false } };
  return { ...freshWorkspace(), pendingRecovery };
};

describe('file intake flow', () => {
  it('fills both sides from two files dropped on one slot, in the order given, and ends the slot', async () => {
    const t = fakePort();
    await new IntakeFlow(t.port).intakeFiles(TAB, 'right', [file('a.txt', 'one\n'), file('b.txt', 'two\n')]);
    expect([t.state.workspace.leftFile.content, t.state.workspace.rightFile.content]).toEqual(['one\n', 'two\n']);
    expect(t.titles()).toEqual(['a.txt を読み込みました', 'b.txt を読み込みました']);
    expect(t.state.workspace.inputLoading).toEqual({ left: false, right: false });
    expect(t.slots.busy.right).toBeNull();
    expect(t.slots.busyHistory).toContain('b.txt を読み込み中…');
  });

  it('tells a file that is not text by name and leaves the side as it was', async () => {
    const t = fakePort({ ...freshWorkspace(), leftFile: { content: 'kept\n', filename: 'kept.txt' } });
    await new IntakeFlow(t.port).intakeFiles(TAB, 'left', [file('bin.txt', 'a\u0000b')]);
    expect(t.notices).toEqual([{ kind: 'error', title: 'bin.txt を読み込めませんでした', description: NOT_TEXT_MESSAGE }]);
    expect(t.state.workspace.leftFile).toEqual({ content: 'kept\n', filename: 'kept.txt' });
    expect(t.state.workspace.inputLoading.left).toBe(false);
  });

  it.each([
    ['refused', async () => false, { kind: 'info', title: RECOVERY_KEPT_MESSAGE }],
    [
      'that fails',
      async () => {
        throw new Error('比較履歴を読めません');
      },
      { kind: 'error', title: 'new.txt を読み込めませんでした', description: '比較履歴を読めません' },
    ],
  ])('keeps a recovery waiting when its check is %s, reading nothing', async (_reason, recoveryCheck, notice) => {
    const t = fakePort(recovering(), { recoveryCheck });
    const before = t.state.workspace;
    await new IntakeFlow(t.port).intakeFiles(TAB, 'left', [file('new.txt', 'x\n')]);
    expect(t.notices).toEqual([notice]);
    expect(t.state.workspace).toBe(before);
    expect(t.adopted).toEqual([]);
  });

  it('drops a read that another operation of the slot superseded, without a word', async () => {
    const t = fakePort();
    const flow = new IntakeFlow(t.port);
    const reading = flow.intakeFiles(TAB, 'left', [file('slow.txt', 'late\n')]);
    t.slots.beginSlot('left', true);
    await reading;
    expect(t.state.workspace.leftFile.content).toBe('');
    expect(t.notices).toEqual([]);
  });

  it('releases an object URL itself once the page has let go of its resources', async () => {
    const t = fakePort();
    t.state.trackerGone = true;
    await new IntakeFlow(t.port).intakeFiles(TAB, 'left', [file('clip.mp4', 'video')]);
    expect(t.revoked).toEqual(['blob:http://127.0.0.1/clip']);
    expect(t.state.workspace.leftFile.content).toBe('');
    expect(t.notices).toEqual([]);
  });
});

describe('native pick flow', () => {
  const meta: NativeSourceMeta = { sourceId: 'source-1', filename: 'big.log', size: 9_000_000, modifiedMs: 1_700_000_000_000 };

  function pickFlow(t: ReturnType<typeof fakePort>, pick: (side: Side) => Promise<NativeSourceMeta | null>) {
    let loaded = 0;
    const flow = new NativePickFlow({ ...t.port, pickNativeSource: pick, sourceLoaded: () => void loaded++ }, new IntakeFlow(t.port));
    return { flow, loaded: () => loaded };
  }

  it('puts the picked source into the side, under the tracker, and lets go of the stored session', async () => {
    const t = fakePort();
    const { flow, loaded } = pickFlow(t, async () => meta);
    await flow.pickNative(TAB, 'right');
    expect(t.state.workspace.rightFile.nativeSource).toEqual(meta);
    expect(t.adopted).toEqual([{ kind: 'native', sourceId: 'source-1' }]);
    expect(loaded()).toBe(1);
    expect(t.slots.busyHistory).toEqual([NATIVE_REGISTERING_STATUS]);
    expect(t.slots.busy.right).toBeNull();
  });

  it.each<[string, (t: ReturnType<typeof fakePort>) => (side: Side) => Promise<NativeSourceMeta | null>, Partial<IntakePort>, Notice[], string[]]>([
    ['the dialog is cancelled', () => async () => null, {}, [], []],
    [
      'another read took the slot while the dialog was open',
      (t) => async (side) => {
        t.slots.beginSlot(side, true);
        return meta;
      },
      {},
      [],
      ['source-1'],
    ],
    ['the recovery check refuses the file', () => async () => meta, { recoveryCheck: async () => false }, [{ kind: 'info', title: RECOVERY_KEPT_MESSAGE }], ['source-1']],
    [
      'the dialog fails',
      () => async () => {
        throw new Error('ファイルを開けません');
      },
      {},
      [{ kind: 'error', title: NATIVE_OPEN_FAILED, description: 'ファイルを開けません' }],
      [],
    ],
  ])('leaves the side as it was when %s, releasing what was registered', async (_reason, pick, over, notices, released) => {
    const t = fakePort(over.recoveryCheck ? recovering() : freshWorkspace(), over);
    const before = t.state.workspace;
    const { flow, loaded } = pickFlow(t, pick(t));
    await flow.pickNative(TAB, 'left');
    await Promise.resolve();
    expect(t.state.workspace.leftFile).toBe(before.leftFile);
    expect(t.notices).toEqual(notices);
    expect(t.released).toEqual(released);
    expect(t.adopted).toEqual([]);
    expect(loaded()).toBe(0);
  });
});
