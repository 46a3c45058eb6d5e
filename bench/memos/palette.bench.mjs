// Benchmark of the command palette: time to open (normalising the memo texts) and time per
// keystroke over 20,000 memos. Run from the repository root, after the interface's npm install:
// node bench/memos/palette.bench.mjs. Prints figures only (the goal is under 16 ms a keystroke).

import { runBench } from "../support/vitest-runner.mjs";

await runBench("memos/palette.bench.ts");
