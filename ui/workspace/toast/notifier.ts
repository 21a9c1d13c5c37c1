// What the workspace needs of the toast service, and the shared toasts seen that way.
import type { ToastStore } from './toastStore';

export type NoticeKind = 'success' | 'info' | 'warning' | 'error';

export interface Notice {
  kind: NoticeKind;
  title: string;
  description?: string;
  action?: { label: string; onClick: () => void };
  durationMs?: number;
}

export interface Notifier {
  show(notice: Notice): void;
  dismissAll(): void;
}

/** The toast list has no "info" style: information is shown as a success. */
export function toastNotifier(store: ToastStore): Notifier {
  return {
    show: (notice) => {
      store.show({ ...notice, kind: notice.kind === 'info' ? 'success' : notice.kind });
    },
    dismissAll: () => store.dismissAll(),
  };
}
