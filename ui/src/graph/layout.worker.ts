/// <reference lib="webworker" />
// Entry of the graph layout worker.

import type { LayoutRequest } from "./layoutTypes";
import { createWorkerEndpoint } from "./workerEndpoint";

const scope = self as unknown as DedicatedWorkerGlobalScope;

const handle = createWorkerEndpoint((message, transfer) => scope.postMessage(message, transfer), {
  setTimeout: (callback, ms) => scope.setTimeout(callback, ms),
  clearTimeout: (id) => scope.clearTimeout(id as number),
  now: () => performance.now(),
});

scope.onmessage = (event: MessageEvent<LayoutRequest>) => handle(event.data);
