// The graph view (block `node-graph`): the filtered memos and their links as a force-directed
// graph. The layout worker places the memos, the renderer draws them; this view owns the node
// objects (graphRefs), pan and zoom, picking, hover, selection, dragging and pinning (graphInput),
// and its drawing surface (graphSurface).

import { useEffect, useMemo, useRef, useState } from "react";
import { useKeyLayer } from "../../../app/keys";
import { ContextMenu } from "../../ContextMenu";
import { isTextEntryTarget } from "../../keys";
import { TEXTS } from "../../texts";
import { PreviewCard } from "../preview/PreviewCard";
import type { MemoViewProps } from "../viewProps";
import { VIEW_TEXTS } from "../viewTexts";
import { buildGraph } from "./graphModel";
import { useGraphInput } from "./graphInput";
import { graphMenuItems, releasePin } from "./graphMenu";
import { reducedMotion, useGraphRefs } from "./graphRefs";
import { graphDrawing, mountGraphSurface } from "./graphSurface";
import "./graph-view.css";

const MENU_MARGINS = { right: 220, bottom: 260 };

export function GraphView(props: MemoViewProps) {
  const { rows, edges, focusNodeId, focusDepth, onHighlightChange } = props;
  const [ready, setReady] = useState(false);
  const [readyCount, setReadyCount] = useState(0);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ id: string; x: number; y: number } | null>(null);
  const [cursor, setCursor] = useState<"grab" | "grabbing" | "pointer">("grab");
  const g = useGraphRefs(focusNodeId, selectedId);
  const shown = useMemo(() => new Map(rows.map((r) => [r.node.id, r])), [rows]);

  const { draw, applyPending } = graphDrawing(g);
  const drawRef = useRef(draw);
  drawRef.current = draw;

  // Layout engine and GPU surface: once per mount
  useEffect(
    () =>
      mountGraphSurface(g, drawRef, applyPending, () => {
        g.readyRef.current = true;
        setReady(true);
        setReadyCount((n) => n + 1);
      }),
    // Mounted once; the callbacks read the refs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );

  // ------------------------------------------------------------------------------------------
  // Layout input: rebuilt when the rows, the links or the focus change

  useEffect(() => {
    const build = buildGraph({
      previous: g.nodes.current,
      previousFocus: g.previousFocus.current,
      rows,
      edges,
      focusNodeId,
      focusDepth,
      reducedMotion: reducedMotion(),
    });
    if (build.focusChanged) g.pinned.current.clear();
    const focusMoved = g.previousFocus.current === null || g.previousFocus.current.id !== focusNodeId;
    g.previousFocus.current = { id: focusNodeId, depth: focusDepth };
    if (build.fitPending) g.pendingFit.current = true;
    if (focusMoved && focusNodeId !== null) {
      g.pendingCentre.current = focusNodeId;
      g.pendingFit.current = false;
    }
    g.nodes.current = build.nodes;
    g.links.current = build.links;
    g.renderer.current?.setData(build.nodes, build.links);
    // A rebuild before the first ready drops that ready (its generation is stale), so it
    // starts fresh again and waits for its own.
    const fresh = build.isFresh || !g.readyRef.current;
    if (fresh) {
      g.readyRef.current = false;
      setReady(false);
    }
    g.gen.current += 1;
    g.engine.current?.start(g.gen.current, build.input, fresh);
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

  const input = useGraphInput(g, { shown, selectedId, setSelectedId, setMenu, setCursor, draw, onOpen: props.onOpen });

  const chosen = selectedId ? (shown.get(selectedId) ?? null) : null;
  const menuRow = menu ? (shown.get(menu.id) ?? null) : null;
  const menuItems = menuRow ? graphMenuItems(menuRow, props, g.pinned.current.has(menuRow.node.id), (id) => releasePin(g, shown, id)) : [];

  if (rows.length === 0)
    return (
      <p className="node-list__state" data-testid="graph-empty">
        {VIEW_TEXTS.graphEmpty}
      </p>
    );

  return (
    <div className="node-graph" ref={g.root} data-testid="graph-view" data-ready={ready ? "true" : "false"}>
      <div className="node-graph__gl" ref={g.gl} />
      <canvas
        ref={g.pointer}
        className="node-graph__svg"
        style={{ cursor }}
        data-testid="graph-surface"
        aria-label={VIEW_TEXTS.graphLabel(rows.length)}
        tabIndex={0}
        {...input}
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
