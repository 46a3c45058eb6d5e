// Build of the render benchmark's two pages: the graph benchmark page and its baseline, the peer
// page. Separate from the product's build, so the peer library never reaches the product.
import { defineConfig } from "vite";
import { resolve } from "node:path";

const ui = resolve(import.meta.dirname, "../..");

export default defineConfig({
  root: ui,
  base: "/",
  logLevel: "warn",
  build: {
    outDir: process.env.GRAPH_PEER_OUT ?? resolve(ui, "node_modules/.graph-peer-bench"),
    emptyOutDir: true,
    chunkSizeWarningLimit: 8192,
    rollupOptions: {
      input: {
        bench: resolve(ui, "graph-bench/index.html"),
        peer: resolve(ui, "bench/graph-peer/index.html"),
      },
    },
  },
});
