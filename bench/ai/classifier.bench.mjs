// Benchmark of a classification run against the local fake providers answering after 200 ms,
// at 1k and 10k memos. Run from the repository root, after the interface's npm install:
// node bench/ai/classifier.bench.mjs. Prints figures only.

import { runBench } from "../support/vitest-runner.mjs";

await runBench("ai/classifier.bench.ts");
