// The menu of a memo in the graph: open, focus on its neighbourhood, release a pinned position,
// hide, export.

import type { ContextMenuItem } from "../../ContextMenu";
import type { MemoRow } from "../../memoRow";
import { TEXTS } from "../../texts";
import type { MemoViewProps } from "../viewProps";
import { VIEW_TEXTS } from "../viewTexts";
import { GRAPH, stateOf } from "./graphModel";
import type { GraphRefs } from "./graphRefs";

/** Lets a pinned memo go: the layout takes it over again, warmed a little. */
export function releasePin(g: GraphRefs, shown: ReadonlyMap<string, MemoRow>, id: string): void {
  const list = g.nodes.current;
  const index = list.findIndex((n) => n.id === id);
  if (index < 0) return;
  list[index].fx = null;
  list[index].fy = null;
  g.pinned.current.delete(id);
  if (g.focus.current !== null && shown.has(g.focus.current)) g.engine.current?.unpin(g.gen.current, index);
  else g.engine.current?.setPositions(g.gen.current, stateOf(list, true));
  g.engine.current?.reheat(g.gen.current, GRAPH.releaseAlpha);
}

export function graphMenuItems(
  row: MemoRow,
  props: Pick<MemoViewProps, "onOpen" | "onFocus" | "onHide" | "onExport" | "focusNodeId">,
  pinned: boolean,
  release: (id: string) => void,
): ContextMenuItem[] {
  const id = row.node.id;
  const items: ContextMenuItem[] = [];
  items.push({ key: "open", label: TEXTS.open, icon: "arrowRight", onSelect: () => props.onOpen(id) });
  if (props.onFocus && id !== props.focusNodeId)
    items.push({ key: "focus", label: TEXTS.focusOnNeighbourhood, icon: "graph", onSelect: () => props.onFocus!(id) });
  if (pinned) items.push({ key: "release", label: VIEW_TEXTS.releasePosition, icon: "pin", onSelect: () => release(id) });
  if (props.onHide && !row.node.hidden) items.push({ key: "hide", label: TEXTS.hide, icon: "lock", onSelect: () => props.onHide!(id) });
  if (props.onExport) items.push({ key: "export", label: TEXTS.exportEllipsis, icon: "download", onSelect: () => props.onExport!(id) });
  return items;
}
