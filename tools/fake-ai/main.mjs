// Runs the fake providers from the command line: prints one line with its address, then
// serves until stopped. Options: --port N, --latency MS.
import { startFakeAi } from "./server.mjs";

const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const fake = await startFakeAi({ port: arg("--port", 0), latencyMs: arg("--latency", 0) });
console.log(`fake-ai listening ${fake.url}`);
const stop = () => fake.close().then(() => process.exit(0));
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
