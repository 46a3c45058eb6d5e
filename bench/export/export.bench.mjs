// Benchmark of the whole Markdown export from the interface: 10,000 memos (tags, links, dates,
// places) of which 1,000 use pool images, read from real SQLite, turned into files, and written
// by the real host (build/quenlow-headless) into a chosen folder; then the same export again,
// which finds every file by its id and every image in place. Run from the repository root after
// a build: node bench/export/export.bench.mjs (EXPORT_BENCH_MEMOS sets the size). Prints figures only.

import { runBench } from "../support/vitest-runner.mjs";

await runBench("export/export.bench.ts");
