// The neighbours the preview card lists: the links between the chosen memo and the other
// shown memos, outgoing as "→", incoming as "←".

import type { EdgeRecord } from "../../../db/schema";
import type { MemoRow } from "../../memoRow";
import { iconColorOf } from "../../listing";
import { markdownText } from "../../../kit/markdownText";

export const PREVIEW_NEIGHBOURS = 8;

export interface PreviewNeighbour {
  edgeId: string;
  id: string;
  name: string;
  direction: "out" | "in";
  color: string;
}

export interface PreviewLinks {
  count: number;
  /** The first few, in link order. */
  neighbours: PreviewNeighbour[];
}

export function previewLinks(
  chosenId: string,
  shown: ReadonlyMap<string, MemoRow>,
  edges: readonly EdgeRecord[],
): PreviewLinks {
  let count = 0;
  const neighbours: PreviewNeighbour[] = [];
  for (const e of edges) {
    const out = e.fromNodeId === chosenId;
    if (!out && e.toNodeId !== chosenId) continue;
    const otherId = out ? e.toNodeId : e.fromNodeId;
    if (otherId === chosenId) continue;
    const other = shown.get(otherId);
    if (!other) continue;
    count += 1;
    if (neighbours.length < PREVIEW_NEIGHBOURS)
      neighbours.push({ edgeId: e.id, id: otherId, name: other.node.name, direction: out ? "out" : "in", color: iconColorOf(other) });
  }
  return { count, neighbours };
}

/** The note's words without their Markdown, white space collapsed, for its three clamped lines. */
export function notePreview(note: string | null | undefined): string {
  return markdownText(note ?? "").replace(/\s+/g, " ").trim();
}
