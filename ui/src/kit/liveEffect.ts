// The two shapes a view's own asynchronous work takes: a read started by an effect, whose answer
// must not land after the view has gone or its inputs have moved on, and one action at a time
// with its busy flag and its failure text.
import { useCallback, useEffect, useState, type DependencyList } from "react";

/**
 * An effect whose answers arrive later: `run` gets `live`, true until the view unmounts or the
 * dependencies change, and checks it before it sets state. What `run` returns is cleaned up as
 * an effect's would be.
 */
export function useLiveEffect(run: (live: () => boolean) => void | (() => void), deps: DependencyList): void {
  useEffect(() => {
    let live = true;
    const cleanup = run(() => live);
    return () => {
      live = false;
      cleanup?.();
    };
    // The caller's dependencies, checked where it calls (the lint knows this hook).
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
}

/** One read when the view is shown: its answer, undefined until then and if it fails. */
export function useReadOnce<T>(read: () => Promise<T>): T | undefined {
  const [value, setValue] = useState<T | undefined>(undefined);
  useLiveEffect((live) => {
    read().then(
      (v) => live() && setValue(v),
      () => {},
    );
    // Read once, when the view is shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return value;
}

export interface BusyAction {
  busy: boolean;
  error: string | null;
  setError: (text: string | null) => void;
  /** Runs `work` with `busy` set until it settles. A failure becomes `error` through `describe`;
   *  null from it shows none (the caller has dealt with the failure itself). */
  run: (work: () => Promise<void>, describe: (failure: unknown) => string | null) => Promise<void>;
}

export function useBusyAction(): BusyAction {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = useCallback(async (work: () => Promise<void>, describe: (failure: unknown) => string | null) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (failure) {
      setError(describe(failure));
    } finally {
      setBusy(false);
    }
  }, []);
  return { busy, error, setError, run };
}
