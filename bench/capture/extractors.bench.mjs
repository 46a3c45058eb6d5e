// Benchmark of the page extractors in Chromium: generic extraction on a page of about 5 MB,
// and the YouTube extractor's walk over a data object of about 5 MB. Needs the built
// extractor texts (make build). Run from the repository root: node bench/capture/extractors.bench.mjs.
// Prints figures only.

import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";

const uiRoot = fileURLToPath(new URL("../../ui/", import.meta.url));
const config = fileURLToPath(new URL("./extractors.playwright.config.ts", import.meta.url));
const env = { ...process.env, NODE_PATH: fileURLToPath(new URL("../../ui/node_modules", import.meta.url)) };
const run = spawnSync("npx", ["playwright", "test", "-c", config], { cwd: uiRoot, stdio: "inherit", env });
process.exit(run.status ?? 1);
