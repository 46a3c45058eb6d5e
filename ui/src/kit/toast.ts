import { createStore, useStore } from "../core/store";

export interface Toast {
  /** 1, 2, 3 … for the life of the page. */
  id: number;
  title: string;
  detail?: string;
}

/** The one toast on screen, or null. */
export const toastStore = createStore<Toast | null>(null);

let lastId = 0;

/** Shows a short confirmation, replacing whatever toast is up. */
export function showToast(toast: { title: string; detail?: string }): void {
  lastId += 1;
  const next: Toast = { id: lastId, title: toast.title };
  if (toast.detail !== undefined) next.detail = toast.detail;
  toastStore.set(next);
}

export function clearToast(): void {
  toastStore.set(null);
}

export function useToast(): Toast | null {
  return useStore(toastStore);
}
