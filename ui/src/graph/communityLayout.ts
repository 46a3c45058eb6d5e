// Anchors of the free layout: linked memos by component and Louvain community, unlinked memos in
// elliptic spirals by main tag, all groups packed around the origin.

import { UndirectedGraph } from "graphology";
import louvain from "graphology-communities-louvain";
import forceAtlas2 from "graphology-layout-forceatlas2";
import { packGroups } from "./packing";
import { GOLDEN_ANGLE, LOUVAIN_SEED, mulberry32 } from "./random";

export interface LayoutGroup {
  nodes: number[];
  localX: Float64Array;
  localY: Float64Array;
  localSub: Int32Array;
  maxSub: number;
  radius: number;
  minId: string;
}

export interface CommunityLayout {
  anchorX: Float64Array;
  anchorY: Float64Array;
  /** Sub-community id of every node. */
  subCommunity: Int32Array;
  /** Position of the node's group in the packing order. */
  groupIndex: Int32Array;
  groups: LayoutGroup[];
}

const textOrder = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

function minIdOf(ids: readonly string[], nodes: readonly number[]): string {
  let best = ids[nodes[0]];
  for (const i of nodes) if (ids[i] < best) best = ids[i];
  return best;
}

/** Links between two different present nodes, once per unordered pair, in input order. */
export function uniqueLinks(count: number, source: Int32Array, target: Int32Array): [Int32Array, Int32Array] {
  const seen = new Set<number>();
  const a: number[] = [];
  const b: number[] = [];
  const n = Math.min(source.length, target.length);
  for (let l = 0; l < n; l++) {
    const s = source[l];
    const t = target[l];
    if (s === t || s < 0 || t < 0 || s >= count || t >= count) continue;
    const key = s < t ? s * count + t : t * count + s;
    if (seen.has(key)) continue;
    seen.add(key);
    a.push(s);
    b.push(t);
  }
  return [Int32Array.from(a), Int32Array.from(b)];
}

function adjacency(count: number, a: Int32Array, b: Int32Array): number[][] {
  const adj: number[][] = Array.from({ length: count }, () => []);
  for (let l = 0; l < a.length; l++) {
    adj[a[l]].push(b[l]);
    adj[b[l]].push(a[l]);
  }
  return adj;
}

function components(count: number, adj: number[][]): number[][] {
  const seen = new Uint8Array(count);
  const out: number[][] = [];
  for (let i = 0; i < count; i++) {
    if (seen[i] || adj[i].length === 0) continue;
    const comp = [i];
    seen[i] = 1;
    for (let q = 0; q < comp.length; q++) {
      for (const j of adj[comp[q]]) {
        if (!seen[j]) {
          seen[j] = 1;
          comp.push(j);
        }
      }
    }
    out.push(comp);
  }
  return out;
}

function detectCommunities(count: number, a: Int32Array, b: Int32Array, linked: boolean[]): Int32Array {
  const graph = new UndirectedGraph();
  for (let i = 0; i < count; i++) if (linked[i]) graph.addNode(String(i));
  for (let l = 0; l < a.length; l++) graph.addEdge(String(a[l]), String(b[l]));
  const mapping = louvain(graph, { resolution: 1, rng: mulberry32(LOUVAIN_SEED) });
  const community = new Int32Array(count).fill(-1);
  for (let i = 0; i < count; i++) if (linked[i]) community[i] = mapping[String(i)];
  return community;
}

