/// <reference lib="webworker" />
// Entry of a force helper of the layout worker.

import { createForceHelper, type HelperRequest } from "./forceHelper";

const scope = self as unknown as DedicatedWorkerGlobalScope;
const handle = createForceHelper((message, transfer) => scope.postMessage(message, transfer));
scope.onmessage = (event: MessageEvent<HelperRequest>) => handle(event.data);
