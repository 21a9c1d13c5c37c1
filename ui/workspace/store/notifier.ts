// What the workspace needs of the toast service; the app passes the shared toasts in.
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
