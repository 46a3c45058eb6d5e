import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { resolve } from "node:path";
const __dirname = import.meta.dirname;
import { existsSync } from "node:fs";
import { execFileSync } from "node:child_process";

/** The source revision the build is made from: QUENLOW_REVISION when the build is handed one
 *  (a source archive has no history), else the checkout's commit, marked when it has changes. */
function sourceRevision(): string {
  const given = process.env.QUENLOW_REVISION?.trim();
  if (given) return given;
  const git = (...args: string[]) =>
    execFileSync("git", args, { cwd: __dirname, stdio: ["ignore", "pipe", "ignore"] }).toString().trim();
  try {
    const commit = git("rev-parse", "--short=10", "HEAD");
    return git("status", "--porcelain", "--untracked-files=no") ? `${commit}-modified` : commit;
  } catch {
    return "unknown";
  }
}

// Two pages: the interface shown in both windows, and the graph benchmark page.
export default defineConfig({
  plugins: [react()],
  define: { __QUENLOW_REVISION__: JSON.stringify(sourceRevision()) },
  base: "/",
  build: {
    outDir: "dist",
    assetsDir: "assets",
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      input: {
        main: resolve(__dirname, "index.html"),
        ...(existsSync(resolve(__dirname, "graph-bench/index.html"))
          ? { "graph-bench": resolve(__dirname, "graph-bench/index.html") }
          : {}),
      },
    },
  },
  worker: { format: "es" },
  server: { port: 1420, strictPort: true },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    environment: "node",
    testTimeout: 20000,
  },
});
