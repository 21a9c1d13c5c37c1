// A scripted stand-in for the desktop shell's bridge, for unit tests of the
// large-text client: each command answers from a script, every call is
// recorded, and job-status events can be pushed by the test.
import type { DesktopBridge } from '../../platform/bridge';
import type { NativeJobStatus } from './nativeEngine';

export type FakeHandler = (args: Record<string, unknown>) => unknown;

export interface FakeCall {
  command: string;
  args: Record<string, unknown>;
}

export function fakeId(prefix: 'source' | 'job' | 'session', n: number): string {
  return `${prefix}-${n.toString(16).padStart(32, '0')}`;
}

export function jobStatus(jobId: string, patch: Partial<NativeJobStatus> = {}): NativeJobStatus {
  return { jobId, phase: 'running', progress: 0, stage: 'readingLeft', sessionId: null, error: null, ...patch };
}

export class FakeNativeBackend {
  readonly calls: FakeCall[] = [];
  private readonly listeners = new Set<(payload: unknown) => void>();

  constructor(readonly handlers: Record<string, FakeHandler> = {}) {}

  readonly bridge: DesktopBridge = {
    invoke: async (command, args = {}) => {
      this.calls.push({ command, args });
      const handler = this.handlers[command];
      // The real bridge rejects with the backend's string.
      if (!handler) throw `台本にないコマンドです: ${command}`;
      return handler(args);
    },
    listen: (event, handler) => {
      if (event !== 'native-engine://job-status') return () => {};
      this.listeners.add(handler);
      return () => this.listeners.delete(handler);
    },
  };

  emit(payload: unknown): void {
    for (const listener of [...this.listeners]) listener(payload);
  }

  listenerCount(): number {
    return this.listeners.size;
  }

  commands(): string[] {
    return this.calls.map((c) => c.command);
  }

  callsOf(command: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.command === command).map((c) => c.args);
  }
}

/** Answers a job's polls from a list; the last status repeats. */
export function statusScript(statuses: NativeJobStatus[]): FakeHandler {
  let next = 0;
  return () => statuses[Math.min(next++, statuses.length - 1)];
}

export function fakeSummary(sessionId: string, totalRows = 3): Record<string, unknown> {
  return {
    sessionId,
    stats: { added: 1, removed: 0, modified: 1, unchanged: totalRows - 2, total: totalRows },
    leftEol: 'lf',
    rightEol: 'crlf',
    leftNoNewlineAtEof: false,
    rightNoNewlineAtEof: true,
    splitRowCount: totalRows,
    unifiedRowCount: totalRows + 1,
    changeCount: 2,
    splitChangeBuckets: [1, 0, 1],
    unifiedChangeBuckets: [1, 0, 2],
    changeRunCount: 2,
  };
}
