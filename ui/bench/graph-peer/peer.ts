// The baseline of the render benchmark: the same generated graph as the graph benchmark page,
// drawn by a general WebGL graph library, every memo moved each frame by the same jitter.
// Only the benchmark builds this page; the product never does.

import Graph from "graphology";
import Sigma from "sigma";
import { generateGraph } from "../../src/graph/bench/generate";
import { parseCount } from "../../src/graph/bench/benchModel";
import { mulberry32 } from "../../src/graph/random";
import { PILL_CORNER_RADIUS, PILL_HEIGHT } from "../../src/graph/pill";

/** A circle of the pill's area, so both draw about as many pixels per memo. */
function radiusOfPill(width: number): number {
  const area = width * PILL_HEIGHT - (4 - Math.PI) * PILL_CORNER_RADIUS * PILL_CORNER_RADIUS;
  return Math.sqrt(area / Math.PI);
}

async function start(): Promise<void> {
  await document.fonts.ready;
  const count = parseCount(location.search);
  const data = generateGraph(count);
  const graph = new Graph({ type: "undirected" });
  for (const n of data.nodes) {
    graph.addNode(n.id, { x: n.x, y: -n.y, size: radiusOfPill(n.width), color: n.communityColor, label: n.name });
  }
  for (const l of data.links) graph.addEdgeWithKey(l.id, l.source, l.target, { size: 1, color: "#4a4f58" });
  const base = data.nodes.map((n) => ({ x: n.x, y: -n.y }));
  const draw = mulberry32(1);
  const phase = Float64Array.from(data.nodes, () => draw() * 2 * Math.PI);

  const container = document.getElementById("graph")!;
  // Sizes in scene units that scale with the zoom, as the pills do.
  const sigma = new Sigma(graph, container, {
    itemSizesReference: "positions",
    zoomToSizeRatioFunction: (ratio) => ratio,
    minEdgeThickness: 1,
    labelColor: { color: "#dfe3ea" },
    labelFont: "system-ui, -apple-system, BlinkMacSystemFont, sans-serif",
    labelSize: 11.5,
    labelWeight: "500",
  });
  const w = window as unknown as { __peerReady?: boolean; __peer?: Sigma };
  w.__peer = sigma;

  const jitter = new URLSearchParams(location.search).get("jitter") !== "0";
  const loop = (now: number) => {
    if (jitter) {
      const t = now / 1000;
      let i = 0;
      graph.updateEachNodeAttributes(
        (_, attrs) => {
          attrs.x = base[i].x + 0.25 * Math.cos(t + phase[i]);
          attrs.y = base[i].y - 0.25 * Math.sin(1.1 * t + phase[i]);
          i++;
          return attrs;
        },
        { attributes: ["x", "y"] },
      );
    }
    requestAnimationFrame(loop);
  };
  requestAnimationFrame(loop);
  w.__peerReady = true;
}

start().catch((error: unknown) => {
  console.error("[graph-peer] failed to start", error);
  const pre = document.createElement("pre");
  pre.style.color = "#e06060";
  pre.textContent = error instanceof Error ? (error.stack ?? error.message) : String(error);
  document.body.append(pre);
});
