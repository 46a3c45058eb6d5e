// Benchmark of the interface's AI core (vector matrix, re-embedding drain, graph tools). Run from the repository root, after the
// interface's npm install: node bench/ai/ai.bench.mjs. Prints figures only.

import { runBench } from "../support/vitest-runner.mjs";

await runBench("ai/ai.bench.ts");
