// Benchmark of the MCP draft tools through the real endpoint: submissions queued for review and
// written with direct write on, the listing, a revision and a discard, at 1k, 10k and 50k memos
// with 100k links. Needs the built host (quenlow-headless; QUENLOW_HEADLESS points elsewhere)
// and Chromium. Run from the repository root: node bench/mcp/mcp-write.bench.mjs
// (MCP_BENCH_COUNTS=1000,10000 picks sizes). Prints figures only.

import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";

const uiRoot = fileURLToPath(new URL("../../ui/", import.meta.url));
const config = fileURLToPath(new URL("./mcp-tools.playwright.config.ts", import.meta.url));
// The benchmark's files live outside the interface's folder: they find its packages through
// NODE_PATH.
const env = { ...process.env, NODE_PATH: fileURLToPath(new URL("../../ui/node_modules", import.meta.url)) };
const run = spawnSync("npx", ["playwright", "test", "-c", config, "mcp-write.bench.pw.ts"], { cwd: uiRoot, stdio: "inherit", env });
process.exit(run.status ?? 1);
