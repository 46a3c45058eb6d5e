// Benchmark of the Drafts page in the real interface with 200 queue items: opening the page
// until every card is painted, expanding a draft into its graph and its list review, and the
// page's redraw after one card goes. Needs the built host (quenlow-headless; QUENLOW_HEADLESS
// points elsewhere) and Chromium. Run from the repository root: node bench/drafts/drafts-page.bench.mjs.
// Prints figures only.

import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";

const uiRoot = fileURLToPath(new URL("../../ui/", import.meta.url));
const config = fileURLToPath(new URL("./drafts-page.playwright.config.ts", import.meta.url));
// The benchmark's files live outside the interface's folder: they find its packages through
// NODE_PATH.
const env = { ...process.env, NODE_PATH: fileURLToPath(new URL("../../ui/node_modules", import.meta.url)) };
const run = spawnSync("npx", ["playwright", "test", "-c", config], { cwd: uiRoot, stdio: "inherit", env });
process.exit(run.status ?? 1);
