// Keys of change navigation, and when a key press belongs to a text field rather than the view.

export type NavigationDirection = 'next' | 'previous';

export interface KeyLike {
  key: string;
  shiftKey: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

/** F7 / Alt+↓ go to the next change, Shift+F7 / Alt+↑ to the previous one. */
export function navigationKey(event: KeyLike): NavigationDirection | null {
  if (event.ctrlKey || event.metaKey) return null;
  if (event.key === 'F7' && !event.altKey) return event.shiftKey ? 'previous' : 'next';
  if (event.altKey && !event.shiftKey) {
    if (event.key === 'ArrowDown') return 'next';
    if (event.key === 'ArrowUp') return 'previous';
  }
  return null;
}

const TEXT_INPUT_TYPES = new Set(['text', 'search', 'email', 'url', 'tel', 'password', 'number', 'date', 'time', 'datetime-local', 'month', 'week']);

/** Whether typing in `target` would be taken away by a document-level shortcut. */
export function isTextEntryTarget(target: EventTarget | null): boolean {
  if (typeof Element === 'undefined' || !(target instanceof Element)) return false;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (target instanceof HTMLInputElement) return TEXT_INPUT_TYPES.has(target.type);
  return target.closest('[contenteditable=""], [contenteditable="true"], [role="textbox"]') !== null;
}
