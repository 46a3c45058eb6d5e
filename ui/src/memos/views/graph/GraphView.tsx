// The graph view (block `node-graph`): the filtered memos and their links as a force-directed
// graph. The layout worker places the memos, the renderer draws them; this view owns the node
// objects, pan and zoom, picking, hover, selection, dragging and pinning.

import { useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { Application } from "pixi.js";
import { useKeyLayer } from "../../../app/keys";
import { accelerateWindow } from "../../../host/shell";
import { createLayoutEngine } from "../../../graph/layoutClient";
import type { LayoutEngine } from "../../../graph/layoutTypes";
import { PillCollider } from "../../../graph/pillCollision";
import type { GraphRenderer } from "../../../graph/renderer";
import type { RenderLink, Transform, ViewSize } from "../../../graph/renderTypes";
import { ContextMenu, type ContextMenuItem } from "../../ContextMenu";
import { isTextEntryTarget } from "../../keys";
import { TEXTS } from "../../texts";
import { PreviewCard } from "../preview/PreviewCard";
import type { MemoViewProps } from "../viewProps";
import { VIEW_TEXTS } from "../viewTexts";
import {
  GRAPH,
  buildGraph,
  centredOn,
  communityColor,
  easeHover,
  fitTransform,
  minZoom,
  pick,
  revealed,
  stateOf,
  stepTo,
  wheelZoom,
  type GraphNode,
} from "./graphModel";
import "./graph-view.css";

const MENU_MARGINS = { right: 220, bottom: 260 };

type Press =
  | { kind: "pan"; startX: number; startY: number; origin: Transform; moved: boolean; pointerId: number }
  | { kind: "node"; index: number; startX: number; startY: number; nodeX: number; nodeY: number; moved: boolean; pointerId: number };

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

const reducedMotion = () => typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;

export function GraphView(props: MemoViewProps) {
  const { rows, edges, focusNodeId, focusDepth, onHighlightChange } = props;
  const rootRef = useRef<HTMLDivElement>(null);
  const glRef = useRef<HTMLDivElement>(null);
  const pointerRef = useRef<HTMLCanvasElement>(null);

  const nodes = useRef<GraphNode[]>([]);
  const links = useRef<RenderLink[]>([]);
  const transform = useRef<Transform>({ x: 0, y: 0, k: 1 });
  const size = useRef<ViewSize>(GRAPH.defaultSize);
  const gen = useRef(0);
  const engine = useRef<LayoutEngine | null>(null);
  const renderer = useRef<GraphRenderer | null>(null);
  const pinned = useRef(new Set<string>());
  const ringRadii = useRef<number[]>([]);
  const hover = useRef<{ id: string | null; progress: number; sampled: number }>({ id: null, progress: 0, sampled: 0 });
  const pendingCentre = useRef<string | null>(null);
  const pendingFit = useRef(false);
  const previousFocus = useRef<{ id: string | null; depth: number } | null>(null);
  const press = useRef<Press | null>(null);
  const swallowClick = useRef(false);
  const frame = useRef<number | null>(null);
  /** Memos moved since the last frame: the renderer rewrites its records only when told. */
  const moved = useRef(true);
  const collider = useMemo(() => new PillCollider(), []);

  const [ready, setReady] = useState(false);
  const readyRef = useRef(false);
  const [readyCount, setReadyCount] = useState(0);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const selected = useRef<string | null>(null);
  selected.current = selectedId;
  const [menu, setMenu] = useState<{ id: string; x: number; y: number } | null>(null);
  const [cursor, setCursor] = useState<"grab" | "grabbing" | "pointer">("grab");
  const shown = useMemo(() => new Map(rows.map((r) => [r.node.id, r])), [rows]);
  const focusRef = useRef(focusNodeId);
  focusRef.current = focusNodeId;

  // ------------------------------------------------------------------------------------------
  // Drawing

  const drawNow = () => {
    frame.current = null;
    const r = renderer.current;
    if (!r) return;
    const t = transform.current;
    r.setColorMode(t.k < GRAPH.communityBelow);
    r.render({
      transform: t,
      size: size.current,
      selectedId: selected.current,
      focusNodeId: focusRef.current,
      focusRingRadii: ringRadii.current,
      hoveredId: hover.current.id,
      hoverProgress: hover.current.progress,
    }, moved.current);
    moved.current = false;
    // The hover eases toward its target over the next frames.
    const h = hover.current;
    const target = h.id ? 1 : 0;
    if (h.progress !== target) {
      h.progress = easeHover(h.progress, target, reducedMotion());
      draw();
    }
  };
  const draw = () => {
    if (frame.current === null) frame.current = requestAnimationFrame(drawNow);
  };
  const drawRef = useRef(draw);
  drawRef.current = draw;

  const applyPending = () => {
    const list = nodes.current;
    if (pendingCentre.current !== null) {
      const target = list.find((n) => n.id === pendingCentre.current);
      if (target && Number.isFinite(target.x)) {
        transform.current = centredOn(target, transform.current, size.current);
        pendingCentre.current = null;
      }
    }
    if (pendingFit.current && focusRef.current === null) {
      const fit = fitTransform(list, size.current, GRAPH.minZoomFloor, 1);
      if (fit) {
        transform.current = fit;
        pendingFit.current = false;
      }
    }
    draw();
  };

  // ------------------------------------------------------------------------------------------
  // Layout engine and GPU surface: once per mount

  useEffect(() => {
    let live = true;
    let app: Application | null = null;
    engine.current = createLayoutEngine(
      {
        onPositions: (g, positions) => {
          if (g !== gen.current) return;
          const list = nodes.current;
          for (let i = 0; i < list.length && 2 * i + 1 < positions.length; i++) {
            list[i].x = positions[2 * i];
            list[i].y = positions[2 * i + 1];
          }
          moved.current = true;
          drawRef.current();
        },
        onMeta: (g, community, radii) => {
          if (g !== gen.current) return;
          nodes.current.forEach((n, i) => {
            const c = community[i] ?? -1;
            n.community = c;
            n.communityColor = c >= 0 ? communityColor(c) : null;
          });
          if (radii.join() !== ringRadii.current.join()) ringRadii.current = radii;
          renderer.current?.setData(nodes.current, links.current);
          drawRef.current();
        },
        onReady: (g) => {
          if (g !== gen.current) return;
          readyRef.current = true;
          setReady(true);
          setReadyCount((n) => n + 1);
        },
        onSettled: () => {},
      },
      // Told without making a WebGL context: none may exist before the window is accelerated.
      { useWorker: typeof WebGL2RenderingContext !== "undefined" },
    );

    (async () => {
      // The window's switch goes on beside the fonts and the module, so it holds nothing up.
      const [{ Application, GraphRenderer }] = await Promise.all([import("./gpu"), document.fonts?.ready, accelerateWindow()]);
      if (!live || !glRef.current || !canDrawWebGL2()) return;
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
        width: size.current.w,
        height: size.current.h,
      });
      if (!live || !glRef.current) {
        created.destroy(true, { children: true });
        return;
      }
      app = created;
      // The view may have been measured while the surface was being made: it takes that size,
      // not the one it was asked for.
      app.renderer.resize(size.current.w, size.current.h);
      app.stage.eventMode = "none";
      app.canvas.className = "node-graph__gl-canvas";
      glRef.current.append(app.canvas);
      renderer.current = new GraphRenderer(app);
      renderer.current.setData(nodes.current, links.current);
      drawRef.current();
    })().catch((error: unknown) => console.error("[graph-view] drawing surface failed", error));

    const root = rootRef.current!;
    const observer = new ResizeObserver(() => {
      const box = root.getBoundingClientRect();
      if (box.width < 1 || box.height < 1) return;
      size.current = { w: box.width, h: box.height };
      app?.renderer.resize(box.width, box.height);
      const pointer = pointerRef.current;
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
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
      engine.current?.dispose();
      engine.current = null;
      renderer.current?.destroy();
      renderer.current = null;
      app?.destroy(true, { children: true });
    };
    // Mounted once; the callbacks read the refs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // ------------------------------------------------------------------------------------------
  // Layout input: rebuilt when the rows, the links or the focus change

  useEffect(() => {
    const build = buildGraph({
      previous: nodes.current,
      previousFocus: previousFocus.current,
      rows,
      edges,
      focusNodeId,
      focusDepth,
      reducedMotion: reducedMotion(),
    });
    if (build.focusChanged) pinned.current.clear();
    const focusMoved = previousFocus.current === null || previousFocus.current.id !== focusNodeId;
    previousFocus.current = { id: focusNodeId, depth: focusDepth };
    if (build.fitPending) pendingFit.current = true;
    if (focusMoved && focusNodeId !== null) {
      pendingCentre.current = focusNodeId;
      pendingFit.current = false;
    }
    nodes.current = build.nodes;
    links.current = build.links;
    renderer.current?.setData(build.nodes, build.links);
    // A rebuild before the first ready drops that ready (its generation is stale), so it
    // starts fresh again and waits for its own.
    const fresh = build.isFresh || !readyRef.current;
    if (fresh) {
      readyRef.current = false;
      setReady(false);
    }
    gen.current += 1;
    engine.current?.start(gen.current, build.input, fresh);
    draw();
    // draw reads refs only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [rows, edges, focusNodeId, focusDepth]);

  useEffect(() => {
    if (readyCount > 0) applyPending();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [readyCount]);

  // The selection is reported, and forgotten when its memo leaves the graph.
  useEffect(() => {
    if (selectedId && !shown.has(selectedId)) setSelectedId(null);
  }, [shown, selectedId]);
  const report = useRef(onHighlightChange);
  report.current = onHighlightChange;
  useEffect(() => {
    report.current(selectedId);
    draw();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedId]);
  useEffect(() => () => report.current(null), []);

  useKeyLayer("view", selectedId !== null && menu === null, (e) => {
    if (e.key !== "Escape" || isTextEntryTarget(e.target)) return false;
    setSelectedId(null);
    return true;
  });

  // ------------------------------------------------------------------------------------------
  // Pointer

  const local = (e: { clientX: number; clientY: number }) => {
    const box = rootRef.current!.getBoundingClientRect();
    return { x: e.clientX - box.left, y: e.clientY - box.top };
  };
  const nodeAt = (e: { clientX: number; clientY: number }) => {
    const p = local(e);
    return pick(nodes.current, transform.current, size.current, p.x, p.y);
  };
  const setHover = (id: string | null) => {
    const h = hover.current;
    if (h.id === id) return;
    if (id !== null && h.id !== null) h.progress = 0;
    h.id = id;
    draw();
  };
  const clearPending = () => {
    pendingCentre.current = null;
    pendingFit.current = false;
  };

  const onWheel = (e: WheelEvent) => {
    e.preventDefault();
    clearPending();
    const p = local(e);
    transform.current = wheelZoom(transform.current, e.deltaY, p.x, p.y, minZoom(nodes.current, size.current));
    draw();
  };
  useEffect(() => {
    const el = pointerRef.current!;
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onPointerDown = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    if (e.button !== 0) return;
    const index = nodeAt(e);
    e.currentTarget.setPointerCapture(e.pointerId);
    if (index >= 0) {
      const n = nodes.current[index];
      press.current = { kind: "node", index, startX: e.clientX, startY: e.clientY, nodeX: n.x, nodeY: n.y, moved: false, pointerId: e.pointerId };
    } else {
      press.current = { kind: "pan", startX: e.clientX, startY: e.clientY, origin: transform.current, moved: false, pointerId: e.pointerId };
      setCursor("grabbing");
    }
  };

  const onPointerMove = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const p = press.current;
    if (!p) {
      const now = performance.now();
      if (now - hover.current.sampled < GRAPH.hoverSampleMs) return;
      hover.current.sampled = now;
      const index = nodeAt(e);
      setHover(index >= 0 ? nodes.current[index].id : null);
      setCursor(index >= 0 ? "pointer" : "grab");
      return;
    }
    const dx = e.clientX - p.startX;
    const dy = e.clientY - p.startY;
    if (!p.moved && Math.hypot(dx, dy) <= GRAPH.dragThreshold) return;
    setHover(null);
    if (p.kind === "pan") {
      if (!p.moved) clearPending();
      p.moved = true;
      transform.current = { ...p.origin, x: p.origin.x + dx, y: p.origin.y + dy };
      draw();
      return;
    }
    const list = nodes.current;
    const n = list[p.index];
    if (!n) return;
    const focusLayout = focusRef.current !== null && shown.has(focusRef.current);
    if (!p.moved && focusLayout) engine.current?.beginDrag(gen.current);
    p.moved = true;
    const k = transform.current.k;
    n.fx = p.nodeX + dx / k;
    n.fy = p.nodeY + dy / k;
    n.x = n.fx;
    n.y = n.fy;
    pinned.current.add(n.id);
    if (focusLayout) engine.current?.setPin(gen.current, p.index, n.fx, n.fy);
    else {
      // Pushed by the dragged pill; a pinned memo stays pinned where it was pushed.
      collider.apply(list, GRAPH.dragStrength, {
        padding: GRAPH.dragPadding,
        iterations: GRAPH.dragIterations,
        boosted: p.index,
        boostedPadding: GRAPH.dragPadding + GRAPH.dragExtra,
      });
      n.x = n.fx;
      n.y = n.fy;
      for (const other of list)
        if (other !== n && other.fx !== null) {
          other.fx = other.x;
          other.fy = other.y;
        }
    }
    moved.current = true;
    draw();
  };

  const endPress = () => {
    const p = press.current;
    press.current = null;
    setCursor("grab");
    if (!p || !p.moved) return;
    swallowClick.current = true;
    if (p.kind === "node") {
      if (focusRef.current !== null && shown.has(focusRef.current)) engine.current?.endDrag(gen.current);
      else engine.current?.setPositions(gen.current, stateOf(nodes.current, true));
    }
  };

  const onClick = (e: React.MouseEvent<HTMLCanvasElement>) => {
    if (swallowClick.current) {
      swallowClick.current = false;
      return;
    }
    const index = nodeAt(e);
    setSelectedId(index >= 0 ? nodes.current[index].id : null);
  };

  const onDoubleClick = (e: React.MouseEvent<HTMLCanvasElement>) => {
    const index = nodeAt(e);
    if (index >= 0) props.onOpen(nodes.current[index].id);
  };

  // Keys on the focused surface: the arrows choose the nearest memo that way (the first press
  // the one nearest the middle) and keep it in view, Enter opens it, the menu key or Shift+F10
  // opens its menu beside it. Escape is the window layer's, above.
  const onKeyDown = (e: React.KeyboardEvent<HTMLCanvasElement>) => {
    if (e.altKey || e.metaKey || e.ctrlKey) return;
    const list = nodes.current;
    const index = selectedId ? list.findIndex((n) => n.id === selectedId) : -1;
    if (e.key === "ArrowLeft" || e.key === "ArrowRight" || e.key === "ArrowUp" || e.key === "ArrowDown") {
      e.preventDefault();
      const next = stepTo(list, index, e.key, transform.current, size.current);
      if (next < 0) return;
      const t = revealed(list[next], transform.current, size.current);
      if (t !== transform.current) {
        clearPending();
        transform.current = t;
      }
      setSelectedId(list[next].id);
      draw();
    } else if (e.key === "Enter" && index >= 0) {
      e.preventDefault();
      props.onOpen(list[index].id);
    } else if ((e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey)) && index >= 0) {
      e.preventDefault();
      const box = rootRef.current!.getBoundingClientRect();
      const t = transform.current;
      const n = list[index];
      setMenu({ id: n.id, x: box.left + (n.x + size.current.w / 2) * t.k + t.x, y: box.top + (n.y + size.current.h / 2) * t.k + t.y + 14 });
    }
  };

  const onContextMenu = (e: React.MouseEvent<HTMLCanvasElement>) => {
    const index = nodeAt(e);
    if (index < 0) return;
    e.preventDefault();
    setMenu({ id: nodes.current[index].id, x: e.clientX, y: e.clientY });
  };

  const release = (id: string) => {
    const list = nodes.current;
    const index = list.findIndex((n) => n.id === id);
    if (index < 0) return;
    list[index].fx = null;
    list[index].fy = null;
    pinned.current.delete(id);
    if (focusRef.current !== null && shown.has(focusRef.current)) engine.current?.unpin(gen.current, index);
    else engine.current?.setPositions(gen.current, stateOf(list, true));
    engine.current?.reheat(gen.current, GRAPH.releaseAlpha);
  };

  // ------------------------------------------------------------------------------------------

  const chosen = selectedId ? (shown.get(selectedId) ?? null) : null;
  const menuRow = menu ? (shown.get(menu.id) ?? null) : null;
  const menuItems: ContextMenuItem[] = [];
  if (menuRow) {
    const id = menuRow.node.id;
    menuItems.push({ key: "open", label: TEXTS.open, icon: "arrowRight", onSelect: () => props.onOpen(id) });
    if (props.onFocus && id !== focusNodeId)
      menuItems.push({ key: "focus", label: TEXTS.focusOnNeighbourhood, icon: "graph", onSelect: () => props.onFocus!(id) });
    if (pinned.current.has(id)) menuItems.push({ key: "release", label: VIEW_TEXTS.releasePosition, icon: "pin", onSelect: () => release(id) });
    if (props.onHide && !menuRow.node.hidden) menuItems.push({ key: "hide", label: TEXTS.hide, icon: "lock", onSelect: () => props.onHide!(id) });
    if (props.onExport) menuItems.push({ key: "export", label: TEXTS.exportEllipsis, icon: "download", onSelect: () => props.onExport!(id) });
  }

  if (rows.length === 0)
    return (
      <p className="node-list__state" data-testid="graph-empty">
        {VIEW_TEXTS.graphEmpty}
      </p>
    );

  return (
    <div className="node-graph" ref={rootRef} data-testid="graph-view" data-ready={ready ? "true" : "false"}>
      <div className="node-graph__gl" ref={glRef} />
      <canvas
        ref={pointerRef}
        className="node-graph__svg"
        style={{ cursor }}
        data-testid="graph-surface"
        aria-label={VIEW_TEXTS.graphLabel(rows.length)}
        tabIndex={0}
        onKeyDown={onKeyDown}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={endPress}
        onPointerCancel={endPress}
        onPointerLeave={() => setHover(null)}
        onClick={onClick}
        onDoubleClick={onDoubleClick}
        onContextMenu={onContextMenu}
      />
      {!ready && (
        <div className="node-graph__preparing" role="status">
          <span className="node-graph__spinner" />
          {VIEW_TEXTS.preparing}
        </div>
      )}
      {chosen && (
        <PreviewCard
          row={chosen}
          shown={shown}
          edges={edges}
          focusNodeId={focusNodeId}
          onOpen={props.onOpen}
          onClose={() => setSelectedId(null)}
          onFocus={props.onFocus && ((id) => (setSelectedId(null), props.onFocus!(id)))}
          onExpand={focusNodeId !== null ? props.onExpand : null}
          onHide={props.onHide && ((id) => (setSelectedId(null), props.onHide!(id)))}
          onDelete={(id) => (setSelectedId(null), props.onDelete(id))}
        />
      )}
      {menu && menuRow && (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          title={menuRow.node.name}
          margins={MENU_MARGINS}
          items={menuItems}
          remove={{ question: TEXTS.deleteMemoQuestion, onConfirm: () => props.onDelete(menuRow.node.id) }}
          onClose={() => setMenu(null)}
        />
      )}
    </div>
  );
}
