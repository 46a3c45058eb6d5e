// The graph benchmark page: the renderer on generated graphs of up to 20,000 memos.

import { Application } from "pixi.js";
import "pixi.js/unsafe-eval";
import { GraphRenderer } from "../renderer";
import type { RenderParams, Transform } from "../renderTypes";
import {
  BENCH_TEXT,
  COUNT_CHOICES,
  FRAME_WINDOW,
  fitTransform,
  parseCount,
  statsText,
  zoomAt,
} from "./benchModel";
import { generateGraph, type BenchGraph } from "./generate";
import { mulberry32 } from "../random";
import "./bench.css";

interface Overlay {
  stats: HTMLPreElement;
  count: HTMLSelectElement;
  jitter: HTMLInputElement;
  community: HTMLInputElement;
}

function checkbox(label: string): [HTMLLabelElement, HTMLInputElement] {
  const wrap = document.createElement("label");
  wrap.className = "graph-bench__option";
  const input = document.createElement("input");
  input.type = "checkbox";
  wrap.append(input, document.createTextNode(` ${label}`));
  return [wrap, input];
}

function buildOverlay(current: number): Overlay {
  const panel = document.createElement("div");
  panel.className = "graph-bench__overlay";
  const stats = document.createElement("pre");
  stats.className = "graph-bench__stats";
  const choice = document.createElement("label");
  choice.className = "graph-bench__option";
  const count = document.createElement("select");
  count.className = "graph-bench__count";
  for (const n of COUNT_CHOICES) {
    const option = document.createElement("option");
    option.value = String(n);
    option.textContent = String(n);
    if (n === current) option.selected = true;
    count.append(option);
  }
  if (!COUNT_CHOICES.includes(current as (typeof COUNT_CHOICES)[number])) count.selectedIndex = -1;
  choice.append(document.createTextNode(`${BENCH_TEXT.nodesChoice} `), count);
  const [jitterWrap, jitter] = checkbox(BENCH_TEXT.jitter);
  const [communityWrap, community] = checkbox(BENCH_TEXT.community);
  const hint = document.createElement("div");
  hint.className = "graph-bench__hint";
  hint.textContent = BENCH_TEXT.hint;
  panel.append(stats, choice, jitterWrap, communityWrap, hint);
  document.body.append(panel);
  return { stats, count, jitter, community };
}

async function start(): Promise<void> {
  await document.fonts.ready;
  const app = new Application();
  await app.init({
    preference: "webgl",
    // The programs antialias their own edges; multisampling would cost every pixel four times.
    antialias: false,
    background: 0x14161c,
    resolution: window.devicePixelRatio || 1,
    autoDensity: true,
    resizeTo: window,
    powerPreference: "high-performance",
    autoStart: false,
    sharedTicker: false,
  });
  app.canvas.classList.add("graph-bench__canvas");
  document.body.append(app.canvas);
  const rendererName = app.renderer.name === "webgpu" ? "WebGPU" : "WebGL";

  const renderer = new GraphRenderer(app);
  let count = parseCount(location.search);
  const overlay = buildOverlay(count);
  let graph: BenchGraph = generateGraph(count);
  let base: { x: number; y: number }[] = [];
  let phase = new Float64Array(0);
  let transform: Transform = { x: 0, y: 0, k: 1 };
  let params: RenderParams;
  const size = () => ({ w: window.innerWidth, h: window.innerHeight });

  const ringRadii = (new URLSearchParams(location.search).get("rings") ?? "").split(",").filter(Boolean).map(Number);
  const load = (n: number) => {
    count = n;
    graph = generateGraph(n);
    base = graph.nodes.map((node) => ({ x: node.x, y: node.y }));
    const draw = mulberry32(1);
    phase = Float64Array.from(graph.nodes, () => draw() * 2 * Math.PI);
    renderer.setData(graph.nodes, graph.links);
    renderer.setColorMode(overlay.community.checked);
    const { w, h } = size();
    transform = fitTransform(base, w, h);
    const middle = graph.nodes[Math.floor(graph.nodes.length / 2)]?.id ?? null;
    params = {
      transform,
      size: size(),
      selectedId: middle,
      focusNodeId: middle,
      // Screenshots of the focus rings: ?rings=120,240 (scene units).
      focusRingRadii: ringRadii,
      hoveredId: null,
      hoverProgress: 0,
    };
  };
  load(count);

  overlay.count.addEventListener("change", () => load(Number(overlay.count.value)));
  overlay.community.addEventListener("change", () => renderer.setColorMode(overlay.community.checked));

  const canvas = app.canvas;
  let drag: { x: number; y: number } | null = null;
  canvas.addEventListener("pointerdown", (e) => {
    drag = { x: e.clientX, y: e.clientY };
    canvas.setPointerCapture(e.pointerId);
  });
  canvas.addEventListener("pointermove", (e) => {
    if (!drag) return;
    transform = { ...transform, x: transform.x + e.clientX - drag.x, y: transform.y + e.clientY - drag.y };
    drag = { x: e.clientX, y: e.clientY };
  });
  const endDrag = () => (drag = null);
  canvas.addEventListener("pointerup", endDrag);
  canvas.addEventListener("pointercancel", endDrag);
  canvas.addEventListener(
    "wheel",
    (e) => {
      e.preventDefault();
      transform = zoomAt(transform, e.deltaY, e.clientX, e.clientY);
    },
    { passive: false },
  );

  const frameTimes: number[] = [];
  let last: number | null = null;
  let frame = 0;
  const loop = (now: number) => {
    if (last !== null) {
      frameTimes.push(now - last);
      if (frameTimes.length > FRAME_WINDOW) frameTimes.shift();
    }
    last = now;
    const jitter = overlay.jitter.checked;
    if (jitter) {
      const t = now / 1000;
      const nodes = graph.nodes;
      for (let i = 0; i < nodes.length; i++) {
        nodes[i].x = base[i].x + 0.25 * Math.cos(t + phase[i]);
        nodes[i].y = base[i].y + 0.25 * Math.sin(1.1 * t + phase[i]);
      }
    }
    params = { ...params, transform, size: size() };
    renderer.render(params, jitter);
    if (frame++ % 10 === 0) {
      overlay.stats.textContent = statsText({
        frameTimes,
        nodes: graph.nodes.length,
        edges: graph.links.length,
        stats: renderer.getStats(),
        zoom: transform.k,
        renderer: rendererName,
      });
    }
    requestAnimationFrame(loop);
  };
  requestAnimationFrame(loop);
}

start().catch((error: unknown) => {
  console.error(BENCH_TEXT.failed, error);
  const pre = document.createElement("pre");
  pre.className = "graph-bench__error";
  pre.textContent = error instanceof Error ? (error.stack ?? error.message) : String(error);
  document.body.append(pre);
});
