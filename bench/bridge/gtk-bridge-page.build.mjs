// Bundles gtk-bridge-page.ts, with the interface modules it imports, into one script for the
// desktop bridge benchmark: node bench/bridge/gtk-bridge-page.build.mjs OUT_FILE.
import { writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = (p) => fileURLToPath(new URL(p, import.meta.url));
const require = createRequire(new URL("../../ui/package.json", import.meta.url));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);
const out = await build({
  root: here("../../ui"),
  configFile: false,
  logLevel: "silent",
  build: {
    write: false,
    minify: false,
    lib: { entry: here("./gtk-bridge-page.ts"), formats: ["es"], fileName: "page" },
    rollupOptions: { output: { codeSplitting: false } },
  },
});
const chunks = (Array.isArray(out) ? out[0] : out).output.filter((o) => o.type === "chunk");
if (chunks.length !== 1) throw new Error(`expected one script, got ${chunks.length}`);
writeFileSync(process.argv[2], chunks[0].code);
