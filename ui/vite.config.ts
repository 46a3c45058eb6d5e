import { defineConfig } from "vitest/config";
import type { Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { basemapAssets } from "./basemap/index.ts";
import { LATER_SCRIPTS_META } from "./src/kit/laterScripts.ts";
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

/**
 * Modules whose own code does nothing at load that the page relies on (no registration, no
 * global): an import of them that uses nothing is dropped. The bundler cannot prove that of
 * the Markdown reader and the recurrence library, nor of the memo service's barrel, so the
 * first frame's script would carry them (and what they import) for nothing.
 */
const PURE_MODULES = [/\/node_modules\/marked\//, /\/node_modules\/rrule\//, /\/src\/services\/node\.service\.ts$/];

const GRAPH_RENDERER = resolve(__dirname, "src/graph/renderer.ts");

/**
 * The graph renderer (the GPU drawing code with pixi.js) is a script of its own that the
 * graph view loads; the app page preloads it, so opening the graph does not wait for the
 * download and compile of its largest dependency. The page names the scripts in a meta
 * element and preloads them once the memo list is whole (kit/laterScripts.ts): as links of
 * the page they would be read and compiled before the main script runs.
 */
function preloadGraphRenderer(): Plugin {
  return {
    name: "quenlow-preload-graph-renderer",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, ctx) {
        const bundle = ctx.bundle;
        if (!bundle || resolve(ctx.filename) !== resolve(__dirname, "index.html")) return;
        const renderer = Object.values(bundle).find((c) => c.type === "chunk" && c.facadeModuleId === GRAPH_RENDERER);
        if (!renderer) throw new Error("the graph renderer's chunk is missing from the build");
        // The renderer and the chunks it imports, each once, after what the page already preloads.
        const files: string[] = [];
        const visit = (fileName: string) => {
          if (files.includes(fileName)) return;
          files.push(fileName);
          const chunk = bundle[fileName];
          if (chunk?.type === "chunk") chunk.imports.forEach(visit);
        };
        visit(renderer.fileName);
        const later = files.filter((file) => !html.includes(`"/${file}"`)).map((file) => `/${file}`);
        return [{ tag: "meta", attrs: { name: LATER_SCRIPTS_META, content: later.join(" ") }, injectTo: "head" as const }];
      },
    },
  };
}

/** The font faces the main window's first frame draws with (the sidebar, the list's cards and
 *  their mono captions); the others load when some text first needs them. */
const FIRST_FRAME_FACES = [
  "schibsted-grotesk-latin-600-normal",
  "spline-sans-mono-latin-400-normal",
  "spline-sans-mono-latin-500-normal",
  "spline-sans-mono-latin-600-normal",
];

/** Preloads the first frame's font faces, so they arrive with the main script instead of
 *  after the first layout asks for them (and the text is drawn again in them). */
function preloadFirstFrameFonts(): Plugin {
  return {
    name: "quenlow-preload-first-frame-fonts",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, ctx) {
        const bundle = ctx.bundle;
        if (!bundle || resolve(ctx.filename) !== resolve(__dirname, "index.html")) return;
        const faces = FIRST_FRAME_FACES.map((face) => {
          const file = Object.values(bundle).find(
            (a) => a.type === "asset" && a.fileName.startsWith(`assets/${face}-`) && a.fileName.endsWith(".woff2"),
          );
          if (!file) throw new Error(`the font face ${face} is missing from the build`);
          return file;
        });
        return faces.map((a) => ({
          tag: "link",
          attrs: { rel: "preload", as: "font", type: "font/woff2", crossorigin: true, href: `/${a.fileName}` },
          injectTo: "head" as const,
        }));
      },
    },
  };
}

// Two pages: the interface shown in both windows, and the graph benchmark page; beside them
// the application's own tile server (the world basemap, its glyphs and sprite).
export default defineConfig({
  plugins: [react(), preloadGraphRenderer(), preloadFirstFrameFonts(), basemapAssets()],
  define: { __QUENLOW_REVISION__: JSON.stringify(sourceRevision()) },
  base: "/",
  build: {
    outDir: "dist",
    assetsDir: "assets",
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      treeshake: { moduleSideEffects: (id: string) => !PURE_MODULES.some((pattern) => pattern.test(id)) },
      input: {
        main: resolve(__dirname, "index.html"),
        "graph-renderer": GRAPH_RENDERER,
        ...(existsSync(resolve(__dirname, "graph-bench/index.html"))
          ? { "graph-bench": resolve(__dirname, "graph-bench/index.html") }
          : {}),
      },
    },
  },
  worker: { format: "es" },
  server: { port: 1420, strictPort: true },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "basemap/**/*.test.ts"],
    environment: "node",
    testTimeout: 20000,
  },
});
