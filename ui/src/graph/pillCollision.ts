// Collision between pill-shaped memos: axis-aligned boxes of width × 28 grown by a padding,
// separated along the axis of smaller overlap. Used as a force of the layout simulation and by
// the graph view while a memo is dragged.
//
// Each iteration bins the nodes into a grid of cells as wide as the widest reach (half the widest
// pill plus padding) and as tall as two vertical reaches, so two boxes that overlap when binned
// lie at most two cells apart across and one cell apart down. The nodes are then laid out in one
// run of flat arrays ordered by row and column: the cells a node must look at in its own row and
// in the next one are two contiguous stretches of that run, and every pair is handled once, by
// the earlier of the two in that order, with positions changing at once. Rows above were handled
// by their own nodes.

import { LAYOUT } from "./layoutTypes";
import { PILL_HALF_HEIGHT } from "./pill";

export interface CollisionBody {
  x: number;
  y: number;
  width: number;
}

export interface CollisionOptions {
  padding: number;
  iterations: number;
  /** Node given `boostedPadding` instead of `padding` (the memo being dragged), or −1. */
  boosted?: number;
  boostedPadding?: number;
}

/** Strength of one application: stronger as the layout cools, halved while dragging. */
export function collisionStrength(alpha: number, base: number, dragScale: number): number {
  const a = Math.min(1, Math.max(0, alpha));
  const c = 1 - a;
  return base * c * c * c * dragScale;
}

/**
 * Copies the nodes into `g` (x, y, horizontal reach, vertical reach per node) and marks those
 * with a position; answers the widest pill and largest padding, or null when under two have one.
 */
export function loadBodies(
  nodes: readonly CollisionBody[],
  g: Float64Array,
  has: Uint8Array,
  options: CollisionOptions,
): { widest: number; padMax: number } | null {
  const n = nodes.length;
  const padding = options.padding;
  const boosted = options.boosted ?? -1;
  const boostedPadding = options.boostedPadding ?? padding;
  let widest = 0;
  let withCoords = 0;
  for (let i = 0; i < n; i++) {
    const node = nodes[i];
    // An unmeasurable width counts as none: an infinite reach would make the moves NaN.
    const w = node.width > 0 && node.width < Infinity ? node.width : 0;
    if (w > widest) widest = w;
    const pad = i === boosted ? boostedPadding : padding;
    g[4 * i + 2] = w / 2 + pad;
    g[4 * i + 3] = PILL_HALF_HEIGHT + pad;
    const ok = Number.isFinite(node.x) && Number.isFinite(node.y);
    has[i] = ok ? 1 : 0;
    if (ok) {
      g[4 * i] = node.x;
      g[4 * i + 1] = node.y;
      withCoords++;
    }
  }
  if (withCoords < 2) return null;
  return { widest, padMax: boosted >= 0 && boosted < n ? Math.max(padding, boostedPadding) : padding };
}

/** Writes the moved positions back to the nodes that have one. */
export function storeBodies(nodes: readonly CollisionBody[], g: Float64Array, has: Uint8Array): void {
  for (let i = 0; i < nodes.length; i++) {
    if (!has[i]) continue;
    nodes[i].x = g[4 * i];
    nodes[i].y = g[4 * i + 1];
  }
}

/** Smallest and largest x and y of the nodes with a position: [minX, minY, maxX, maxY]. */
export function boundsOf(g: Float64Array, has: Uint8Array, n: number): [number, number, number, number] {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (let i = 0; i < n; i++) {
    if (!has[i]) continue;
    const x = g[4 * i];
    const y = g[4 * i + 1];
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
  }
  return [minX, minY, maxX, maxY];
}

/** Orders the nodes by cell when the grid is too large to count them cell by cell. */
function sortByCell(order: Int32Array, m: number, cx: Float64Array, cy: Float64Array): void {
  const list = Array.from(order.subarray(0, m));
  list.sort((a, b) => cy[a] - cy[b] || cx[a] - cx[b] || a - b);
  order.set(list);
}

/**
 * Keeps its arrays between calls. Per iteration the nodes are copied into the cell-ordered run
 * (x, y, horizontal reach, vertical reach per sorted position), handled there and copied back.
 */
export class PillCollider {
  /** Per node: x, y, horizontal reach (half width + padding), vertical reach (14 + padding). */
  private g = new Float64Array(0);
  private has = new Uint8Array(0);
  /** Cells of a grid too large to count: by sorting. */
  private cellX = new Float64Array(0);
  private cellY = new Float64Array(0);
  /** Cells of a grid counted cell by cell: column and cell number. */
  private column = new Int32Array(0);
  private cell = new Int32Array(0);
  private order = new Int32Array(0);
  /** The cell-ordered run: x, y, horizontal reach, vertical reach. */
  private run = new Float64Array(0);
  /** Per sorted position: where its row's stretch ends (own row) and the next row's stretch. */
  private endSame = new Int32Array(0);
  private nextFrom = new Int32Array(0);
  private nextTo = new Int32Array(0);
  private start = new Int32Array(0);

