// Anchors of the focus layout: the focus memo at the origin, every other memo on the ring of its
// link distance from it, unreached memos on the outermost ring.

export const RING_STEP = 170;
const SLOT_GAP = 60;
const DEFAULT_WIDTH = 150;

export interface RingLayout {
  anchorX: Float64Array;
  anchorY: Float64Array;
  depth: Int32Array;
}

function overlaps(ax: number, ay: number, aw: number, bx: number, by: number, bw: number): boolean {
  return Math.abs(bx - ax) < aw / 2 + bw / 2 + 24 && Math.abs(by - ay) < 52;
}

export function ringLayout(
  count: number,
  focus: number,
  linkSource: Int32Array,
  linkTarget: Int32Array,
  widths: ArrayLike<number>,
): RingLayout {
  const width = (i: number) => {
    const w = widths[i];
    return Number.isFinite(w) && w > 0 ? w : DEFAULT_WIDTH;
  };
  const adj: number[][] = Array.from({ length: count }, () => []);
  const n = Math.min(linkSource.length, linkTarget.length);
  for (let l = 0; l < n; l++) {
    const s = linkSource[l];
    const t = linkTarget[l];
    if (s < 0 || t < 0 || s >= count || t >= count) continue;
    adj[s].push(t);
    adj[t].push(s);
  }
  const depth = new Int32Array(count).fill(-1);
  const parent = new Int32Array(count).fill(-1);
  depth[focus] = 0;
  const queue = [focus];
  let deepest = 0;
  for (let q = 0; q < queue.length; q++) {
    const i = queue[q];
    for (const j of adj[i]) {
      if (depth[j] >= 0) continue;
      depth[j] = depth[i] + 1;
      parent[j] = i;
      deepest = Math.max(deepest, depth[j]);
      queue.push(j);
    }
  }
  for (let i = 0; i < count; i++) if (depth[i] < 0) depth[i] = deepest + 1;
  const maxDepth = count > queue.length ? deepest + 1 : deepest;

  const rings: number[][] = Array.from({ length: maxDepth + 1 }, () => []);
  for (let i = 0; i < count; i++) rings[depth[i]].push(i);

  const anchorX = new Float64Array(count);
  const anchorY = new Float64Array(count);
  const angle = new Float64Array(count);
  angle[focus] = -Math.PI / 2;
  let previous = 0;
  for (let d = 1; d <= maxDepth; d++) {
    const ring = rings[d];
    if (ring.length === 0) continue;
    const key = (i: number) => (parent[i] >= 0 ? angle[parent[i]] : 0);
    const order = ring.map((i, k) => ({ i, k, a: key(i) })).sort((p, q) => p.a - q.a || p.k - q.k);
    const nodes = order.map((o) => o.i);
    let total = 0;
    for (const i of nodes) total += width(i) + SLOT_GAP;
    let run = 0;
    for (const i of nodes) {
      const slot = width(i) + SLOT_GAP;
      angle[i] = ((run + slot / 2) / total) * 2 * Math.PI - Math.PI / 2;
      run += slot;
    }
    let radius = Math.max(RING_STEP * d, total / (2 * Math.PI), previous + RING_STEP);
    if (nodes.length >= 2) {
      for (let grow = 0; grow < 80; grow++) {
        let clash = false;
        for (let k = 0; k < nodes.length && !clash; k++) {
          const i = nodes[k];
          const j = nodes[(k + 1) % nodes.length];
          clash = overlaps(
            radius * Math.cos(angle[i]),
            radius * Math.sin(angle[i]),
            width(i),
            radius * Math.cos(angle[j]),
            radius * Math.sin(angle[j]),
            width(j),
          );
        }
        if (!clash) break;
        radius *= 1.08;
      }
    }
    for (const i of nodes) {
      anchorX[i] = radius * Math.cos(angle[i]);
      anchorY[i] = radius * Math.sin(angle[i]);
    }
    previous = radius;
  }
  return { anchorX, anchorY, depth };
}
