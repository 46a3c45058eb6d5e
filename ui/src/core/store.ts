import { useSyncExternalStore } from "react";

/** A small observable value: a getter, a setter and subscribers notified on change. */
export interface Store<T> {
  get(): T;
  set(next: T): void;
  /** Replaces the value with `update(current)`. */
  update(update: (current: T) => T): void;
  subscribe(listener: () => void): () => void;
}

/** What a reader of a store may use of it. */
export type ReadOnlyStore<T> = Pick<Store<T>, "get" | "subscribe">;

export function createStore<T>(initial: T): Store<T> {
  let value = initial;
  const listeners = new Set<() => void>();
  const store: Store<T> = {
    get: () => value,
    set(next) {
      if (Object.is(next, value)) return;
      value = next;
      // A copy, so a listener that unsubscribes while being told does not skip another.
      for (const listener of [...listeners]) listener();
    },
    update(update) {
      store.set(update(value));
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
  return store;
}

/** The store's current value; the component renders again when it changes. */
export function useStore<T>(store: ReadOnlyStore<T>): T {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}
