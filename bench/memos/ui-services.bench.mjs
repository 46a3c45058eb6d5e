// Benchmark of the interface's memo and tag services. Run from the repository root, after the
// interface's npm install: node bench/memos/ui-services.bench.mjs. Prints figures only.

import { runBench } from "../support/vitest-runner.mjs";

await runBench("memos/ui-services.bench.ts");
