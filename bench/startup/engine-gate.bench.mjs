// What the web engine itself takes, from a page's navigation to its first painted frame, for
// three pages of growing weight, shown in webview_floor_bench's bare view (painted on the
// processor, as the main window is at start): a one-line page; the setup gate as static HTML
// with the interface's style sheet (the markup React makes for it, rendered here beforehand);
// and React building that gate from a script of its own (React, the gate and its pieces, the
// same style sheet). The first two are the engine's floor for the no-workspace window's own
// path; the third adds what running the interface's code costs before any host call.
// Needs the built bench/webview_floor_bench, Xvfb and dbus. Run from the repository root:
// node bench/startup/engine-gate.bench.mjs. QUENLOW_BENCH_RUNS runs per page (default 7),
// alternating. Prints figures only.

import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const ROOT = fileURLToPath(new URL("../../", import.meta.url));
const UI = join(ROOT, "ui");
const FLOOR = process.env.QUENLOW_FLOOR_VIEW ?? join(ROOT, "build", "bench", "webview_floor_bench");
const RUNS = Number(process.env.QUENLOW_BENCH_RUNS ?? 7);

// A display and a session bus of the benchmark's own, as for the cold-start benchmark.
if (!process.env.QUENLOW_ENGINE_GATE_DISPLAY) {
  const run = spawnSync(
    "xvfb-run",
    ["-a", "-s", "-screen 0 1280x900x24", "dbus-run-session", "--", process.execPath, fileURLToPath(import.meta.url)],
    { stdio: "inherit", env: { ...process.env, QUENLOW_ENGINE_GATE_DISPLAY: "1" } },
  );
  process.exit(run.status ?? 1);
}

const { build, createServer } = await import(pathToFileURL(join(UI, "node_modules/vite/dist/node/index.js")).href);
const require = createRequire(join(UI, "package.json"));

/** Posts the page's clock once the frame being prepared has painted, as the interface's marks do. */
const MARK = "requestAnimationFrame(() => setTimeout(() => webkit.messageHandlers.mark.postMessage(performance.now()), 0))";

/** The setup gate's markup, as React renders it with the gate's features installed. */
async function gateMarkup() {
  const server = await createServer({ root: UI, configFile: false, logLevel: "warn", server: { middlewareMode: true }, appType: "custom" });
  try {
    const { renderToStaticMarkup } = require("react-dom/server");
    const { createElement } = require("react");
    const { installFeatures } = await server.ssrLoadModule("/src/features.ts");
    const { SetupGate } = await server.ssrLoadModule("/src/setup/SetupForms.tsx");
    installFeatures();
    return renderToStaticMarkup(createElement(SetupGate, { mode: "gate", onFinish: () => {} }));
  } finally {
    await server.close();
  }
}

const ENTRY = "\0engine-gate-entry";

/** One classic script (React rendering the gate, then the mark) and one style sheet, in `out`. */
async function buildGateScript(out) {
  const entry = `
    import { createElement, useEffect } from "react";
    import { createRoot } from "react-dom/client";
    import "${join(UI, "src/styles/index.css")}";
    import { installFeatures } from "${join(UI, "src/features.ts")}";
    import { SetupGate } from "${join(UI, "src/setup/SetupForms.tsx")}";
    function Marked() {
      useEffect(() => { ${MARK}; }, []);
      return createElement(SetupGate, { mode: "gate", onFinish: () => {} });
    }
    installFeatures();
    createRoot(document.getElementById("root")).render(createElement(Marked));
  `;
  await build({
    root: UI,
    configFile: false,
    // Its notes on the libraries' module directives are not figures.
    logLevel: "error",
    base: "./",
    plugins: [
      {
        name: "engine-gate-entry",
        resolveId: (id) => (id === ENTRY ? id : null),
        load: (id) => (id === ENTRY ? entry : null),
        // What the gate loads when first used stays out of its script, as in the application.
        resolveDynamicImport: () => false,
      },
    ],
    build: {
      outDir: out,
      emptyOutDir: true,
      cssCodeSplit: false,
      modulePreload: false,
      rollupOptions: { input: ENTRY, output: { format: "iife", entryFileNames: "gate.js", assetFileNames: "[name][extname]", codeSplitting: false } },
    },
  });
  const css = readdirSync(out).find((f) => f.endsWith(".css"));
  if (!css) throw new Error("the gate's build made no style sheet");
  return css;
}

function page(head, body) {
  return `<!doctype html><html><head><meta charset="utf-8">${head}</head><body>${body}</body></html>`;
}

/** The page's own time from its navigation to its first frame, in one fresh bare view. */
function pageRun(uri) {
  const child = spawn(FLOOR, ["--view", "cpu-page", uri], { stdio: ["ignore", "pipe", "ignore"] });
  return new Promise((done, fail) => {
    let text = "";
    const timer = setTimeout(() => fail(new Error(`no first frame of ${uri}`)), 30_000);
    child.stdout.on("data", (chunk) => {
      text += chunk.toString();
      const m = /page-first-frame ([\d.]+)/.exec(text);
      if (!m) return;
      clearTimeout(timer);
      const exited = new Promise((r) => child.once("exit", r));
      child.kill("SIGTERM");
      exited.then(() => done(Number(m[1])));
    });
  });
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

const out = mkdtempSync(join(tmpdir(), "quenlow-engine-gate-"));
try {
  const css = await buildGateScript(out);
  const markup = await gateMarkup();
  const link = `<link rel="stylesheet" href="${css}">`;
  writeFileSync(join(out, "line.html"), page("", `<h1>Hello</h1><script>${MARK}</script>`));
  writeFileSync(join(out, "static.html"), page(link, `<div id="root">${markup}</div><script>${MARK}</script>`));
  writeFileSync(join(out, "react.html"), page(`${link}<script src="gate.js" defer></script>`, `<div id="root"></div>`));
  const pages = [
    { name: "a one-line page", file: "line.html" },
    { name: "the setup gate as static HTML", file: "static.html" },
    { name: "React building the setup gate", file: "react.html" },
  ];
  const script = readFileSync(join(out, "gate.js")).length;
  console.log(
    `the engine alone, navigation to first painted frame (bare view, painted on the processor), ms, median of ${RUNS} after one warm-up run; ` +
      `the gate's script ${script} bytes`,
  );
  const uri = (file) => pathToFileURL(join(out, file)).href;
  for (const p of pages) await pageRun(uri(p.file));
  const times = new Map(pages.map((p) => [p.file, []]));
  for (let i = 0; i < RUNS; i++) for (const p of pages) times.get(p.file).push(await pageRun(uri(p.file)));
  for (const p of pages) {
    const t = times.get(p.file);
    console.log(`  ${p.name}: ${median(t).toFixed(0)} (${Math.min(...t).toFixed(0)}–${Math.max(...t).toFixed(0)})`);
  }
} finally {
  rmSync(out, { recursive: true, force: true });
}
