// Benchmark of hidden memos against the real host (build/quenlow-headless, its SQLite file and
// vault): hiding, counts, forgetting and the payload upgrade at 100, 1,000 and 5,000 hidden
// memos of about 10 KB each. Run from the repository root after a build:
// node bench/vault-hide.bench.mjs (VAULT_HIDE_SIZES=100,1000 picks the sizes). Prints figures only.

import { runBench } from "./vitest-runner.mjs";

await runBench("vault-hide.bench.ts");
