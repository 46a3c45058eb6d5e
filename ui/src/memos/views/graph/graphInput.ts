// The graph view's input: pan and zoom, picking and hover, dragging a memo (which pins it and
// pushes its neighbours aside), clicks, and the keys of the focused surface.

import { useEffect, type KeyboardEvent, type MouseEvent, type PointerEvent } from "react";
import type { MemoRow } from "../../memoRow";
import { GRAPH, minZoom, pick, revealed, stateOf, stepTo, wheelZoom } from "./graphModel";
import type { GraphRefs } from "./graphRefs";

export interface GraphInputContext {
  shown: ReadonlyMap<string, MemoRow>;
  selectedId: string | null;
  setSelectedId(id: string | null): void;
  setMenu(menu: { id: string; x: number; y: number }): void;
  setCursor(cursor: "grab" | "grabbing" | "pointer"): void;
  draw(): void;
  onOpen(id: string): void;
}

export function useGraphInput(g: GraphRefs, c: GraphInputContext) {
  const { shown, selectedId, setSelectedId, setMenu, setCursor, draw } = c;

  const local = (e: { clientX: number; clientY: number }) => {
    const box = g.root.current!.getBoundingClientRect();
    return { x: e.clientX - box.left, y: e.clientY - box.top };
  };
  const nodeAt = (e: { clientX: number; clientY: number }) => {
    const p = local(e);
    return pick(g.nodes.current, g.transform.current, g.size.current, p.x, p.y);
  };
  const setHover = (id: string | null) => {
    const h = g.hover.current;
    if (h.id === id) return;
    if (id !== null && h.id !== null) h.progress = 0;
    h.id = id;
    draw();
  };
  const clearPending = () => {
    g.pendingCentre.current = null;
    g.pendingFit.current = false;
  };

  const onWheel = (e: WheelEvent) => {
    e.preventDefault();
    clearPending();
    const p = local(e);
    g.transform.current = wheelZoom(g.transform.current, e.deltaY, p.x, p.y, minZoom(g.nodes.current, g.size.current));
    draw();
  };
  useEffect(() => {
    const el = g.pointer.current!;
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onPointerDown = (e: PointerEvent<HTMLCanvasElement>) => {
    if (e.button !== 0) return;
    const index = nodeAt(e);
    e.currentTarget.setPointerCapture(e.pointerId);
    if (index >= 0) {
      const n = g.nodes.current[index];
      g.press.current = { kind: "node", index, startX: e.clientX, startY: e.clientY, nodeX: n.x, nodeY: n.y, moved: false, pointerId: e.pointerId };
    } else {
      g.press.current = { kind: "pan", startX: e.clientX, startY: e.clientY, origin: g.transform.current, moved: false, pointerId: e.pointerId };
      setCursor("grabbing");
    }
  };

  const onPointerMove = (e: PointerEvent<HTMLCanvasElement>) => {
    const p = g.press.current;
    if (!p) {
      const now = performance.now();
      if (now - g.hover.current.sampled < GRAPH.hoverSampleMs) return;
      g.hover.current.sampled = now;
      const index = nodeAt(e);
      setHover(index >= 0 ? g.nodes.current[index].id : null);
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
      g.transform.current = { ...p.origin, x: p.origin.x + dx, y: p.origin.y + dy };
      draw();
      return;
    }
    const list = g.nodes.current;
    const n = list[p.index];
    if (!n) return;
    const focusLayout = g.focus.current !== null && shown.has(g.focus.current);
    if (!p.moved && focusLayout) g.engine.current?.beginDrag(g.gen.current);
    p.moved = true;
    const k = g.transform.current.k;
    n.fx = p.nodeX + dx / k;
    n.fy = p.nodeY + dy / k;
    n.x = n.fx;
    n.y = n.fy;
    g.pinned.current.add(n.id);
    if (focusLayout) g.engine.current?.setPin(g.gen.current, p.index, n.fx, n.fy);
    else {
      // Pushed by the dragged pill; a pinned memo stays pinned where it was pushed.
      g.collider.apply(list, GRAPH.dragStrength, {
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
    g.moved.current = true;
    draw();
  };

  const endPress = () => {
    const p = g.press.current;
    g.press.current = null;
    setCursor("grab");
    if (!p || !p.moved) return;
    g.swallowClick.current = true;
    if (p.kind === "node") {
      if (g.focus.current !== null && shown.has(g.focus.current)) g.engine.current?.endDrag(g.gen.current);
      else g.engine.current?.setPositions(g.gen.current, stateOf(g.nodes.current, true));
    }
  };

  const onClick = (e: MouseEvent<HTMLCanvasElement>) => {
    if (g.swallowClick.current) {
      g.swallowClick.current = false;
      return;
    }
    const index = nodeAt(e);
    setSelectedId(index >= 0 ? g.nodes.current[index].id : null);
  };

  const onDoubleClick = (e: MouseEvent<HTMLCanvasElement>) => {
    const index = nodeAt(e);
    if (index >= 0) c.onOpen(g.nodes.current[index].id);
  };

  // Keys on the focused surface: the arrows choose the nearest memo that way (the first press
  // the one nearest the middle) and keep it in view, Enter opens it, the menu key or Shift+F10
  // opens its menu beside it. Escape is the window layer's.
  const onKeyDown = (e: KeyboardEvent<HTMLCanvasElement>) => {
    if (e.altKey || e.metaKey || e.ctrlKey) return;
    const list = g.nodes.current;
    const index = selectedId ? list.findIndex((n) => n.id === selectedId) : -1;
    if (e.key === "ArrowLeft" || e.key === "ArrowRight" || e.key === "ArrowUp" || e.key === "ArrowDown") {
      e.preventDefault();
      const next = stepTo(list, index, e.key, g.transform.current, g.size.current);
      if (next < 0) return;
      const t = revealed(list[next], g.transform.current, g.size.current);
      if (t !== g.transform.current) {
        clearPending();
        g.transform.current = t;
      }
      setSelectedId(list[next].id);
      draw();
    } else if (e.key === "Enter" && index >= 0) {
      e.preventDefault();
      c.onOpen(list[index].id);
    } else if ((e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey)) && index >= 0) {
      e.preventDefault();
      const box = g.root.current!.getBoundingClientRect();
      const t = g.transform.current;
      const n = list[index];
      setMenu({ id: n.id, x: box.left + (n.x + g.size.current.w / 2) * t.k + t.x, y: box.top + (n.y + g.size.current.h / 2) * t.k + t.y + 14 });
    }
  };

  const onContextMenu = (e: MouseEvent<HTMLCanvasElement>) => {
    const index = nodeAt(e);
    if (index < 0) return;
    e.preventDefault();
    setMenu({ id: g.nodes.current[index].id, x: e.clientX, y: e.clientY });
  };

  return {
    onKeyDown,
    onPointerDown,
    onPointerMove,
    onPointerUp: endPress,
    onPointerCancel: endPress,
    onPointerLeave: () => setHover(null),
    onClick,
    onDoubleClick,
    onContextMenu,
  };
}
