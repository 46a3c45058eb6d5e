// Prints the layout engine's figures at 1k, 5k and 20k memos and the packing of 5,000 two-memo
// components. Usage: node bench/graph-layout.mjs [--helpers N] [--collision] [sizes...]   (from ui/)
// --helpers sets the number of force helpers (0: one thread) in place of the worker's own rule.
// --collision prints only the collision alone on states of a settling layout (5k and 20k by
// default), the engine's collider and the earlier one taking turns.
// The TypeScript sources are bundled once with Vite's SSR build, then run natively; the force
// helpers run as Node worker threads, as many as the layout worker starts on this machine.

import { build } from "vite";
import { fileURLToPath, pathToFileURL } from "node:url";
import { dirname, join } from "node:path";
import { mkdtempSync, rmSync } from "node:fs";
import { availableParallelism, loadavg, tmpdir } from "node:os";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const outDir = mkdtempSync(join(tmpdir(), "graph-layout-bench-"));
try {
  await build({
    root,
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
          layoutBench: join(root, "src/graph/bench/layoutBench.ts"),
          forceHelper: join(root, "src/graph/bench/forceHelperNode.ts"),
        },
        output: { entryFileNames: "[name].mjs", format: "es" },
      },
    },
  });
  const mod = await import(pathToFileURL(join(outDir, "layoutBench.mjs")).href);
  const args = process.argv.slice(2);
  const collisionOnly = args.includes("--collision");
  if (collisionOnly) args.splice(args.indexOf("--collision"), 1);
  const flag = args.indexOf("--helpers");
  const given = flag >= 0 ? Number(args.splice(flag, 2)[1]) : NaN;
  const sizes = args.map(Number).filter((n) => Number.isInteger(n) && n > 0);
  // The layout worker's own rule for the number of helpers, unless given.
  const count = Number.isInteger(given) && given >= 0 ? given : mod.helperCount(availableParallelism());
  const helpers = { file: join(outDir, "forceHelper.mjs"), count, minNodes: mod.HELPER_MIN_NODES };
  // Wall-clock figures: a busy machine inflates them.
  console.log(`[graph-layout] load average ${loadavg().map((l) => l.toFixed(1)).join(" ")}`);
  if (collisionOnly) {
    for (const line of mod.runCollisionBench(sizes.length ? sizes : undefined)) console.log(line);
    console.log(`[graph-layout] load average after ${loadavg().map((l) => l.toFixed(1)).join(" ")}`);
  } else {
    for (const line of await mod.runLayoutBench(sizes.length ? sizes : undefined, helpers)) console.log(line);
  }
} finally {
  rmSync(outDir, { recursive: true, force: true });
}
