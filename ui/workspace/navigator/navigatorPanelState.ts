// Whether the navigator panel is open: one choice for every tab, kept in local storage so
// that the panel comes back as the user left it.
import { useSyncExternalStore } from 'react';
import { z } from 'zod';
import { browserStorage, type KeyValueStorage } from '../session/autosave';

export const NAVIGATOR_STORAGE_KEY = 'velmaris.navigator.v1';

const recordSchema = z.object({ open: z.boolean() }).strict();

export class NavigatorPanelState {
  private open: boolean;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly storage: KeyValueStorage | null) {
    this.open = this.read();
  }

  private read(): boolean {
    try {
      const text = this.storage?.getItem(NAVIGATOR_STORAGE_KEY);
      if (!text) return true;
      const parsed = recordSchema.safeParse(JSON.parse(text));
      return parsed.success ? parsed.data.open : true;
    } catch {
      return true;
    }
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): boolean => this.open;

  setOpen(open: boolean): void {
    if (open === this.open) return;
    this.open = open;
    try {
      this.storage?.setItem(NAVIGATOR_STORAGE_KEY, JSON.stringify({ open }));
    } catch {
      // A full or blocked storage only means the choice is not remembered.
    }
    for (const listener of [...this.listeners]) listener();
  }

  toggle(): void {
    this.setOpen(!this.open);
  }
}

let page: NavigatorPanelState | null = null;

/** The page's one panel state, made on first use. */
export function pageNavigatorPanel(): NavigatorPanelState {
  page ??= new NavigatorPanelState(browserStorage());
  return page;
}

export function useNavigatorOpen(state: NavigatorPanelState = pageNavigatorPanel()): boolean {
  return useSyncExternalStore(state.subscribe, state.getSnapshot, state.getSnapshot);
}
