import { describe, expect, it } from 'vitest';
import * as actions from './workspaceActions';
import { freshWorkspace, type RecoveryRecord, type WorkspaceRecord } from '../model/workspaceRecord';

const meta = (name: string) => ({ name, sizeBytes: 1, modifiedAt: null, picker: 'web' as const });
const recovery = (): RecoveryRecord => ({
  recentComparisonId: 'recent-1',
  left: { expected: meta('a.txt'), recovered: false },
  right: { expected: meta('b.txt'), recovered: false },
});
const ws = (patch: Partial<WorkspaceRecord> = {}): WorkspaceRecord => ({ ...freshWorkspace(), ...patch });

describe('workspace actions', () => {
  it('loading both sides of a recovery completes it and shows the results', () => {
    const first = actions.handleFileLoad(ws({ pendingRecovery: recovery() }), 'left', { content: 'a', filename: 'a.txt', sourceMetadata: meta('a.txt') });
    expect(first.workspace.pendingRecovery?.left.recovered).toBe(true);
    expect(first.completedRecovery).toBeNull();
    expect(first.workspace.inputStage).toBe('editing');
    const second = actions.handleFileLoad(first.workspace, 'right', { content: 'b', filename: 'b.txt', sourceMetadata: meta('b.txt') });
    expect(second.workspace.pendingRecovery).toBeNull();
    expect(second.completedRecovery?.recentComparisonId).toBe('recent-1');
    expect(second.workspace.inputStage).toBe('results');
    expect(second.workspace.inputUndo?.leftFile).toBe(first.workspace.leftFile);
  });

  it('a loaded patch with the other side empty opens the results at once', () => {
    const patch = '--- a\n+++ b\n@@ -1 +1 @@\n-a\n+b\n';
    expect(actions.handleFileLoad(ws(), 'left', { content: patch, filename: 'fix.diff' }).workspace.inputStage).toBe('results');
  });

  it('native loads and file loads have their own notices', () => {
    const native = { sourceId: 's', filename: 'big.log', size: 1, modifiedMs: null };
    expect(actions.handleFileLoad(ws(), 'left', { content: '', filename: 'big.log', nativeSource: native }).toast).toBe('big.log をKorvanエンジンに登録しました');
    expect(actions.handleFileLoad(ws(), 'left', { content: 'x', filename: 'a.txt' }).toast).toBe('a.txt を読み込みました');
  });

  it('typing over a loaded file marks it edited, drops its file data and the undo snapshot', () => {
    const loaded = actions.handleFileLoad(ws(), 'left', { content: 'x', filename: 'a.txt', sourceMetadata: meta('a.txt'), sourceFile: new Blob(['x']) }).workspace;
    const typed = actions.changeInputText({ ...loaded, inputStage: 'results' }, 'left', 'y');
    expect(typed.leftFile).toEqual({ content: 'y', filename: 'a.txt', edited: true });
    expect(typed.inputUndo).toBeNull();
    expect(typed.inputStage).toBe('editing');
    expect(actions.changeInputText(ws(), 'right', 'z').rightFile).toEqual({ content: 'z', filename: '変更後.txt' });
  });

  it('a file pair is refused once the tab moved on while it was read', () => {
    const start = ws();
    const readFrom = { left: start.leftFile, right: start.rightFile };
    const pair = [{ content: '1', filename: '1.txt' }, { content: '2', filename: '2.txt' }] as const;
    expect(actions.loadFilePair(start, readFrom, pair)?.rightFile.filename).toBe('2.txt');
    expect(actions.loadFilePair(actions.changeInputText(start, 'left', 'typed'), readFrom, pair)).toBeNull();
  });

  it('swap exchanges inputs, PDF sources and recovery sides; undo brings them back', () => {
    const pdf = new Blob(['%PDF']);
    const start = ws({ leftFile: { content: 'l', filename: 'l.pdf' }, pdfSources: { left: pdf, right: null }, pendingRecovery: recovery() });
    const swapped = actions.swapFiles(start);
    expect(swapped.rightFile.filename).toBe('l.pdf');
    expect(swapped.pdfSources).toEqual({ left: null, right: pdf });
    expect(swapped.pendingRecovery?.left.expected.name).toBe('b.txt');
    const undone = actions.undoInput(swapped);
    expect(undone.leftFile).toBe(start.leftFile);
    expect(undone.inputUndo).toBeNull();
  });

  it('an encoding change is dropped when the side was replaced meanwhile', () => {
    const start = ws({ leftFile: { content: 'a', filename: 'a.txt' } });
    const decodedFrom = start.leftFile;
    expect(actions.applyEncoding(start, 'left', decodedFrom, 'b', { encoding: 'euc-jp', source: 'manual' })?.leftFile.content).toBe('b');
    const replaced = actions.changeInputText(start, 'left', 'typed');
    expect(actions.applyEncoding(replaced, 'left', decodedFrom, 'b', { encoding: 'euc-jp', source: 'manual' })).toBeNull();
  });

  it.each([
    [undefined, null],
    [Number.NaN, null],
    [-1, null],
    [8_640_000_000_000_001, null],
    [0, '1970-01-01T00:00:00.000Z'],
  ])('modification time %s gives %s', (ms, iso) => {
    expect(actions.modifiedAtFromMs(ms)).toBe(iso);
  });
});

describe('line breaks of a text typed over', () => {
  it.each([
    ['all CR LF: kept', 'a\r\nb\r\n', 'a\nb\nc\n', 'a\r\nb\r\nc\r\n'],
    ['all lone CR: kept', 'a\rb\r', 'a\nbc\n', 'a\rbc\r'],
    ['LF: as typed', 'a\nb\n', 'a\nb\nc', 'a\nb\nc'],
    ['mixed: as typed, nothing to follow', 'a\r\nb\nc', 'a\nb\nc!', 'a\nb\nc!'],
    ['no break before: as typed', 'abc', 'ab\nc', 'ab\nc'],
    ['CR LF before, one line left: nothing to convert', 'a\r\nb', 'ab', 'ab'],
  ])('%s', (_why, previous, typed, stored) => {
    expect(actions.withLineBreaksOf(previous, typed)).toBe(stored);
    // What the text area shows of the stored text is what was typed.
    expect(actions.textAreaValue(stored)).toBe(typed);
  });
});
