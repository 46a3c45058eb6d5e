import { useEffect, useState } from "react";
import { Icon } from "./Icon";
import { clearToast, toastStore, useToast, type Toast } from "./toast";
import "./toast.css";

/** How long a toast stays fully shown, and how long it takes to leave. */
export const TOAST_SHOWN_MS = 2600;
export const TOAST_LEAVE_MS = 400;

/** The toast on screen; mounted once in the main window. */
export function ToastView() {
  const toast = useToast();
  const [shown, setShown] = useState<Toast | null>(null);
  const [visible, setVisible] = useState(false);

  useEffect(() => {
    if (!toast) {
      setShown(null);
      setVisible(false);
      return;
    }
    // A newer toast replaces the old one outright and restarts both timers.
    setShown(toast);
    setVisible(false);
    const frame = requestAnimationFrame(() => setVisible(true));
    const hide = setTimeout(() => setVisible(false), TOAST_SHOWN_MS);
    const remove = setTimeout(() => {
      setShown(null);
      if (toastStore.get()?.id === toast.id) clearToast();
    }, TOAST_SHOWN_MS + TOAST_LEAVE_MS);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(hide);
      clearTimeout(remove);
    };
  }, [toast]);

  return (
    <div className="toast-region" role="status" aria-live="polite" aria-atomic="true">
      {shown && (
        <div
          key={shown.id}
          className={visible ? "toast toast--visible" : "toast"}
          data-testid="toast"
          data-toast-id={shown.id}
        >
          <div className="toast__body">
            <span className="toast__icon">
              <Icon name="check" size={12} strokeWidth={2.5} />
            </span>
            <div className="toast__text">
              <div className="toast__title">{shown.title}</div>
              {shown.detail !== undefined && <div className="toast__detail">{shown.detail}</div>}
            </div>
          </div>
          <div className="toast__progress" aria-hidden="true" />
        </div>
      )}
    </div>
  );
}
