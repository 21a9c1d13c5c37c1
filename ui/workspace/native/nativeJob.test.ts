import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createNativeEngine, type NativeEngine } from './nativeEngine';
import { FakeNativeBackend, fakeId, fakeSummary, jobStatus, statusScript, type FakeHandler } from './fakeNativeBackend';
import { startNativeRun, type NativeRunState } from './nativeJob';

const LEFT = fakeId('source', 1);
const RIGHT = fakeId('source', 2);
const JOB = fakeId('job', 1);
const SESSION = fakeId('session', 1);
const request = { leftSourceId: LEFT, rightSourceId: RIGHT, ignoreWhitespace: true };

const cleanupHandlers: Record<string, FakeHandler> = {
  native_release_job: () => null,
  native_abandon_job: () => null,
  native_release_session: () => null,
  native_cancel_job: () => null,
};

let backend: FakeNativeBackend;
let engine: NativeEngine;

function useBackend(handlers: Record<string, FakeHandler>) {
  backend = new FakeNativeBackend({ ...cleanupHandlers, ...handlers });
  vi.stubGlobal('window', { velmarisBridge: backend.bridge });
  engine = createNativeEngine();
}

function run() {
  const states: NativeRunState[] = [];
  const failures: string[] = [];
  const handle = startNativeRun(engine, request, { onState: (s) => states.push(s), onFailure: (m) => failures.push(m) });
  return { handle, states, failures, last: () => states[states.length - 1] };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('a run that ends by itself', () => {
  it('completes: progress, then the summary, then the job is released and the session kept until disposal', async () => {
    useBackend({
      native_start_comparison: () => ({ jobId: JOB }),
      native_get_job_status: statusScript([
        jobStatus(JOB, { phase: 'queued', stage: 'queued' }),
        jobStatus(JOB, { progress: 40, stage: 'readingRight' }),
        jobStatus(JOB, { phase: 'completed', progress: 100, stage: 'completed', sessionId: SESSION }),
      ]),
      native_get_comparison_summary: () => fakeSummary(SESSION),
    });
    const r = run();
    await vi.advanceTimersByTimeAsync(500);
    await r.handle.settled;
    expect(backend.callsOf('native_start_comparison')).toEqual([request]);
    expect(r.states.map((s) => s.phase)).toEqual(['queued', 'queued', 'running', 'completed', 'completed']);
    expect(r.states[2]).toMatchObject({ progress: 40, stage: 'readingRight', jobId: JOB });
    expect(r.last()).toMatchObject({ phase: 'completed', sessionId: SESSION, summary: { changeCount: 2 } });
    expect(backend.callsOf('native_release_job')).toEqual([{ jobId: JOB }]);
    expect(backend.commands()).not.toContain('native_abandon_job');
    expect(backend.commands()).not.toContain('native_release_session');
    expect(backend.listenerCount()).toBe(0);
    r.handle.dispose();
    await vi.advanceTimersByTimeAsync(0);
    expect(backend.callsOf('native_release_session')).toEqual([{ sessionId: SESSION }]);
  });

  it('polls every 75 ms while active', async () => {
    useBackend({
      native_start_comparison: () => ({ jobId: JOB }),
      native_get_job_status: () => jobStatus(JOB, { progress: 10 }),
    });
    const r = run();
    await vi.advanceTimersByTimeAsync(0);
    const first = backend.callsOf('native_get_job_status').length;
    await vi.advanceTimersByTimeAsync(74);
    expect(backend.callsOf('native_get_job_status').length).toBe(first);
    await vi.advanceTimersByTimeAsync(1);
    expect(backend.callsOf('native_get_job_status').length).toBe(first + 1);
    r.handle.dispose();
    await r.handle.settled;
  });

  it.each([
    ['failed with the backend message', jobStatus(JOB, { phase: 'failed', progress: 12, error: 'a.txt は選択後に変更されました。選び直してください' }), { phase: 'failed', message: 'a.txt は選択後に変更されました。選び直してください', retryable: true }],
    ['failed without a message', jobStatus(JOB, { phase: 'failed', error: '   ' }), { phase: 'failed', message: 'ネイティブ比較に失敗しました' }],
    ['cancelled by the backend', jobStatus(JOB, { phase: 'cancelled', progress: 37, stage: 'cancelled' }), { phase: 'cancelled', progress: 37 }],
    ['completed without a session id', jobStatus(JOB, { phase: 'completed', progress: 100, stage: 'completed' }), { phase: 'failed', message: '完了した比較の結果IDがありません' }],
  ])('%s: the state is shown and the job abandoned', async (_label, terminal, expected) => {
    useBackend({ native_start_comparison: () => ({ jobId: JOB }), native_get_job_status: () => terminal });
    const r = run();
    await r.handle.settled;
    expect(r.last()).toMatchObject(expected);
    expect(backend.callsOf('native_abandon_job')).toEqual([{ jobId: JOB }]);
    expect(backend.commands()).not.toContain('native_release_job');
    expect(r.failures).toEqual(expected.phase === 'failed' ? [(expected as { message: string }).message] : []);
  });

  it.each([
    ['a refused start', { native_start_comparison: () => { throw '同時に実行できるネイティブ比較は2件までです'; } }, '同時に実行できるネイティブ比較は2件までです', false],
    ['a lost job', { native_start_comparison: () => ({ jobId: JOB }), native_get_job_status: () => { throw '比較ジョブが見つかりません'; } }, '比較ジョブが見つかりません', true],
    ['a malformed status', { native_start_comparison: () => ({ jobId: JOB }), native_get_job_status: () => ({ jobId: JOB, phase: 'done' }) }, 'バックエンドの応答が不正です（native_get_job_status）', true],
    [
      'a summary of another session',
      {
        native_start_comparison: () => ({ jobId: JOB }),
        native_get_job_status: () => jobStatus(JOB, { phase: 'completed', progress: 100, sessionId: SESSION }),
        native_get_comparison_summary: () => fakeSummary(fakeId('session', 9)),
      },
      'バックエンドの応答が別の比較セッションのものです',
      true,
    ],
    [
      'an expired session at the summary',
      {
        native_start_comparison: () => ({ jobId: JOB }),
        native_get_job_status: () => jobStatus(JOB, { phase: 'completed', progress: 100, sessionId: SESSION }),
        native_get_comparison_summary: () => { throw '比較セッションは期限切れです。もう一度比較してください'; },
      },
      '比較セッションは期限切れです。もう一度比較してください',
      true,
    ],
  ])('%s fails the run with the message and cleans up what exists', async (_label, handlers, message, hadJob) => {
    useBackend(handlers);
    const r = run();
    await r.handle.settled;
    expect(r.last().phase).toBe('failed');
    expect((r.last() as { message: string }).message.startsWith(message)).toBe(true);
    expect(r.failures).toHaveLength(1);
    expect(backend.callsOf('native_abandon_job')).toEqual(hadJob ? [{ jobId: JOB }] : []);
  });

  it('cuts a huge error message to 16,384 characters, trimmed first', async () => {
    useBackend({
      native_start_comparison: () => ({ jobId: JOB }),
      native_get_job_status: () => jobStatus(JOB, { phase: 'failed', error: `  ${'エ'.repeat(20_000)}` }),
    });
    const r = run();
    await r.handle.settled;
    expect((r.last() as { message: string }).message).toBe('エ'.repeat(16_384));
  });
});

describe('job ids', () => {
  it('refuses a job id the backend already handed out and leaves that job alone', async () => {
    useBackend({
      native_start_comparison: () => ({ jobId: JOB }),
      native_get_job_status: () => jobStatus(JOB, { phase: 'completed', progress: 100, sessionId: SESSION }),
      native_get_comparison_summary: () => fakeSummary(SESSION),
    });
    const first = run();
    await first.handle.settled;
    const second = run();
    await second.handle.settled;
    expect(second.last()).toEqual({ phase: 'failed', message: `バックエンドが使用済みの比較ジョブIDを再利用しました: ${JOB}`, retryable: true });
    expect(backend.callsOf('native_release_job')).toEqual([{ jobId: JOB }]);
    expect(backend.commands()).not.toContain('native_abandon_job');
    expect(first.last().phase).toBe('completed');
  });

  it('a fresh engine object starts with no seen ids', async () => {
    useBackend({
      native_start_comparison: () => ({ jobId: JOB }),
      native_get_job_status: () => jobStatus(JOB, { phase: 'cancelled', stage: 'cancelled' }),
    });
    await run().handle.settled;
    engine = createNativeEngine();
    const again = run();
    await again.handle.settled;
    expect(again.last().phase).toBe('cancelled');
  });
});

describe('runs that are stopped from outside', () => {
  function neverEnding() {
    let n = 0;
    useBackend({
      native_start_comparison: () => ({ jobId: fakeId('job', ++n) }),
      native_get_job_status: (args) => jobStatus(args.jobId as string, { progress: 20, stage: 'comparing' }),
    });
  }

  it('a superseded run is abandoned before the next one may start', async () => {
    neverEnding();
    let finishAbandon!: () => void;
    backend.handlers.native_abandon_job = (args) =>
      args.jobId === fakeId('job', 1) ? new Promise((resolve) => (finishAbandon = () => resolve(null))) : null;
    const first = run();
    await vi.advanceTimersByTimeAsync(200);
    first.handle.dispose();
    const second = run();
    await vi.advanceTimersByTimeAsync(200);
    expect(backend.callsOf('native_start_comparison')).toHaveLength(1);
    expect(backend.callsOf('native_abandon_job')).toEqual([{ jobId: fakeId('job', 1) }]);
    finishAbandon();
    await first.handle.settled;
    await vi.advanceTimersByTimeAsync(0);
    expect(backend.callsOf('native_start_comparison')).toHaveLength(2);
    expect(second.last()).toMatchObject({ phase: 'running', jobId: fakeId('job', 2) });
    const pollsAfterDispose = first.states.length;
    await vi.advanceTimersByTimeAsync(300);
    expect(first.states).toHaveLength(pollsAfterDispose);
    second.handle.dispose();
    await second.handle.settled;
  });

  it('disposed while waiting for the start slot: never starts', async () => {
    neverEnding();
    const first = run();
    const second = run();
    await vi.advanceTimersByTimeAsync(0);
    second.handle.dispose();
    first.handle.dispose();
    await Promise.all([first.handle.settled, second.handle.settled]);
    expect(backend.callsOf('native_start_comparison')).toHaveLength(1);
  });

  it('unmounted while the start is answered: the new job is abandoned', async () => {
    let answer!: () => void;
    useBackend({ native_start_comparison: () => new Promise((resolve) => (answer = () => resolve({ jobId: JOB }))) });
    const r = run();
    await vi.advanceTimersByTimeAsync(0);
    r.handle.dispose();
    answer();
    await r.handle.settled;
    expect(backend.commands()).toEqual(['native_start_comparison', 'native_abandon_job']);
  });

  it('unmounted while the summary loads: the job is abandoned and the session released, nothing more is shown', async () => {
    let answer!: () => void;
    useBackend({
      native_start_comparison: () => ({ jobId: JOB }),
      native_get_job_status: () => jobStatus(JOB, { phase: 'completed', progress: 100, sessionId: SESSION }),
      native_get_comparison_summary: () => new Promise((resolve) => (answer = () => resolve(fakeSummary(SESSION)))),
    });
    const r = run();
    await vi.advanceTimersByTimeAsync(0);
    expect(r.last()).toMatchObject({ phase: 'completed', summary: null });
    r.handle.dispose();
    answer();
    await r.handle.settled;
    expect(r.last()).toMatchObject({ summary: null });
    expect(backend.callsOf('native_abandon_job')).toEqual([{ jobId: JOB }]);
    expect(backend.callsOf('native_release_session')).toEqual([{ sessionId: SESSION }]);
    expect(backend.commands()).not.toContain('native_release_job');
  });
});

describe('cancel', () => {
  it('marks the request, asks the backend once and shows the cancelled state', async () => {
    let cancelled = false;
    useBackend({
      native_start_comparison: () => ({ jobId: JOB }),
      native_cancel_job: () => ((cancelled = true), null),
      native_get_job_status: () =>
        cancelled ? jobStatus(JOB, { phase: 'cancelled', progress: 55, stage: 'cancelled' }) : jobStatus(JOB, { progress: 55, stage: 'comparing' }),
    });
    const r = run();
    await vi.advanceTimersByTimeAsync(100);
    r.handle.cancel();
    r.handle.cancel();
    expect(r.last()).toMatchObject({ phase: 'running', cancelRequested: true });
    await vi.advanceTimersByTimeAsync(200);
    await r.handle.settled;
    expect(backend.callsOf('native_cancel_job')).toEqual([{ jobId: JOB }]);
    expect(r.last()).toEqual({ phase: 'cancelled', progress: 55 });
  });

  it('pressed before the job id is known, it is sent as soon as the job starts', async () => {
    let answer!: () => void;
    useBackend({
      native_start_comparison: () => new Promise((resolve) => (answer = () => resolve({ jobId: JOB }))),
      native_get_job_status: () => jobStatus(JOB, { phase: 'cancelled', stage: 'cancelled' }),
    });
    const r = run();
    await vi.advanceTimersByTimeAsync(0);
    r.handle.cancel();
    answer();
    await r.handle.settled;
    expect(backend.callsOf('native_cancel_job')).toEqual([{ jobId: JOB }]);
  });

  it('a failed cancel request fails the run, retryable, and abandons the job', async () => {
    useBackend({
      native_start_comparison: () => ({ jobId: JOB }),
      native_get_job_status: () => jobStatus(JOB, { progress: 5 }),
      native_cancel_job: () => {
        throw '比較ジョブが見つかりません';
      },
    });
    const r = run();
    await vi.advanceTimersByTimeAsync(0);
    r.handle.cancel();
    await vi.advanceTimersByTimeAsync(100);
    await r.handle.settled;
    expect(r.last()).toEqual({ phase: 'failed', message: '比較ジョブが見つかりません', retryable: true });
    expect(backend.callsOf('native_abandon_job')).toEqual([{ jobId: JOB }]);
  });
});

describe('job-status events', () => {
  it('show progress between polls, ignore other jobs and malformed payloads, and wake the poll on completion', async () => {
    let phase: 'running' | 'completed' = 'running';
    useBackend({
      native_start_comparison: () => ({ jobId: JOB }),
      native_get_job_status: () =>
        phase === 'running' ? jobStatus(JOB, { progress: 10 }) : jobStatus(JOB, { phase: 'completed', progress: 100, stage: 'completed', sessionId: SESSION }),
      native_get_comparison_summary: () => fakeSummary(SESSION),
    });
    const r = run();
    await vi.advanceTimersByTimeAsync(0);
    backend.emit(jobStatus(JOB, { progress: 70, stage: 'indexing' }));
    backend.emit(jobStatus(fakeId('job', 7), { progress: 99, stage: 'finalizing' }));
    backend.emit({ jobId: JOB, phase: 'running' });
    expect(r.last()).toMatchObject({ phase: 'running', progress: 70, stage: 'indexing' });
    const polls = backend.callsOf('native_get_job_status').length;
    await vi.advanceTimersByTimeAsync(10);
    // An older poll answer never moves the bar back.
    expect(r.last()).toMatchObject({ progress: 70 });
    phase = 'completed';
    backend.emit(jobStatus(JOB, { phase: 'completed', progress: 100, stage: 'completed', sessionId: SESSION }));
    await vi.advanceTimersByTimeAsync(1);
    expect(backend.callsOf('native_get_job_status').length).toBe(polls + 2);
    await r.handle.settled;
    expect(r.last()).toMatchObject({ phase: 'completed', summary: { sessionId: SESSION } });
  });
});
