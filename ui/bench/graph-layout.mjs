// Prints the layout engine's figures at 1k, 5k and 20k memos and the packing of 5,000 two-memo
// components. Usage: node bench/graph-layout.mjs [--helpers N] [--collision | --trace] [sizes...]   (from ui/)
// --helpers sets the number of force helpers (0: one thread) in place of the worker's own rule.
// --trace prints the tick figures (20k memos by default) and then the slowest ticks, those at or
// above the p95, each with how it ran: alone or helped, whether a probe of the slower way, when
// the layout thread and each helper were done, and what seems to have held it up.
// --collision prints only the collision alone on one thread, on states of a settling layout (5k
// and 20k by default): in bands, as one group and the earlier collider taking turns.
// GRAPH_LAYOUT_BEFORE=<git revision> compares instead: the layout engine of that revision and
// of this checkout settle the same layouts in turn (GRAPH_LAYOUT_ROUNDS times, default 3; 20k
// memos unless sizes are given), each printing its tick figures under its own label, so that a
// busy machine weighs on both alike; then each build's median over the rounds.
// The TypeScript sources are bundled once with Vite's SSR build, then run natively; the force
// helpers run as Node worker threads, as many as the layout worker starts on this machine.

import { build } from "vite";
import { execFileSync } from "node:child_process";
import { fileURLToPath, pathToFileURL } from "node:url";
import { dirname, join } from "node:path";
import { mkdtempSync, rmSync, symlinkSync } from "node:fs";
import { availableParallelism, loadavg, tmpdir } from "node:os";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const load = () => loadavg().map((l) => l.toFixed(1)).join(" ");

/** Bundles the layout bench of the interface at `uiRoot` into `outDir`; answers its module. */
async function bundle(uiRoot, outDir) {
  await build({
    root: uiRoot,
    configFile: false,
    logLevel: "warn",
    ssr: { noExternal: true },
    build: {
      ssr: true,
      outDir,
      emptyOutDir: true,
      minify: false,
      rollupOptions: {
        input: {
          layoutBench: join(uiRoot, "src/graph/bench/layoutBench.ts"),
          forceHelper: join(uiRoot, "src/graph/bench/forceHelperNode.ts"),
        },
        output: { entryFileNames: "[name].mjs", format: "es" },
      },
    },
  });
  return import(pathToFileURL(join(outDir, "layoutBench.mjs")).href);
}

const args = process.argv.slice(2);
const collisionOnly = args.includes("--collision");
if (collisionOnly) args.splice(args.indexOf("--collision"), 1);
const trace = args.includes("--trace");
if (trace) args.splice(args.indexOf("--trace"), 1);
const flag = args.indexOf("--helpers");
const given = flag >= 0 ? Number(args.splice(flag, 2)[1]) : NaN;
const sizes = args.map(Number).filter((n) => Number.isInteger(n) && n > 0);
const before = process.env.GRAPH_LAYOUT_BEFORE;

const scratch = mkdtempSync(join(tmpdir(), "graph-layout-bench-"));
try {
  const outDir = join(scratch, "this");
  const mod = await bundle(root, outDir);
  // The layout worker's own rule for the number of helpers, unless given.
  const count = Number.isInteger(given) && given >= 0 ? given : mod.helperCount(availableParallelism());
  const helpers = { file: join(outDir, "forceHelper.mjs"), count, minNodes: mod.HELPER_MIN_NODES };
  // Wall-clock figures: a busy machine inflates them.
  console.log(`[graph-layout] load average ${load()}`);
  if (before) {
    const old = join(scratch, "before");
    const repo = join(root, "..");
    execFileSync("git", ["-C", repo, "worktree", "add", "--detach", old, before], { stdio: "ignore" });
    try {
      symlinkSync(join(root, "node_modules"), join(old, "ui", "node_modules"));
      const oldOut = join(scratch, "before-out");
      const oldMod = await bundle(join(old, "ui"), oldOut);
      const builds = [
        [`before ${before}`, oldMod, { ...helpers, file: join(oldOut, "forceHelper.mjs") }],
        ["this checkout", mod, helpers],
      ];
      const rounds = Number(process.env.GRAPH_LAYOUT_ROUNDS ?? 3);
      console.log(`[graph-layout] force helpers: ${count} from ${helpers.minNodes} memos on, in both`);
      const f = (v) => v.toFixed(1);
      /** Per build and size, each round's figures, for the medians at the end. */
      const figures = new Map();
      for (let round = 1; round <= rounds; round++) {
        for (const n of sizes.length ? sizes : [20000]) {
          for (const [label, m, h] of builds) {
            const r = await m.measureLayout(n, { helpers: h });
            const key = `${label}, n=${n}`;
            if (!figures.has(key)) figures.set(key, []);
            figures.get(key).push(r);
            const q = r.quality;
            console.log(
              `[graph-layout] ${label}, round ${round}: n=${n} tick median=${f(r.medianTickMs)}ms p95=${f(r.p95TickMs)}ms ` +
                `fastest=${f(r.minTickMs)}ms collision median=${f(r.medianCollideMs)}ms ticks to settle=${r.ticksToSettle} ` +
                `settle wall time=${f(r.settleMs)}ms; overlapping pills=${q.overlaps} mean link length=${f(q.meanLinkLength)} ` +
                `mean distance to anchor=${f(q.meanAnchorDistance)} (load average ${load()})`,
            );
            const t = m.measureForces(n);
            console.log(
              `[graph-layout] ${label}, round ${round}: n=${n} one thread, per force (median of 40 ticks): ` +
                `many-body=${f(t.charge)}ms link=${f(t.link)}ms collision=${f(t.collide)}ms ` +
                `centre+x+y=${f((t.center ?? 0) + (t.x ?? 0) + (t.y ?? 0))}ms of ${f(t.tick)}ms`,
            );
          }
        }
      }
      // The middle round of each figure, and its spread, per build.
      const mid = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
      const span = (v) => `${f(Math.min(...v))}–${f(Math.max(...v))}`;
      for (const [key, rs] of figures) {
        const of = (pick) => rs.map(pick);
        console.log(
          `[graph-layout] ${key} over ${rs.length} rounds, median (range): tick median=${f(mid(of((r) => r.medianTickMs)))}ms ` +
            `(${span(of((r) => r.medianTickMs))}) p95=${f(mid(of((r) => r.p95TickMs)))}ms (${span(of((r) => r.p95TickMs))}) ` +
            `settle wall time=${f(mid(of((r) => r.settleMs)))}ms (${span(of((r) => r.settleMs))})`,
        );
      }
    } finally {
      execFileSync("git", ["-C", repo, "worktree", "remove", "--force", old], { stdio: "ignore" });
    }
  } else if (trace) {
    console.log(`[graph-layout] force helpers: ${count} from ${helpers.minNodes} memos on`);
    for (const line of await mod.runTickTrace(sizes.length ? sizes : undefined, helpers)) console.log(line);
    console.log(`[graph-layout] load average after ${load()}`);
  } else if (collisionOnly) {
    for (const line of mod.runCollisionBench(sizes.length ? sizes : undefined)) console.log(line);
    console.log(`[graph-layout] load average after ${load()}`);
  } else {
    for (const line of await mod.runLayoutBench(sizes.length ? sizes : undefined, helpers)) console.log(line);
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
