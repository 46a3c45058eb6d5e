import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { resolve } from "node:path";
const __dirname = import.meta.dirname;
import { existsSync } from "node:fs";

// Two pages: the interface shown in both windows, and the graph benchmark page.
export default defineConfig({
  plugins: [react()],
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
