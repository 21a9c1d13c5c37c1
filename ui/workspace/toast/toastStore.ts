// Toast notices as a store outside React: components subscribe and draw what it holds.

export type ToastKind = 'success' | 'warning' | 'error' | 'loading';

export interface ToastAction {
  label: string;
  onClick: () => void;
}

export interface ToastInput {
  /** Showing again with the same id replaces that notice in place. */
  id?: string;
  kind: ToastKind;
  title: string;
  description?: string;
  action?: ToastAction;
  /** Time shown before it goes away by itself; Infinity keeps it. Default 5 s, loading notices stay. */
  durationMs?: number;
}

export type ToastUpdate = Partial<Omit<ToastInput, 'id'>>;

export interface Toast {
  id: string;
  kind: ToastKind;
  title: string;
  description?: string;
  action?: ToastAction;
  durationMs: number;
}

export interface ToastStore {
  show(input: ToastInput): string;
  /** Changes a shown notice; false when it is no longer shown. Its timer starts again. */
  update(id: string, update: ToastUpdate): boolean;
  dismiss(id: string): void;
  dismissAll(): void;
  /** Stops the timers while the user reads (pointer over the notices, focus in them). */
  pause(): void;
  resume(): void;
  getToasts(): readonly Toast[];
  subscribe(listener: () => void): () => void;
}

export const DEFAULT_TOAST_DURATION_MS = 5_000;
/** Notices kept at once; a new one beyond this pushes out the oldest. */
export const MAX_TOASTS = 5;

interface Timer {
  handle: ReturnType<typeof setTimeout> | null;
  remaining: number;
  startedAt: number;
}

function defaultDuration(kind: ToastKind): number {
  return kind === 'loading' ? Infinity : DEFAULT_TOAST_DURATION_MS;
}

function validDuration(value: number | undefined): number | undefined {
  if (value === undefined) return undefined;
  return Number.isNaN(value) || value < 0 ? undefined : value;
}

export function createToastStore(): ToastStore {
  let toasts: readonly Toast[] = [];
  const timers = new Map<string, Timer>();
  const listeners = new Set<() => void>();
  let paused = false;
  let counter = 0;

  const emit = () => {
    for (const listener of [...listeners]) listener();
  };

  const stopTimer = (id: string) => {
    const timer = timers.get(id);
    if (timer?.handle != null) clearTimeout(timer.handle);
    timers.delete(id);
  };

  const runTimer = (id: string, timer: Timer) => {
    if (!Number.isFinite(timer.remaining) || paused) return;
    timer.startedAt = Date.now();
    timer.handle = setTimeout(() => {
      timers.delete(id);
      remove(id);
    }, timer.remaining);
  };

  const startTimer = (id: string, durationMs: number) => {
    stopTimer(id);
    const timer: Timer = { handle: null, remaining: durationMs, startedAt: 0 };
    timers.set(id, timer);
    runTimer(id, timer);
  };

  const remove = (id: string) => {
    if (!toasts.some((t) => t.id === id)) return;
    stopTimer(id);
    toasts = toasts.filter((t) => t.id !== id);
    emit();
  };

  return {
    show(input) {
      const id = input.id ?? `toast-${++counter}`;
      const toast: Toast = {
        id,
        kind: input.kind,
        title: input.title,
        description: input.description,
        action: input.action,
        durationMs: validDuration(input.durationMs) ?? defaultDuration(input.kind),
      };
      const index = toasts.findIndex((t) => t.id === id);
      if (index >= 0) {
        toasts = toasts.map((t, i) => (i === index ? toast : t));
      } else {
        const kept = toasts.length >= MAX_TOASTS ? toasts.slice(toasts.length - MAX_TOASTS + 1) : toasts;
        for (const dropped of toasts.slice(0, toasts.length - kept.length)) stopTimer(dropped.id);
        toasts = [...kept, toast];
      }
      startTimer(id, toast.durationMs);
      emit();
      return id;
    },
    update(id, update) {
      const index = toasts.findIndex((t) => t.id === id);
      if (index < 0) return false;
      const old = toasts[index];
      const kind = update.kind ?? old.kind;
      const explicit = validDuration(update.durationMs);
      const durationMs = explicit ?? (update.kind !== undefined && update.kind !== old.kind ? defaultDuration(kind) : old.durationMs);
      const next: Toast = {
        id,
        kind,
        title: update.title ?? old.title,
        description: 'description' in update ? update.description : old.description,
        action: 'action' in update ? update.action : old.action,
        durationMs,
      };
      toasts = toasts.map((t, i) => (i === index ? next : t));
      startTimer(id, durationMs);
      emit();
      return true;
    },
    dismiss: remove,
    dismissAll() {
      if (toasts.length === 0) return;
      for (const t of toasts) stopTimer(t.id);
      toasts = [];
      emit();
    },
    pause() {
      if (paused) return;
      paused = true;
      const now = Date.now();
      for (const timer of timers.values()) {
        if (timer.handle === null) continue;
        clearTimeout(timer.handle);
        timer.handle = null;
        timer.remaining = Math.max(0, timer.remaining - (now - timer.startedAt));
      }
    },
    resume() {
      if (!paused) return;
      paused = false;
      for (const [id, timer] of timers) runTimer(id, timer);
    },
    getToasts: () => toasts,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

/** The application's shared notices. */
export const toasts: ToastStore = createToastStore();
