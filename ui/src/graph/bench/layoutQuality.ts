// Figures of a settled layout that any change to the engine must keep: how many pills still
// overlap, how long the links are, how far memos sit from their community's anchor.

export interface LayoutQuality {
  /** Pairs of pills (width × 28, no padding) that overlap. */
  overlaps: number;
  meanLinkLength: number;
  meanAnchorDistance: number;
}

export function layoutQuality(
  nodes: readonly { x: number; y: number; width: number }[],
  linkSource: Int32Array,
  linkTarget: Int32Array,
  anchorX: Float64Array,
  anchorY: Float64Array,
): LayoutQuality {
  const n = nodes.length;
  // Sweep along x: only pills whose horizontal spans meet can overlap.
  const order = Array.from({ length: n }, (_, i) => i).sort((a, b) => nodes[a].x - nodes[b].x);
  let widest = 0;
  for (const node of nodes) widest = Math.max(widest, node.width);
  let overlaps = 0;
  for (let a = 0; a < n; a++) {
    const p = nodes[order[a]];
    for (let b = a + 1; b < n; b++) {
      const q = nodes[order[b]];
      if (q.x - p.x >= widest) break;
      if (Math.abs(q.x - p.x) < (p.width + q.width) / 2 && Math.abs(q.y - p.y) < 28) overlaps++;
    }
  }
  let length = 0;
  let links = 0;
  for (let l = 0; l < linkSource.length; l++) {
    const s = linkSource[l];
    const t = linkTarget[l];
    if (s === t || s < 0 || t < 0 || s >= n || t >= n) continue;
    length += Math.hypot(nodes[t].x - nodes[s].x, nodes[t].y - nodes[s].y);
    links++;
  }
  let anchor = 0;
  for (let i = 0; i < n; i++) anchor += Math.hypot(nodes[i].x - anchorX[i], nodes[i].y - anchorY[i]);
  return {
    overlaps,
    meanLinkLength: links > 0 ? length / links : 0,
    meanAnchorDistance: n > 0 ? anchor / n : 0,
  };
}
