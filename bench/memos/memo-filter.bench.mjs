// Benchmark of the memo list's filter: time per keystroke of a typed search over 20,000 memos
// with 26,000 links, and of the other filter kinds. Run from the repository root, after the
// interface's npm install: node bench/memos/memo-filter.bench.mjs. Prints figures only (the goal is
// under 16 ms a keystroke, so typing never drops a frame).

import { runBench } from "../support/vitest-runner.mjs";

await runBench("memos/memo-filter.bench.ts");