  apply(nodes: readonly CollisionBody[], strength: number, options: CollisionOptions): void {
    const n = nodes.length;
    if (!(strength > 0) || n < 2) return;
    this.ensure(n);
    const { g, has } = this;
    const loaded = loadBodies(nodes, g, has, options);
    if (!loaded) return;
    const { widest, padMax } = loaded;
    const cellW = Math.max(1, widest / 2 + padMax);
    const cellH = Math.max(1, 2 * (PILL_HALF_HEIGHT + padMax));
    for (let it = 0; it < options.iterations; it++) this.iterate(n, strength, cellW, cellH);
    storeBodies(nodes, g, has);
  }

  private ensure(n: number): void {
    if (this.has.length >= n) return;
    const size = Math.max(n, this.has.length * 2);
    this.g = new Float64Array(4 * size);
    this.has = new Uint8Array(size);
    this.cellX = new Float64Array(size);
    this.cellY = new Float64Array(size);
    this.column = new Int32Array(size);
    this.cell = new Int32Array(size);
    this.order = new Int32Array(size);
    this.run = new Float64Array(4 * size);
    this.endSame = new Int32Array(size);
    this.nextFrom = new Int32Array(size);
    this.nextTo = new Int32Array(size);
  }

  private iterate(n: number, strength: number, cellW: number, cellH: number): void {
    const { g, has, order, run, endSame, nextFrom, nextTo } = this;
    const [minX, minY, maxX, maxY] = boundsOf(g, has, n);
    const gx = Math.floor((maxX - minX) / cellW) + 1;
    const gy = Math.floor((maxY - minY) / cellH) + 1;
    let m = 0;
    for (let i = 0; i < n; i++) if (has[i]) m++;
    const cells = gx * gy;
    if (cells <= Math.min(LAYOUT.denseGridLimit, 8 * m + 4096)) {
      this.denseOrder(n, m, minX, minY, cellW, cellH, gx, gy);
    } else {
      const { cellX, cellY } = this;
      let k = 0;
      for (let i = 0; i < n; i++) {
        if (!has[i]) continue;
        cellX[i] = Math.floor((g[4 * i] - minX) / cellW);
        cellY[i] = Math.floor((g[4 * i + 1] - minY) / cellH);
        order[k++] = i;
      }
      sortByCell(order, m, cellX, cellY);
      this.sparseRanges(m);
    }
    for (let k = 0; k < m; k++) {
      const q = 4 * order[k];
      const p = 4 * k;
      run[p] = g[q];
      run[p + 1] = g[q + 1];
      run[p + 2] = g[q + 2];
      run[p + 3] = g[q + 3];
    }

    // Each pair once, by the earlier of the two; a's position is kept in locals while its
    // stretches are handled (no other pair moves it meanwhile). Without branches: whether a pair
    // overlaps is not predictable, and a pair that does not, or the axis not chosen, moves by
    // zero, which leaves the coordinates exactly as they were.
    for (let a = 0; a < m; a++) {
      const pa = 4 * a;
      let xa = run[pa];
      let ya = run[pa + 1];
      const hxa = run[pa + 2];
      const hya = run[pa + 3];
      for (let pass = 0; pass < 2; pass++) {
        const to = pass === 0 ? endSame[a] : nextTo[a];
        for (let b = pass === 0 ? a + 1 : nextFrom[a]; b < to; b++) {
          const pb = 4 * b;
          const xb = run[pb];
          const yb = run[pb + 1];
          const dx = xb - xa;
          const dy = yb - ya;
          const ox = hxa + run[pb + 2] - Math.abs(dx);
          const oy = hya + run[pb + 3] - Math.abs(dy);
          const hit = ((ox > 0) as unknown as number) & ((oy > 0) as unknown as number);
          const alongX = hit & ((ox < oy) as unknown as number);
          const alongY = hit ^ alongX;
          const sX = (ox / 2) * strength * (1 - 2 * ((dx < 0) as unknown as number)) * alongX;
          const sY = (oy / 2) * strength * (1 - 2 * ((dy < 0) as unknown as number)) * alongY;
          xa -= sX;
          run[pb] = xb + sX;
          ya -= sY;
          run[pb + 1] = yb + sY;
        }
      }
      run[pa] = xa;
      run[pa + 1] = ya;
    }

    for (let k = 0; k < m; k++) {
      const q = 4 * order[k];
      g[q] = run[4 * k];
      g[q + 1] = run[4 * k + 1];
    }
  }

