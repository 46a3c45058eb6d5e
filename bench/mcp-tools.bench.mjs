// Benchmark of the MCP read tools at 1k, 10k and 50k memos. Run from the repository root, after the
// interface's npm install: node bench/mcp-tools.bench.mjs. Prints figures only.

import { runBench } from "./vitest-runner.mjs";

await runBench("mcp-tools.bench.ts");
