// Benchmark of the memo list's filter: time per keystroke of a typed search over 20,000 memos
// with 26,000 links, and of the other filter kinds. Run from the repository root, after the
// interface's npm install: node bench/memo-filter.bench.mjs. Prints figures only (the goal is
// under 16 ms a keystroke, so typing never drops a frame).
// Runs the body (memo-filter.bench.ts) through the interface's own test runner.

import { createRequire } from "node:module";
import { fileURLToPath, pathToFileURL } from "node:url";

const uiRoot = fileURLToPath(new URL("../ui/", import.meta.url));
const benchDir = fileURLToPath(new URL("./", import.meta.url));
const require = createRequire(new URL("../ui/package.json", import.meta.url));
const { startVitest } = await import(pathToFileURL(require.resolve("vitest/node")).href);

const vitest = await startVitest("test", [], {
  root: uiRoot,
  dir: benchDir,
  include: ["memo-filter.bench.ts"],
  watch: false,
  reporters: ["dot"],
  testTimeout: 600_000,
  silent: false,
});
await vitest?.close();
process.exit(vitest?.state.getCountOfFailedTests() ? 1 : 0);
