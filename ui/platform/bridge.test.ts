import { afterEach, describe, expect, it } from 'vitest';
import { z } from 'zod';
import { BridgeAnswerError, BridgeCommandError, DesktopUnavailableError, invoke, isDesktop, listen } from './bridge';

type FakeWindow = { velmarisBridge?: unknown };
const g = globalThis as unknown as { window?: FakeWindow };

afterEach(() => {
  delete g.window;
});

describe('desktop bridge client', () => {
  it('reports the desktop as unavailable in a plain browser', async () => {
    g.window = {};
    expect(isDesktop()).toBe(false);
    await expect(invoke('app_get_info')).rejects.toBeInstanceOf(DesktopUnavailableError);
    expect(listen('native-engine://job-status', () => {})()).toBeUndefined();
  });

  it('turns a rejected string into a command error carrying the message as it stands', async () => {
    g.window = { velmarisBridge: { invoke: () => Promise.reject('比較ジョブが見つかりません'), listen: () => () => {} } };
    const failure = (await invoke('native_get_job_status', { jobId: 'x' }).catch((e: unknown) => e)) as BridgeCommandError;
    expect(failure).toBeInstanceOf(BridgeCommandError);
    expect(failure.message).toBe('比較ジョブが見つかりません');
  });

  it('validates answers against a schema', async () => {
    g.window = { velmarisBridge: { invoke: () => Promise.resolve({ jobId: 7 }), listen: () => () => {} } };
    await expect(invoke('native_start_comparison', {}, z.object({ jobId: z.string() }))).rejects.toBeInstanceOf(BridgeAnswerError);
  });
});
