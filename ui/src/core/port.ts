// A port is the one place where a feature plugs into the interface. Each port has an
// "absent" value for the time no feature filled it (operations fail plainly or do nothing,
// stores stay empty, screens render nothing); the feature fills the port once at start-up
// (see features.ts), and whoever reads the port gets the feature's implementation from then on.

import { useSyncExternalStore } from "react";

export interface Port<T> {
  readonly name: string;
  /** What readers get while no feature filled the port. */
  readonly absent: T;
  /** The feature's implementation, or the absent value. */
  get(): T;
  /** Whether a feature filled the port: actions of an unfilled port are not offered. */
  filled(): boolean;
  /** Called by the feature at start-up. Filling again replaces the implementation. */
  fill(implementation: T): void;
  /** Back to the absent value (tests, and a feature that unloads). */
  clear(): void;
  subscribe(listener: () => void): () => void;
}

export function definePort<T>(name: string, absent: T): Port<T> {
  let current: T = absent;
  let isFilled = false;
  const listeners = new Set<() => void>();
  const tell = () => {
    for (const listener of [...listeners]) listener();
  };
  return {
    name,
    absent,
    get: () => current,
    filled: () => isFilled,
    fill(implementation) {
      current = implementation;
      isFilled = true;
      tell();
    },
    clear() {
      current = absent;
      isFilled = false;
      tell();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

/** The port's current implementation; the component renders again when a feature fills it. */
export function usePort<T>(port: Port<T>): T {
  return useSyncExternalStore(port.subscribe, port.get, port.get);
}