/** Pushes overlapping community discs apart in place, at most 120 passes. */
export function separateDiscs(x: Float64Array, y: Float64Array, radius: Float64Array): void {
  const c = x.length;
  for (let pass = 0; pass < 120; pass++) {
    let moved = false;
    for (let i = 0; i < c; i++) {
      for (let j = i + 1; j < c; j++) {
        const dx = x[j] - x[i];
        const dy = y[j] - y[i];
        const d = Math.sqrt(dx * dx + dy * dy);
        const min = radius[i] + radius[j] + 60;
        if (d >= min) continue;
        let ux: number;
        let uy: number;
        if (d < 1e-6) {
          const a = (2 * i + j) * GOLDEN_ANGLE;
          ux = Math.cos(a);
          uy = Math.sin(a);
        } else {
          ux = dx / d;
          uy = dy / d;
        }
        const half = (min - d) / 2;
        x[i] -= ux * half;
        y[i] -= uy * half;
        x[j] += ux * half;
        y[j] += uy * half;
        moved = true;
      }
    }
    if (!moved) break;
  }
}

function layoutComponent(
  ids: readonly string[],
  nodes: number[],
  community: Int32Array,
  a: Int32Array,
  b: Int32Array,
  linkIndexes: number[],
): LayoutGroup {
  const counts = new Map<number, number>();
  for (const i of nodes) counts.set(community[i], (counts.get(community[i]) ?? 0) + 1);
  const order = [...counts.entries()].sort((p, q) => q[1] - p[1] || p[0] - q[0]);
  const rankOf = new Map<number, number>();
  order.forEach(([c], r) => rankOf.set(c, r));
  const m = nodes.length;
  const localX = new Float64Array(m);
  const localY = new Float64Array(m);
  const localSub = new Int32Array(m);
  for (let k = 0; k < m; k++) localSub[k] = rankOf.get(community[nodes[k]])!;
  const group: LayoutGroup = {
    nodes,
    localX,
    localY,
    localSub,
    maxSub: order.length - 1,
    radius: 48 * Math.sqrt(m),
    minId: minIdOf(ids, nodes),
  };
  if (order.length === 1) return group;

  const c = order.length;
  const cr = new Float64Array(c);
  const graph = new UndirectedGraph();
  for (let r = 0; r < c; r++) {
    cr[r] = 48 * Math.sqrt(order[r][1]);
    const dist = 50 * Math.sqrt(r + 1);
    graph.addNode(String(r), {
      x: dist * Math.cos(r * GOLDEN_ANGLE),
      y: dist * Math.sin(r * GOLDEN_ANGLE),
      size: cr[r] + 30,
    });
  }
  for (const l of linkIndexes) {
    const ra = rankOf.get(community[a[l]])!;
    const rb = rankOf.get(community[b[l]])!;
    if (ra === rb) continue;
    const sa = String(ra);
    const sb = String(rb);
    if (graph.hasEdge(sa, sb)) graph.updateEdgeAttribute(sa, sb, "weight", (w: number) => w + 1);
    else graph.addEdge(sa, sb, { weight: 1 });
  }
  const placed = forceAtlas2(graph, {
    iterations: 300,
    getEdgeWeight: "weight",
    settings: {
      linLogMode: true,
      adjustSizes: true,
      gravity: 0.5,
      scalingRatio: 1,
      barnesHutOptimize: false,
    },
  });
  const x = new Float64Array(c);
  const y = new Float64Array(c);
  for (let r = 0; r < c; r++) {
    x[r] = placed[String(r)].x;
    y[r] = placed[String(r)].y;
  }
  separateDiscs(x, y, cr);
  let total = 0;
  let sx = 0;
  let sy = 0;
  for (let r = 0; r < c; r++) {
    total += order[r][1];
    sx += order[r][1] * x[r];
    sy += order[r][1] * y[r];
  }
  let radius = 0;
  for (let r = 0; r < c; r++) {
    x[r] -= sx / total;
    y[r] -= sy / total;
    radius = Math.max(radius, Math.sqrt(x[r] * x[r] + y[r] * y[r]) + cr[r]);
  }
  group.radius = radius;
  for (let k = 0; k < m; k++) {
    localX[k] = x[localSub[k]];
    localY[k] = y[localSub[k]];
  }
  return group;
}

