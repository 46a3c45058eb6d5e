// Packing of layout groups (components and tag groups) on a golden-angle spiral.
//
// Each group after the first takes the first spiral point that keeps the required gap to every
// group placed so far. Two facts make this near-linear without changing the result:
// - A point rejected for a group of radius r stays rejected for every later group of radius ≥ r
//   (the placed set only grows and the gap only widens), and the point a group took is rejected
//   for everyone after it. So a group starts its search after the last point examined by any
//   earlier group of no larger radius.
// - Rejection only depends on groups within reach, found through per-radius-class hash grids.

import { GOLDEN_ANGLE } from "./random";

export const PACK_GAP = 130;
export const PACK_SPIRAL_POINTS = 99_999;
const SPIRAL_STEP = 40;

export interface PackGroup {
  radius: number;
  /** Number of nodes; weights the final centring. */
  size: number;
}

let spiral: Float64Array | null = null;

/** Point s (1-based) of the packing spiral as x at 2s, y at 2s + 1. */
export function spiralPoints(): Float64Array {
  if (!spiral) {
    spiral = new Float64Array(2 * (PACK_SPIRAL_POINTS + 1));
    for (let s = 1; s <= PACK_SPIRAL_POINTS; s++) {
      const r = SPIRAL_STEP * Math.sqrt(s);
      const a = s * GOLDEN_ANGLE;
      spiral[2 * s] = r * Math.cos(a);
      spiral[2 * s + 1] = r * Math.sin(a);
    }
  }
  return spiral;
}

/** True when (px, py) keeps the gap to the placed group h. */
export function keepsGap(px: number, py: number, r: number, hx: number, hy: number, hr: number): boolean {
  const dx = px - hx;
  const dy = py - hy;
  const need = r + hr + PACK_GAP;
  return dx * dx + dy * dy >= need * need;
}

function centre(groups: readonly PackGroup[], pos: Float64Array): void {
  let total = 0;
  let sx = 0;
  let sy = 0;
  for (let g = 0; g < groups.length; g++) {
    const w = groups[g].size;
    total += w;
    sx += w * pos[2 * g];
    sy += w * pos[2 * g + 1];
  }
  if (total <= 0) return;
  const cx = sx / total;
  const cy = sy / total;
  for (let g = 0; g < groups.length; g++) {
    pos[2 * g] -= cx;
    pos[2 * g + 1] -= cy;
  }
}

/** Prefix maximum over ranks (Fenwick tree). */
class PrefixMax {
  private readonly tree: Int32Array;
  constructor(n: number) {
    this.tree = new Int32Array(n + 1);
  }
  update(rank: number, value: number): void {
    for (let i = rank + 1; i < this.tree.length; i += i & -i) if (this.tree[i] < value) this.tree[i] = value;
  }
  query(rank: number): number {
    let best = 0;
    for (let i = rank + 1; i > 0; i -= i & -i) if (this.tree[i] > best) best = this.tree[i];
    return best;
  }
}

const CELL_OFFSET = 1 << 20;
const cellKey = (ix: number, iy: number) => (ix + CELL_OFFSET) * 4294967296 + (iy + CELL_OFFSET);

interface RadiusClass {
  maxRadius: number;
  cell: number;
  cells: Map<number, number[]>;
  members: number[];
}

/**
 * Places the groups (in the given order) and centres the result on the size-weighted centroid.
 * Answers x at 2g, y at 2g + 1.
 */
export function packGroups(groups: readonly PackGroup[]): Float64Array {
  const n = groups.length;
  const pos = new Float64Array(2 * n);
  if (n === 0) return pos;
  const pts = spiralPoints();

  // Radius classes by powers of two; a class's cell holds any member's full reach.
  const classOf = new Int32Array(n);
  const classes = new Map<number, RadiusClass>();
  for (let g = 0; g < n; g++) {
    const r = groups[g].radius;
    const k = Math.max(0, Math.floor(Math.log2(Math.max(1, r))));
    classOf[g] = k;
    let c = classes.get(k);
    if (!c) {
      c = { maxRadius: 0, cell: 1, cells: new Map(), members: [] };
      classes.set(k, c);
    }
    if (r > c.maxRadius) c.maxRadius = r;
  }
  const classList = [...classes.values()];
  for (const c of classList) c.cell = 2 * c.maxRadius + PACK_GAP;
  const occupied: RadiusClass[] = [];

  const insert = (g: number) => {
    const c = classes.get(classOf[g])!;
    if (c.members.length === 0) occupied.push(c);
    c.members.push(g);
    const key = cellKey(Math.floor(pos[2 * g] / c.cell), Math.floor(pos[2 * g + 1] / c.cell));
    const list = c.cells.get(key);
    if (list) list.push(g);
    else c.cells.set(key, [g]);
  };

  const isFree = (px: number, py: number, r: number): boolean => {
    for (const c of occupied) {
      const reach = r + c.maxRadius + PACK_GAP;
      const span = Math.ceil(reach / c.cell);
      const side = 2 * span + 1;
      if (side * side >= c.members.length) {
        for (const h of c.members) {
          if (!keepsGap(px, py, r, pos[2 * h], pos[2 * h + 1], groups[h].radius)) return false;
        }
        continue;
      }
      const cx = Math.floor(px / c.cell);
      const cy = Math.floor(py / c.cell);
      for (let ix = cx - span; ix <= cx + span; ix++) {
        for (let iy = cy - span; iy <= cy + span; iy++) {
          const list = c.cells.get(cellKey(ix, iy));
          if (!list) continue;
          for (const h of list) {
            if (!keepsGap(px, py, r, pos[2 * h], pos[2 * h + 1], groups[h].radius)) return false;
          }
        }
      }
    }
    return true;
  };

  const radii = [...new Set(groups.map((g) => g.radius))].sort((a, b) => a - b);
  const rankOf = new Map<number, number>();
  radii.forEach((r, i) => rankOf.set(r, i));
  const examined = new PrefixMax(radii.length);

  insert(0);
  examined.update(rankOf.get(groups[0].radius)!, 0);
  for (let g = 1; g < n; g++) {
    const r = groups[g].radius;
    const rank = rankOf.get(r)!;
    let found = 0;
    for (let s = examined.query(rank) + 1; s <= PACK_SPIRAL_POINTS; s++) {
      if (isFree(pts[2 * s], pts[2 * s + 1], r)) {
        found = s;
        break;
      }
    }
    if (found > 0) {
      pos[2 * g] = pts[2 * found];
      pos[2 * g + 1] = pts[2 * found + 1];
      examined.update(rank, found);
    } else {
      const prev = g - 1;
      pos[2 * g] = pos[2 * prev] + groups[prev].radius + r + PACK_GAP;
      pos[2 * g + 1] = pos[2 * prev + 1];
      examined.update(rank, PACK_SPIRAL_POINTS);
    }
    insert(g);
  }
  centre(groups, pos);
  return pos;
}
