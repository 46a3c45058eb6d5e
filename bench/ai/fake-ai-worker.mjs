// The fake providers on a thread of their own, so a benchmark that keeps its own thread busy
// (decoding 10k vectors) does not delay the provider's answers or let its sockets go stale.
import { parentPort, workerData } from "node:worker_threads";
import { startFakeAi } from "../../tools/fake-ai/server.mjs";

const fake = await startFakeAi({ latencyMs: workerData?.latencyMs ?? 0 });
parentPort.on("message", async (message) => {
  if (message.type === "script") fake.script(message.provider, message.kind, ...message.steps);
  if (message.type === "reset") fake.reset();
  if (message.type === "close") {
    await fake.close();
    parentPort.postMessage({ type: "closed" });
  }
});
parentPort.postMessage({ type: "ready", addresses: fake.addresses });
