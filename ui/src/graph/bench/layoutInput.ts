// Layout input for generated graphs, as the graph view builds it from its nodes.

import type { LayoutInput } from "../layoutTypes";
import type { BenchGraph } from "./generate";

export function layoutInputOf(
  graph: BenchGraph,
  options: { keepPositions?: boolean; focusNodeId?: string | null; reducedMotion?: boolean } = {},
): LayoutInput {
  const n = graph.nodes.length;
  const index = new Map(graph.nodes.map((node, i) => [node.id, i]));
  const state = new Float32Array(n * 6).fill(Number.NaN);
  const widths = new Float32Array(n);
  graph.nodes.forEach((node, i) => {
    widths[i] = node.width;
    if (options.keepPositions) {
      state[6 * i] = node.x;
      state[6 * i + 1] = node.y;
      state[6 * i + 2] = 0;
      state[6 * i + 3] = 0;
    }
  });
  const linkSource = new Int32Array(graph.links.length);
  const linkTarget = new Int32Array(graph.links.length);
  graph.links.forEach((link, l) => {
    linkSource[l] = index.get(link.source) ?? -1;
    linkTarget[l] = index.get(link.target) ?? -1;
  });
  const focus = options.focusNodeId ?? null;
  return {
    count: n,
    ids: graph.nodes.map((node) => node.id),
    state,
    widths,
    linkSource,
    linkTarget,
    tagIds: graph.nodes.map((node) => node.tags.map((t) => t.id)),
    focusNodeId: focus,
    isFocusLayout: focus != null && index.has(focus),
    reducedMotion: options.reducedMotion ?? false,
  };
}
