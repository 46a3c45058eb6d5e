// A force helper as a Node worker thread, for the layout benchmark.

import { parentPort } from "node:worker_threads";
import { createForceHelper } from "../forceHelper";

const port = parentPort;
if (port) {
  const handle = createForceHelper((message, transfer) => port.postMessage(message, transfer as never));
  port.on("message", handle);
}
