// Benchmark of the memo list in the real interface: the first card and the whole list painted
// at 1,000, 5,000 and 20,000 memos, also after the frame of the same page on an empty
// workspace, and the work per keystroke of a search at 20,000 memos with 26,000 links (goal:
// under 16 ms). Needs the built host (quenlow-headless; QUENLOW_HEADLESS points elsewhere)
// and Chromium. Run from the repository root: node bench/memos/memo-list.bench.mjs.
// Prints figures only.

import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";

const uiRoot = fileURLToPath(new URL("../../ui/", import.meta.url));
const config = fileURLToPath(new URL("./memo-list.playwright.config.ts", import.meta.url));
// The benchmark's files live outside the interface's folder: they find its packages through
// NODE_PATH.
const env = { ...process.env, NODE_PATH: fileURLToPath(new URL("../../ui/node_modules", import.meta.url)) };
const run = spawnSync("npx", ["playwright", "test", "-c", config], { cwd: uiRoot, stdio: "inherit", env });
process.exit(run.status ?? 1);
