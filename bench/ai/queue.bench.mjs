// Benchmark of the classification queue: save latency and saves per classification with 10,
// 100, 500 and 2,000 items queued, the save of one discard and of one new draft with 100 and
// 2,000 queued, and a classification's wall time against the local fake providers
// answering after 200 ms at 1k and 10k memos. Run from the repository root, after the
// interface's npm install: node bench/ai/queue.bench.mjs. Prints figures only.

import { runBench } from "../support/vitest-runner.mjs";

await runBench("ai/queue.bench.ts");
