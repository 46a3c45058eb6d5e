// The graph view's drawing and its surface: a frame drawn at the next animation frame, the
// layout engine's reports turned into node positions, the GPU surface made once the window is
// accelerated, and the view's size followed from its first frame.

import type { Application } from "pixi.js";
import { accelerateWindow } from "../../../host/shell";
import { createLayoutEngine } from "../../../graph/layoutClient";
import { GRAPH, centredOn, communityColor, easeHover, fitTransform } from "./graphModel";
import { reducedMotion, type GraphRefs } from "./graphRefs";

export interface GraphDrawing {
  /** Draws at the next animation frame (once, however often asked before it). */
  draw(): void;
  /** Centres on or fits the memos as a start or a focus asked, once they have positions; draws. */
  applyPending(): void;
}

export function graphDrawing(g: GraphRefs): GraphDrawing {
  const drawNow = () => {
    g.frame.current = null;
    const r = g.renderer.current;
    if (!r) return;
    const t = g.transform.current;
    r.setColorMode(t.k < GRAPH.communityBelow);
    r.render({
      transform: t,
      size: g.size.current,
      selectedId: g.selected.current,
      focusNodeId: g.focus.current,
      focusRingRadii: g.ringRadii.current,
      hoveredId: g.hover.current.id,
      hoverProgress: g.hover.current.progress,
    }, g.moved.current);
    g.moved.current = false;
    // The hover eases toward its target over the next frames.
    const h = g.hover.current;
    const target = h.id ? 1 : 0;
    if (h.progress !== target) {
      h.progress = easeHover(h.progress, target, reducedMotion());
      draw();
    }
  };
  const draw = () => {
    if (g.frame.current === null) g.frame.current = requestAnimationFrame(drawNow);
  };
  const applyPending = () => {
    const list = g.nodes.current;
    if (g.pendingCentre.current !== null) {
      const target = list.find((n) => n.id === g.pendingCentre.current);
      if (target && Number.isFinite(target.x)) {
        g.transform.current = centredOn(target, g.transform.current, g.size.current);
        g.pendingCentre.current = null;
      }
    }
    if (g.pendingFit.current && g.focus.current === null) {
      const fit = fitTransform(list, g.size.current, GRAPH.minZoomFloor, 1);
      if (fit) {
        g.transform.current = fit;
        g.pendingFit.current = false;
      }
    }
    draw();
  };
  return { draw, applyPending };
}

// The probe's context is given back at once: the web view keeps only a few live contexts,
// and one left to the collector holds its memory until then.
const canDrawWebGL2 = () => {
  try {
    const probe = document.createElement("canvas").getContext("webgl2");
    probe?.getExtension("WEBGL_lose_context")?.loseContext();
    return probe !== null;
  } catch {
    return false;
  }
};

/**
 * Starts the layout engine and the GPU surface of a mounted view; answers what stops them.
 * `draw` is read at each report, so the latest render's drawing is used.
 */
export function mountGraphSurface(g: GraphRefs, draw: { current: () => void }, applyPending: () => void, onReady: () => void): () => void {
  let live = true;
  let app: Application | null = null;
  g.engine.current = createLayoutEngine(
    {
      onPositions: (gen, positions) => {
        if (gen !== g.gen.current) return;
        const list = g.nodes.current;
        for (let i = 0; i < list.length && 2 * i + 1 < positions.length; i++) {
          list[i].x = positions[2 * i];
          list[i].y = positions[2 * i + 1];
        }
        g.moved.current = true;
        draw.current();
      },
      onMeta: (gen, community, radii) => {
        if (gen !== g.gen.current) return;
        g.nodes.current.forEach((n, i) => {
          const c = community[i] ?? -1;
          n.community = c;
          n.communityColor = c >= 0 ? communityColor(c) : null;
        });
        if (radii.join() !== g.ringRadii.current.join()) g.ringRadii.current = radii;
        g.renderer.current?.setData(g.nodes.current, g.links.current);
        draw.current();
      },
      onReady: (gen) => {
        if (gen !== g.gen.current) return;
        onReady();
      },
      onSettled: () => {},
    },
    // Told without making a WebGL context: none may exist before the window is accelerated.
    { useWorker: typeof WebGL2RenderingContext !== "undefined" },
  );

  (async () => {
    // The window's switch goes on beside the fonts and the module, so it holds nothing up.
    const [{ Application, GraphRenderer }] = await Promise.all([import("./gpu"), document.fonts?.ready, accelerateWindow()]);
    if (!live || !g.gl.current || !canDrawWebGL2()) return;
    const created = new Application();
    await created.init({
      preference: "webgl",
      autoStart: false,
      sharedTicker: false,
      // The programs antialias their own edges; multisampling would cost every pixel four times.
      antialias: false,
      backgroundAlpha: 0,
      resolution: window.devicePixelRatio || 1,
      autoDensity: true,
      powerPreference: "high-performance",
      width: g.size.current.w,
      height: g.size.current.h,
    });
    if (!live || !g.gl.current) {
      created.destroy(true, { children: true });
      return;
    }
    app = created;
    // The view may have been measured while the surface was being made: it takes that size,
    // not the one it was asked for.
    app.renderer.resize(g.size.current.w, g.size.current.h);
    app.stage.eventMode = "none";
    app.canvas.className = "node-graph__gl-canvas";
    g.gl.current.append(app.canvas);
    g.renderer.current = new GraphRenderer(app);
    g.renderer.current.setData(g.nodes.current, g.links.current);
    draw.current();
  })().catch((error: unknown) => console.error("[graph-view] drawing surface failed", error));

  const root = g.root.current!;
  const observer = new ResizeObserver(() => {
    const box = root.getBoundingClientRect();
    if (box.width < 1 || box.height < 1) return;
    g.size.current = { w: box.width, h: box.height };
    app?.renderer.resize(box.width, box.height);
    const pointer = g.pointer.current;
    if (pointer) {
      pointer.width = box.width;
      pointer.height = box.height;
    }
    applyPending();
  });
  observer.observe(root);

  return () => {
    live = false;
    observer.disconnect();
    if (g.frame.current !== null) cancelAnimationFrame(g.frame.current);
    g.frame.current = null;
    g.engine.current?.dispose();
    g.engine.current = null;
    g.renderer.current?.destroy();
    g.renderer.current = null;
    app?.destroy(true, { children: true });
  };
}
