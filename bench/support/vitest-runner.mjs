// Runs one benchmark body (a bench/AREA/*.bench.ts, named from bench/) through the interface's
// own test runner, which loads its TypeScript and dependencies exactly as its unit tests do, and
// exits with the runner's verdict. Each bench/*/*.bench.mjs is a one-line entry over this.

import { createRequire } from "node:module";
import { fileURLToPath, pathToFileURL } from "node:url";

export async function runBench(body) {
  const uiRoot = fileURLToPath(new URL("../../ui/", import.meta.url));
  const benchDir = fileURLToPath(new URL("../", import.meta.url));
  const require = createRequire(new URL("../../ui/package.json", import.meta.url));
  const { startVitest } = await import(pathToFileURL(require.resolve("vitest/node")).href);
  const vitest = await startVitest("test", [], {
    root: uiRoot,
    dir: benchDir,
    include: [body],
    watch: false,
    reporters: ["dot"],
    testTimeout: 600_000,
    silent: false,
  });
  await vitest?.close();
  process.exit(vitest?.state.getCountOfFailedTests() ? 1 : 0);
}
