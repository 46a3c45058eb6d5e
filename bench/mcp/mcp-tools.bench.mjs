// Benchmark of the MCP read tools through the real endpoint: an HTTP client on 127.0.0.1 with
// the bearer token, quenlow-headless forwarding to the main page in Chromium, at 1k, 10k and
// 50k memos with 100k links (goal: under 100 ms at 10k for every tool but search_memos).
// Needs the built host (quenlow-headless; QUENLOW_HEADLESS points elsewhere) and Chromium.
// Run from the repository root: node bench/mcp/mcp-tools.bench.mjs (MCP_BENCH_COUNTS=1000,10000
// picks sizes). Prints figures only.

import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";

const uiRoot = fileURLToPath(new URL("../../ui/", import.meta.url));
const config = fileURLToPath(new URL("./mcp-tools.playwright.config.ts", import.meta.url));
// The benchmark's files live outside the interface's folder: they find its packages through
// NODE_PATH.
const env = { ...process.env, NODE_PATH: fileURLToPath(new URL("../../ui/node_modules", import.meta.url)) };
const run = spawnSync("npx", ["playwright", "test", "-c", config, "mcp-tools.bench.pw.ts"], { cwd: uiRoot, stdio: "inherit", env });
process.exit(run.status ?? 1);
