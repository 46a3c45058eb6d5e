// Prints the layout engine's figures at 1k, 5k and 20k memos and the packing of 5,000 two-memo
// components. Usage: node bench/graph-layout.mjs [sizes...]   (from ui/)
// The TypeScript sources are bundled once with Vite's SSR build, then run natively.

import { build } from "vite";
import { fileURLToPath, pathToFileURL } from "node:url";
import { dirname, join } from "node:path";
import { mkdtempSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const outDir = mkdtempSync(join(tmpdir(), "graph-layout-bench-"));
try {
  await build({
    root,
    configFile: false,
    logLevel: "warn",
    ssr: { noExternal: true },
    build: {
      ssr: join(root, "src/graph/bench/layoutBench.ts"),
      outDir,
      emptyOutDir: true,
      minify: false,
      rollupOptions: { output: { entryFileNames: "layoutBench.mjs", format: "es" } },
    },
  });
  const mod = await import(pathToFileURL(join(outDir, "layoutBench.mjs")).href);
  const sizes = process.argv.slice(2).map(Number).filter((n) => Number.isInteger(n) && n > 0);
  // Wall-clock figures: a busy machine inflates them.
  console.log(`[graph-layout] load average ${loadavg().map((l) => l.toFixed(1)).join(" ")}`);
  for (const line of mod.runLayoutBench(sizes.length ? sizes : undefined)) console.log(line);
} finally {
  rmSync(outDir, { recursive: true, force: true });
}
