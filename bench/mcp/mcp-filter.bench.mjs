// Where the time of one filter_memos call goes at 10k memos (MCP_BENCH_COUNTS picks sizes):
// the hop from the HTTP client to the page's listener, the page's work with its SQL round
// trips, and the way back through mcp_respond to the client. quenlow-headless serves the
// endpoint (QUENLOW_HEADLESS points elsewhere), the main page runs in Chromium. Run from the
// repository root: node bench/mcp/mcp-filter.bench.mjs. Prints figures only.

import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";

const uiRoot = fileURLToPath(new URL("../../ui/", import.meta.url));
const config = fileURLToPath(new URL("./mcp-tools.playwright.config.ts", import.meta.url));
// The benchmark's files live outside the interface's folder: they find its packages through
// NODE_PATH.
const env = { ...process.env, NODE_PATH: fileURLToPath(new URL("../../ui/node_modules", import.meta.url)) };
const run = spawnSync("npx", ["playwright", "test", "-c", config, "mcp-filter.bench.pw.ts"], { cwd: uiRoot, stdio: "inherit", env });
process.exit(run.status ?? 1);