  /**
   * Counting sort by cell (index order within a cell) and the stretches from where the cells
   * end: cells are contiguous in the run, so a cell begins where the one before it ends.
   */
  private denseOrder(n: number, m: number, minX: number, minY: number, cellW: number, cellH: number, gx: number, gy: number): void {
    const { g, has, column, cell, order, endSame, nextFrom, nextTo } = this;
    const cells = gx * gy;
    if (this.start.length < cells) this.start = new Int32Array(Math.max(cells, 2 * this.start.length));
    const start = this.start;
    start.fill(0, 0, cells);
    for (let i = 0; i < n; i++) {
      if (!has[i]) continue;
      const cx = Math.floor((g[4 * i] - minX) / cellW);
      const c = Math.floor((g[4 * i + 1] - minY) / cellH) * gx + cx;
      column[i] = cx;
      cell[i] = c;
      start[c]++;
    }
    // start[c] becomes where cell c begins; placing advances it to where c ends.
    let sum = 0;
    for (let c = 0; c < cells; c++) {
      const count = start[c];
      start[c] = sum;
      sum += count;
    }
    for (let i = 0; i < n; i++) if (has[i]) order[start[cell[i]]++] = i;
    for (let k = 0; k < m; k++) {
      const i = order[k];
      const cx = column[i];
      const row = cell[i] - cx;
      const right = Math.min(cx + 2, gx - 1);
      endSame[k] = start[row + right];
      if (row + gx < cells) {
        const next = row + gx;
        const left = next + Math.max(cx - 2, 0);
        nextFrom[k] = left > 0 ? start[left - 1] : 0;
        nextTo[k] = start[next + right];
      } else {
        nextFrom[k] = nextTo[k] = 0;
      }
    }
  }

  /** The same stretches by binary search over the sorted cells. */
  private sparseRanges(m: number): void {
    const { cellX, cellY, order, endSame, nextFrom, nextTo } = this;
    // First sorted position whose cell is at or after (cy, cx).
    const lowerBound = (cy: number, cx: number): number => {
      let lo = 0;
      let hi = m;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        const j = order[mid];
        if (cellY[j] < cy || (cellY[j] === cy && cellX[j] < cx)) lo = mid + 1;
        else hi = mid;
      }
      return lo;
    };
    for (let k = 0; k < m; k++) {
      const i = order[k];
      const cx = cellX[i];
      const cy = cellY[i];
      endSame[k] = lowerBound(cy, cx + 3);
      nextFrom[k] = lowerBound(cy + 1, cx - 2);
      nextTo[k] = lowerBound(cy + 1, cx + 3);
    }
  }
}


export interface PillCollisionForce {
  (alpha: number): void;
  initialize(nodes: CollisionBody[]): void;
  /** Drag collision scale: 1, or 0.5 while a memo is dragged in the focus layout. */
  scale: number;
  /** Duration of the last application in milliseconds. */
  lastMs: number;
  /**
   * Runs the next application ahead, from the current positions, on copies of the nodes; the
   * application with the same alpha then only writes the moved positions. The collision reads
   * nothing but positions, and the forces before it change only velocities, so the layout is
   * the same while the collision can run beside the many-body force.
   */
  precompute(alpha: number): void;
}

const now: () => number =
  typeof performance !== "undefined" && typeof performance.now === "function" ? () => performance.now() : Date.now;

export interface Collider {
  apply(nodes: readonly CollisionBody[], strength: number, options: CollisionOptions): void;
}

/** The collision as a force of the simulation (padding 6, strength 1, 3 iterations). */
export function pillCollisionForce(collider: Collider = new PillCollider()): PillCollisionForce {
  let nodes: CollisionBody[] = [];
  let copies: CollisionBody[] = [];
  let aheadAlpha: number | null = null;
  const options: CollisionOptions = { padding: LAYOUT.collisionPadding, iterations: LAYOUT.collisionIterations };
  const force = ((alpha: number) => {
    if (aheadAlpha !== null && aheadAlpha === alpha && copies.length === nodes.length) {
      aheadAlpha = null;
      for (let i = 0; i < nodes.length; i++) {
        nodes[i].x = copies[i].x;
        nodes[i].y = copies[i].y;
      }
      return;
    }
    aheadAlpha = null;
    const t0 = now();
    collider.apply(nodes, collisionStrength(alpha, LAYOUT.collisionStrength, force.scale), options);
    force.lastMs = now() - t0;
  }) as PillCollisionForce;
  force.initialize = (n: CollisionBody[]) => {
    nodes = n;
    aheadAlpha = null;
  };
  force.precompute = (alpha: number) => {
    const t0 = now();
    if (copies.length !== nodes.length) copies = nodes.map((d) => ({ x: d.x, y: d.y, width: d.width }));
    for (let i = 0; i < nodes.length; i++) {
      const c = copies[i];
      c.x = nodes[i].x;
      c.y = nodes[i].y;
      c.width = nodes[i].width;
    }
    collider.apply(copies, collisionStrength(alpha, LAYOUT.collisionStrength, force.scale), options);
    aheadAlpha = alpha;
    force.lastMs = now() - t0;
  };
  force.scale = 1;
  force.lastMs = 0;
  return force;
}
