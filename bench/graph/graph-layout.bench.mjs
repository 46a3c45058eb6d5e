// The layout engine's figures under Node (ui/bench/graph-layout.mjs): preparation, the settle
// loop's ticks with the force helpers the layout worker would start on this machine, each force
// on one thread, the settled layout's quality, and the packing of many small components. Run
// from the repository root: node bench/graph/graph-layout.bench.mjs [--helpers N] [--trace] [sizes...]
// (--trace: the slowest ticks and how each ran).
// GRAPH_LAYOUT_BEFORE=<git revision> compares that revision's engine with this one, in turn.
// Prints figures only.

import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";

const uiRoot = fileURLToPath(new URL("../../ui/", import.meta.url));
const run = spawnSync(process.execPath, ["bench/graph-layout.mjs", ...process.argv.slice(2)], { cwd: uiRoot, stdio: "inherit" });
process.exit(run.status ?? 1);
