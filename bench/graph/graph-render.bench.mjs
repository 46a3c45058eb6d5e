// Benchmark of the graph and map views in the real interface: with 1,000, 5,000 and 20,000
// memos in the memo browser, the time from switching to the graph view to its first drawn
// frame, and the frame times while the layout runs and while panning; the map view with
// 20,000 located memos, the time to its first render and to a refit after a filter change.
// Needs the built host (quenlow-headless; QUENLOW_HEADLESS points elsewhere) and Chromium,
// drawing with its software GPU. Beside them, the graph benchmark page's frame time against a
// peer graph library drawing the same graph (graph-render.peer.pw.ts). Run from the repository
// root: node bench/graph/graph-render.bench.mjs [playwright options, e.g. -g peer]. Prints figures only.

import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";

const uiRoot = fileURLToPath(new URL("../../ui/", import.meta.url));
const config = fileURLToPath(new URL("./graph-render.playwright.config.ts", import.meta.url));
// The benchmark's files live outside the interface's folder: they find its packages through
// NODE_PATH.
const env = { ...process.env, NODE_PATH: fileURLToPath(new URL("../../ui/node_modules", import.meta.url)) };
const run = spawnSync("npx", ["playwright", "test", "-c", config, ...process.argv.slice(2)], { cwd: uiRoot, stdio: "inherit", env });
process.exit(run.status ?? 1);
