// Benchmark of the classification queue: save latency and saves per classification with 10,
// 100 and 500 items queued, and a classification's wall time against the local fake providers
// answering after 200 ms at 1k and 10k memos. Run from the repository root, after the
// interface's npm install: node bench/ai/queue.bench.mjs. Prints figures only.

import { runBench } from "../support/vitest-runner.mjs";

await runBench("ai/queue.bench.ts");
