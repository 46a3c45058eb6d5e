// Benchmark of approving a draft and of reading a review, on a large workspace. Run from the
// repository root, after the interface's npm install: node bench/drafts/drafts.bench.mjs. Prints figures only.

import { runBench } from "../support/vitest-runner.mjs";

await runBench("drafts/drafts.bench.ts");
