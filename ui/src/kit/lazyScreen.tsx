// A screen whose code is a script of its own, loaded when the screen is first drawn. Until
// it arrives the screen draws nothing; a failure to load reaches the screen's boundary.

import { lazy, Suspense, useEffect, useState, type ComponentType } from "react";
import { useStore, type ReadOnlyStore } from "../core/store";

export function lazyScreen<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  const Loaded = lazy(async () => ({ default: await load() }));
  return function LazyScreen(props: P) {
    return (
      <Suspense fallback={null}>
        <Loaded {...props} />
      </Suspense>
    );
  };
}

/** A view of `store` that draws nothing while its state is idle (a dialog that is closed): its
 *  script loads the first time the state is not, and from then on the view itself is mounted
 *  (and draws nothing when idle, as it did before it was a script of its own). */
export function lazyWhileIdle<S, P extends object>(
  store: ReadOnlyStore<S>,
  idle: (state: S) => boolean,
  load: () => Promise<ComponentType<P>>,
): ComponentType<P> {
  const Loaded = lazyScreen(load);
  return function LazyWhileIdle(props: P) {
    const busy = !idle(useStore(store));
    const [wanted, setWanted] = useState(busy);
    useEffect(() => {
      if (busy) setWanted(true);
    }, [busy]);
    return wanted || busy ? <Loaded {...props} /> : null;
  };
}
