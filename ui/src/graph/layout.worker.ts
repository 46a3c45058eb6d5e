/// <reference lib="webworker" />
// Entry of the graph layout worker.

import { HELPER_MIN_NODES, helperCount, type HelperLike } from "./forcePool";
import type { LayoutRequest } from "./layoutTypes";
import { createWorkerEndpoint } from "./workerEndpoint";

const scope = self as unknown as DedicatedWorkerGlobalScope;

// Threads beside this one and the window's; a web view without nested workers ticks alone.
const cores = typeof navigator !== "undefined" && navigator.hardwareConcurrency > 0 ? navigator.hardwareConcurrency : 2;

const handle = createWorkerEndpoint(
  (message, transfer) => scope.postMessage(message, transfer),
  {
    setTimeout: (callback, ms) => scope.setTimeout(callback, ms),
    clearTimeout: (id) => scope.clearTimeout(id as number),
    now: () => performance.now(),
  },
  {
    spawn: () => new Worker(new URL("./force.worker.ts", import.meta.url), { type: "module" }) as unknown as HelperLike,
    count: typeof Worker === "undefined" ? 0 : helperCount(cores),
    minNodes: HELPER_MIN_NODES,
  },
);

scope.onmessage = (event: MessageEvent<LayoutRequest>) => handle(event.data);
