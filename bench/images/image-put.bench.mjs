// Benchmark of putting an image from the page: 1, 8 and 16 MiB from the real interface in
// Chromium through quenlow-headless into the pool, as the bridge's byte path carries them
// (and, for comparison, as the older JSON array of numbers; IMAGE_PUT_NUMBERS=0 leaves that
// out). Prints the time from the page's call to its answer and the host's peak memory during
// the call. Needs the built host (QUENLOW_HEADLESS points elsewhere) and Chromium. Run from the
// repository root: node bench/images/image-put.bench.mjs. Prints figures only.

import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";

const uiRoot = fileURLToPath(new URL("../../ui/", import.meta.url));
const config = fileURLToPath(new URL("./image-put.playwright.config.ts", import.meta.url));
const env = { ...process.env, NODE_PATH: fileURLToPath(new URL("../../ui/node_modules", import.meta.url)) };
const run = spawnSync("npx", ["playwright", "test", "-c", config], { cwd: uiRoot, stdio: "inherit", env });
process.exit(run.status ?? 1);
