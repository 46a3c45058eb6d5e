// Benchmark of the command palette: time to open (normalising the memo texts) and time per
// keystroke over 20,000 memos. Run from the repository root, after the interface's npm install:
// node bench/palette.bench.mjs. Prints figures only (the goal is under 16 ms a keystroke).
// Runs the body (palette.bench.ts) through the interface's own test runner.

import { createRequire } from "node:module";
import { fileURLToPath, pathToFileURL } from "node:url";

const uiRoot = fileURLToPath(new URL("../ui/", import.meta.url));
const benchDir = fileURLToPath(new URL("./", import.meta.url));
const require = createRequire(new URL("../ui/package.json", import.meta.url));
const { startVitest } = await import(pathToFileURL(require.resolve("vitest/node")).href);

const vitest = await startVitest("test", [], {
  root: uiRoot,
  dir: benchDir,
  include: ["palette.bench.ts"],
  watch: false,
  reporters: ["dot"],
  testTimeout: 600_000,
  silent: false,
});
await vitest?.close();
process.exit(vitest?.state.getCountOfFailedTests() ? 1 : 0);
