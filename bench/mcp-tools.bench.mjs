// Benchmark of the MCP read tools at 1k, 10k and 50k memos. Run from the repository root, after the
// interface's npm install: node bench/mcp-tools.bench.mjs. Prints figures only.
// Runs the body (mcp-tools.bench.ts) through the interface's own test runner, which loads
// its TypeScript and dependencies exactly as its unit tests do.

import { createRequire } from "node:module";
import { fileURLToPath, pathToFileURL } from "node:url";

const uiRoot = fileURLToPath(new URL("../ui/", import.meta.url));
const benchDir = fileURLToPath(new URL("./", import.meta.url));
const require = createRequire(new URL("../ui/package.json", import.meta.url));
const { startVitest } = await import(pathToFileURL(require.resolve("vitest/node")).href);

const vitest = await startVitest("test", [], {
  root: uiRoot,
  dir: benchDir,
  include: ["mcp-tools.bench.ts"],
  watch: false,
  reporters: ["dot"],
  testTimeout: 600_000,
  silent: false,
});
await vitest?.close();
process.exit(vitest?.state.getCountOfFailedTests() ? 1 : 0);
