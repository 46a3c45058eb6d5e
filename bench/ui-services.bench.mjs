// Benchmark of the interface's memo and tag services. Run from the repository root, after the
// interface's npm install: node bench/ui-services.bench.mjs. Prints figures only.

import { runBench } from "./vitest-runner.mjs";

await runBench("ui-services.bench.ts");