function tagSpiral(ids: readonly string[], nodes: number[]): LayoutGroup {
  const sorted = [...nodes].sort((p, q) => textOrder(ids[p], ids[q]));
  const m = sorted.length;
  const localX = new Float64Array(m);
  const localY = new Float64Array(m);
  let far = 0;
  for (let a = 0; a < m; a++) {
    const r = 70 * Math.sqrt(a);
    const t = a * GOLDEN_ANGLE;
    localX[a] = 1.9 * r * Math.cos(t);
    localY[a] = 0.75 * r * Math.sin(t);
    far = Math.max(far, Math.sqrt(localX[a] * localX[a] + localY[a] * localY[a]));
  }
  return {
    nodes: sorted,
    localX,
    localY,
    localSub: new Int32Array(m),
    maxSub: 0,
    radius: Math.max(48, far + 90),
    minId: ids[sorted[0]],
  };
}

/** Groups the unlinked nodes by the tag most of them carry. */
function tagGroups(ids: readonly string[], isolated: number[], tagIds: readonly (readonly string[])[]): LayoutGroup[] {
  const carriers = new Map<string, number>();
  const tagsOf = isolated.map((i) => [...new Set(tagIds[i] ?? [])]);
  for (const tags of tagsOf) for (const t of tags) carriers.set(t, (carriers.get(t) ?? 0) + 1);
  const byKey = new Map<string, number[]>();
  isolated.forEach((i, k) => {
    let main = "";
    let best = -1;
    for (const t of tagsOf[k]) {
      const c = carriers.get(t)!;
      if (c > best || (c === best && t < main)) {
        best = c;
        main = t;
      }
    }
    const list = byKey.get(main);
    if (list) list.push(i);
    else byKey.set(main, [i]);
  });
  return [...byKey.keys()].sort(textOrder).map((key) => tagSpiral(ids, byKey.get(key)!));
}

export function communityLayout(
  ids: readonly string[],
  linkSource: Int32Array,
  linkTarget: Int32Array,
  tagIds: readonly (readonly string[])[],
): CommunityLayout {
  const count = ids.length;
  const [a, b] = uniqueLinks(count, linkSource, linkTarget);
  const adj = adjacency(count, a, b);
  const comps = components(count, adj);
  const linked = adj.map((l) => l.length > 0);
  const groups: LayoutGroup[] = [];
  if (comps.length > 0) {
    const community = detectCommunities(count, a, b, linked);
    const compOf = new Int32Array(count).fill(-1);
    comps.forEach((nodes, c) => nodes.forEach((i) => (compOf[i] = c)));
    const linksOf: number[][] = comps.map(() => []);
    for (let l = 0; l < a.length; l++) linksOf[compOf[a[l]]].push(l);
    comps.forEach((nodes, c) => groups.push(layoutComponent(ids, nodes, community, a, b, linksOf[c])));
  }
  const isolated: number[] = [];
  for (let i = 0; i < count; i++) if (!linked[i]) isolated.push(i);
  if (isolated.length > 0) groups.push(...tagGroups(ids, isolated, tagIds));

  groups.sort((p, q) => q.nodes.length - p.nodes.length || textOrder(p.minId, q.minId));
  const packed = packGroups(groups.map((g) => ({ radius: g.radius, size: g.nodes.length })));

  const anchorX = new Float64Array(count);
  const anchorY = new Float64Array(count);
  const subCommunity = new Int32Array(count).fill(-1);
  const groupIndex = new Int32Array(count).fill(-1);
  let offset = 0;
  groups.forEach((g, gi) => {
    for (let k = 0; k < g.nodes.length; k++) {
      const i = g.nodes[k];
      anchorX[i] = packed[2 * gi] + g.localX[k];
      anchorY[i] = packed[2 * gi + 1] + g.localY[k];
      subCommunity[i] = offset + g.localSub[k];
      groupIndex[i] = gi;
    }
    offset += g.maxSub + 1;
  });
  return { anchorX, anchorY, subCommunity, groupIndex, groups };
}
