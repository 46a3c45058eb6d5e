// Benchmark of the Markdown export's reads of the workspace, with every SQL statement going
// through the real host's SQL service (build/quenlow-headless), as the page's do: 1,000 memos
// with tags and links, 100 of them with images, exported once with the reads made per memo
// (as the export did before) and once with the reads made for the whole export, side by side.
// Run from the repository root after a build: node bench/export/export-reads.bench.mjs
// (EXPORT_READS_MEMOS sets the size). Prints figures only.

import { runBench } from "../support/vitest-runner.mjs";

await runBench("export/export-reads.bench.ts");
