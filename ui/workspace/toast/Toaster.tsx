// Draws the notices of a toast store in a corner of the window.
import { CircleAlert, CircleCheck, LoaderCircle, TriangleAlert, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useSyncExternalStore, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import type { Toast, ToastKind, ToastStore } from './toastStore';
import './toast.css';

const ICONS: Record<ToastKind, typeof CircleCheck> = {
  success: CircleCheck,
  warning: TriangleAlert,
  error: CircleAlert,
  loading: LoaderCircle,
};

function ToastItem({ toast, store, onHover }: { toast: Toast; store: ToastStore; onHover: (id: string | null) => void }) {
  const Icon = ICONS[toast.kind];
  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (event.key === 'Escape') {
      event.stopPropagation();
      store.dismiss(toast.id);
    }
  };
  return (
    <li
      className="toast"
      data-kind={toast.kind}
      role={toast.kind === 'error' ? 'alert' : 'status'}
      aria-busy={toast.kind === 'loading' ? true : undefined}
      onKeyDown={onKeyDown}
      onPointerEnter={() => onHover(toast.id)}
      onPointerLeave={() => onHover(null)}
    >
      <Icon className="toast-icon" size={18} aria-hidden="true" />
      <div className="toast-body">
        <p className="toast-title">{toast.title}</p>
        {toast.description ? <p className="toast-description">{toast.description}</p> : null}
      </div>
      {toast.action ? (
        <button
          type="button"
          className="toast-action"
          onClick={() => {
            const { onClick } = toast.action!;
            store.dismiss(toast.id);
            onClick();
          }}
        >
          {toast.action.label}
        </button>
      ) : null}
      <button type="button" className="toast-close" aria-label="閉じる" title="閉じる" onClick={() => store.dismiss(toast.id)}>
        <X size={14} aria-hidden="true" />
      </button>
    </li>
  );
}

export function Toaster({ store }: { store: ToastStore }) {
  const items = useSyncExternalStore(store.subscribe, store.getToasts, store.getToasts);
  const sectionRef = useRef<HTMLElement>(null);
  // Timers wait while the pointer is over a notice or focus is inside the notices.
  const hovered = useRef<string | null>(null);
  const focused = useRef(false);
  const sync = useCallback(() => {
    if (hovered.current !== null || focused.current) store.pause();
    else store.resume();
  }, [store]);
  const onHover = useCallback(
    (id: string | null) => {
      hovered.current = id;
      sync();
    },
    [sync],
  );

  // A notice removed under the pointer or with focus inside it sends no leave or blur.
  useEffect(() => {
    if (hovered.current !== null && !items.some((t) => t.id === hovered.current)) hovered.current = null;
    focused.current = sectionRef.current?.contains(document.activeElement) ?? false;
    sync();
  }, [items, sync]);
  useEffect(() => () => store.resume(), [store]);

  return (
    <section
      ref={sectionRef}
      className="toaster"
      aria-label="通知"
      aria-live="polite"
      onFocus={() => {
        focused.current = true;
        sync();
      }}
      onBlur={(event) => {
        focused.current = event.currentTarget.contains(event.relatedTarget as Node | null);
        sync();
      }}
    >
      <ol className="toaster-list">
        {items.map((toast) => (
          <ToastItem key={toast.id} toast={toast} store={store} onHover={onHover} />
        ))}
      </ol>
    </section>
  );
}
