// A worker double for unit tests: runs a worker loop in the same thread and
// delivers messages on later turns through structured cloning, as a real worker would.
import type { WorkerPort } from '../workerClient';
import { createWorkerLoop, type WorkerLoopConfig } from '../workerLoop';

type Listener = (event: Event) => void;

export class FakeWorker implements WorkerPort {
  readonly sent: unknown[] = [];
  terminated = false;
  private readonly listeners = new Map<string, Set<Listener>>();
  private readonly handle: (data: unknown) => void;

  constructor(handle: (data: unknown, reply: (message: unknown) => void) => void) {
    this.handle = (data) => handle(data, (message) => this.deliver(message));
  }

  static running<P, R>(config: WorkerLoopConfig<P, R>): FakeWorker {
    let worker!: FakeWorker;
    const loop = createWorkerLoop(config, (response, transfer) => worker.deliver(response, transfer));
    worker = new FakeWorker((data) => loop.handleMessage(data));
    return worker;
  }

  /** Moves the buffers in `transfer` as a real worker would: the sender's views of them are emptied. */
  postMessage(message: unknown, transfer: Transferable[] = []): void {
    if (this.terminated) return;
    const copy = structuredClone(message, { transfer });
    this.sent.push(copy);
    setTimeout(() => {
      if (!this.terminated) this.handle(copy);
    }, 0);
  }

  /** Sends a message to the page side as if the worker had posted it. */
  deliver(message: unknown, transfer: Transferable[] = []): void {
    const copy = structuredClone(message, { transfer });
    setTimeout(() => this.emit('message', { data: copy } as MessageEvent), 0);
  }

  emit(type: string, event: object): void {
    if (this.terminated) return;
    for (const listener of this.listeners.get(type) ?? []) listener(event as Event);
  }

  addEventListener(type: string, listener: Listener): void {
    if (!this.listeners.has(type)) this.listeners.set(type, new Set());
    this.listeners.get(type)!.add(listener);
  }

  removeEventListener(type: string, listener: Listener): void {
    this.listeners.get(type)?.delete(listener);
  }

  listenerCount(): number {
    let n = 0;
    for (const set of this.listeners.values()) n += set.size;
    return n;
  }

  terminate(): void {
    this.terminated = true;
  }
}
