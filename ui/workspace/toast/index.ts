export { createToastStore, toasts, DEFAULT_TOAST_DURATION_MS, MAX_TOASTS } from './toastStore';
export type { Toast, ToastAction, ToastInput, ToastKind, ToastStore, ToastUpdate } from './toastStore';
export { Toaster } from './Toaster';
export { toastNotifier } from './notifier';
export type { Notice, NoticeKind, Notifier } from './notifier';
