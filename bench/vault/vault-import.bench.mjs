// Benchmark of the Markdown vault import from the interface: scan and preview, then the import,
// of a generated vault of 10,000 notes with tags, nested tags and wikilinks, against the real
// host (build/quenlow-headless) and its SQL service over the workspace file, as in the app. Run
// from the repository root after a build: node bench/vault/vault-import.bench.mjs (VAULT_BENCH_NOTES sets the size). Prints figures only.

import { runBench } from "../support/vitest-runner.mjs";

await runBench("vault/vault-import.bench.ts");
