// Many-body repulsion: the Barnes–Hut scheme and formula of the platform simulation's many-body
// force (theta 0.9, minimum distance 1, a maximum distance), on flat arrays. Cells wholly beyond
// the maximum distance are skipped: they cannot contribute.
//
// The tree and its walk live in `BodyTree` so that several threads can each build, from the same
// positions, the part of the tree their share of the nodes may open and walk that share: every
// node's sum is computed the same way whichever thread computes it. For that reason coincident
// nodes are not jiggled with a shared random stream but with offsets hashed from the pair (a
// cell by a key of its own) and the application's count.

export interface BodyNode {
  x: number;
  y: number;
  vx: number;
  vy: number;
}

export interface ManyBodyForce {
  (alpha: number): void;
  initialize(nodes: BodyNode[], random?: () => number): void;
  readonly strength: number;
  readonly distanceMax: number;
  /** Count of the next application: it salts the jiggle of coincident nodes. */
  readonly salt: number;
  /**
   * Hands over the velocity changes of the next application, computed elsewhere from the current
   * positions with this alpha; an application with another alpha computes its own.
   */
  supply(alpha: number, ax: Float64Array, ay: Float64Array): void;
}

const THETA2 = 0.81;
const DISTANCE_MIN2 = 1;
const MAX_DEPTH = 48;
/** Units of a cell's side in which its points' offsets are summed: exact up to 2²³ points. */
const QUANTA = 2 ** 30;

/** A tiny offset in ±0.5e-6 for coincident i and j, different for x (axis 0) and y (axis 1). */
function jiggle(i: number, j: number, salt: number, axis: number): number {
  let h = Math.imul(i, 0x9e3779b1) ^ Math.imul(j + 1, 0x85ebca77) ^ Math.imul(salt + 1, 0xc2b2ae3d) ^ axis;
  h = Math.imul(h ^ (h >>> 16), 0x7feb352d);
  h = Math.imul(h ^ (h >>> 15), 0x846ca68b);
  h ^= h >>> 16;
  return ((h >>> 0) / 4294967296 - 0.5) * 1e-6;
}

/** Values per cell in `rec`: centre of mass x and y, charge, the opening bound, corner x and y, side, key. */
const REC = 8;

/** The quadtree of one set of positions, with the nodes in tree order. */
export class BodyTree {
  private cap = 0;
  /**
   * One record of REC values per cell, so that a visit of the walk reads one stretch of memory:
   * centre of mass (x, y), charge, (side² / θ²) below which a distance² opens the cell, the
   * corner (x, y), the side and a key for the jiggle.
   */
  private rec = new Float64Array(0);
  /**
   * Two per cell: the first point of a leaf (−1 for an internal cell or an empty leaf), and for
   * an internal cell its first child × 8 + its number of children (children are made one after
   * another, in quadrant order).
   */
  private link = new Int32Array(0);
  private depth = new Int32Array(0);
  private cells = 0;
  private px = new Float64Array(0);
  private py = new Float64Array(0);
  private next = new Int32Array(0);
  private stack = new Int32Array(256);
  private pending = new Int32Array(3 * 64);
  private spare = new Int32Array(0);
  private quadrant = new Uint8Array(0);
  private readonly bounds = new Int32Array(5);
  /** Nodes `order` holds from the last build (0: none). */
  private ordered = 0;
  /** Node indexes in tree order (neighbours next to each other); `count` of them are valid. */
  order = new Int32Array(0);
  count = 0;

  private grow(): void {
    const c = Math.max(64, this.cap * 2);
    const rec = new Float64Array(REC * c);
    rec.set(this.rec);
    const link = new Int32Array(2 * c);
    link.set(this.link);
    const depth = new Int32Array(c);
    depth.set(this.depth);
    this.rec = rec;
    this.link = link;
    this.depth = depth;
    this.cap = c;
  }

  private newCell(x: number, y: number, s: number, d: number): number {
    if (this.cells === this.cap) this.grow();
    const c = this.cells++;
    const r = REC * c;
    this.rec[r + 4] = x;
    this.rec[r + 5] = y;
    this.rec[r + 6] = s;
    this.rec[r + 3] = (s * s) / THETA2;
    this.link[2 * c] = -1;
    this.link[2 * c + 1] = 0;
    this.depth[c] = d;
    return c;
  }

  /**
   * Builds the tree of the first n positions, each cell's charge `strength` per point, for a walk
   * of the nodes at tree-order positions from..to−1 (all of them by default). The cells are made
   * top-down: each cell's stretch of `order` is split by quadrant (a stable counting pass), so a
   * build reads its points in sequence; a cell of one point, of coincident points only, or at the
   * depth limit is a leaf. A cell that none of those nodes can open (within the bound or
   * distanceMax) is left unsplit: its sums
   * are those the whole tree has, so the walk of those nodes is the whole tree's to the bit.
   */
  build(x: Float64Array, y: Float64Array, n: number, strength: number, from = 0, to = n, distanceMax = Infinity): void {
    if (this.px.length < n) {
      this.px = new Float64Array(n);
      this.py = new Float64Array(n);
      this.next = new Int32Array(n);
      this.order = new Int32Array(n);
      this.spare = new Int32Array(n);
      this.quadrant = new Uint8Array(n);
      this.ordered = 0;
    }
    const { px, py, order } = this;
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (let i = 0; i < n; i++) {
      const xi = x[i];
      const yi = y[i];
      px[i] = xi;
      py[i] = yi;
      if (xi < minX) minX = xi;
      if (xi > maxX) maxX = xi;
      if (yi < minY) minY = yi;
      if (yi > maxY) maxY = yi;
    }
    // Splitting starts from the last build's order, when it was of these nodes: points move
    // little between ticks, so each split reads a nearly sorted stretch. Any start gives the
    // same cells, the same stretches and the same sums.
    if (this.ordered !== n) for (let i = 0; i < n; i++) order[i] = i;
    this.ordered = n;
    this.cells = 0;
    this.count = 0;
    if (n === 0) return;
    from = Math.max(0, Math.min(from, n));
    to = Math.max(from, Math.min(to, n));
    const s = Math.max(maxX - minX, maxY - minY, 1) * (1 + 1e-9) + 1e-9;
    this.newCell(minX, minY, s, 0);
    // First every cell that holds one of the walked nodes, split down to its leaves; the others
    // wait until those nodes' bounds are known, which tell whether any of them can open a cell.
    let pending = this.pending;
    let top = 0;
    pending[top++] = 0;
    pending[top++] = 0;
    pending[top++] = n;
    let waiting = this.waiting;
    let waits = 0;
    this.boxCount = 0;
    let boxEnd = 0;
    while (top > 0) {
      const hi = pending[--top];
      const lo = pending[--top];
      const c = pending[--top];
      if (hi <= from || lo >= to) {
        if (waits + 3 > waiting.length) waiting = this.grownWaiting();
        waiting[waits++] = c;
        waiting[waits++] = lo;
        waiting[waits++] = hi;
        continue;
      }
      this.sum(c, lo, hi, strength);
      // The walked nodes' bounds, a box per largest cell of walked nodes only (cells are taken
      // in tree order, so its inner cells come after it, within its stretch).
      if (lo >= from && hi <= to) {
        if (lo >= boxEnd) {
          this.addBox(this.held(c), lo, hi);
          boxEnd = hi;
        }
      }
      if (this.makeLeaf(c, lo, hi)) {
        if (lo < from || hi > to) this.addBox(order, Math.max(lo, from), Math.min(hi, to));
        continue;
      }
      if (top + 12 > pending.length) pending = this.grownPending();
      top = this.split(c, lo, hi, top);
    }
    // A walked node opens a cell only within its bound of the centre of mass and within the
    // reach of the cell's box; the distances to a box of walked nodes are never more (rounding
    // is monotone), and the slack keeps a cell at the edge split.
    const reach2 = distanceMax * distanceMax * 1.01;
    const { spare, boxes } = this;
    const boxCount = this.boxCount;
    if (waits + 12 > pending.length) {
      pending = this.pending = new Int32Array(2 * (waits + 12));
    }
    top = 0;
    for (let k = 0; k < waits; k++) pending[top++] = waiting[k];
    while (top > 0) {
      const hi = pending[--top];
      const lo = pending[--top];
      const c = pending[--top];
      this.sum(c, lo, hi, strength);
      if (this.makeLeaf(c, lo, hi)) continue;
      // Read after every split: a new cell may have moved the records.
      const rec = this.rec;
      const r = REC * c;
      const mx = rec[r];
      const my = rec[r + 1];
      const open = rec[r + 3] * 1.01;
      const cx = rec[r + 4];
      const cy = rec[r + 5];
      const w = rec[r + 6];
      let opened = false;
      for (let b = 0; b < 4 * boxCount && !opened; b += 4) {
        const bx0 = boxes[b];
        const by0 = boxes[b + 1];
        const bx1 = boxes[b + 2];
        const by1 = boxes[b + 3];
        const dx = mx < bx0 ? bx0 - mx : mx > bx1 ? mx - bx1 : 0;
        const dy = my < by0 ? by0 - my : my > by1 ? my - by1 : 0;
        if (dx * dx + dy * dy > open) continue;
        const ex = bx1 < cx ? cx - bx1 : bx0 > cx + w ? bx0 - cx - w : 0;
        const ey = by1 < cy ? cy - by1 : by0 > cy + w ? by0 - cy - w : 0;
        opened = ex * ex + ey * ey < reach2;
      }
      if (!opened) {
        // Unsplit: its points go back to `order`, where the next build starts from.
        if (this.held(c) === spare) for (let k = lo; k < hi; k++) order[k] = spare[k];
        continue;
      }
      if (top + 12 > pending.length) pending = this.grownPending();
      top = this.split(c, lo, hi, top);
    }
    this.count = n;
  }

  /** Cells of the last build. */
  get size(): number {
    return this.cells;
  }

  /** Bounds (x0, y0, x1, y1) of groups of the walked nodes, `boxCount` of them. */
  private boxes = new Float64Array(4 * 16);
  private boxCount = 0;

  private addBox(points: Int32Array, lo: number, hi: number): void {
    const { px, py } = this;
    let x0 = Infinity;
    let y0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    for (let k = lo; k < hi; k++) {
      const p = points[k];
      if (px[p] < x0) x0 = px[p];
      if (px[p] > x1) x1 = px[p];
      if (py[p] < y0) y0 = py[p];
      if (py[p] > y1) y1 = py[p];
    }
    if (4 * this.boxCount + 4 > this.boxes.length) {
      const grown = new Float64Array(this.boxes.length * 2);
      grown.set(this.boxes);
      this.boxes = grown;
    }
    const b = 4 * this.boxCount++;
    this.boxes[b] = x0;
    this.boxes[b + 1] = y0;
    this.boxes[b + 2] = x1;
    this.boxes[b + 3] = y1;
  }

  /** Cells set aside by a build until the walked nodes' bounds are known. */
  private waiting = new Int32Array(3 * 64);

  private grownPending(): Int32Array<ArrayBuffer> {
    const grown = new Int32Array(this.pending.length * 2);
    grown.set(this.pending);
    return (this.pending = grown);
  }

  private grownWaiting(): Int32Array<ArrayBuffer> {
    const grown = new Int32Array(this.waiting.length * 2);
    grown.set(this.waiting);
    return (this.waiting = grown);
  }

  /** The stretch of a cell: cells of even depth hold it in `order`, of odd depth in `spare`. */
  private held(c: number): Int32Array {
    return (this.depth[c] & 1) === 1 ? this.spare : this.order;
  }

  /**
   * Charge and centre of mass of a cell from its points. The offsets from the cell's corner are
   * summed as integers (2⁻³⁰ of the side), so the sums are exact in any order: every build, whole
   * or partial, from whichever start, gives each cell the same centre.
   */
  private sum(c: number, lo: number, hi: number, strength: number): void {
    const { px, py, rec } = this;
    const from = this.held(c);
    const r = REC * c;
    const x0 = rec[r + 4];
    const y0 = rec[r + 5];
    const side = rec[r + 6];
    const scale = QUANTA / side;
    let sx = 0;
    let sy = 0;
    for (let k = lo; k < hi; k++) {
      const p = from[k];
      sx += Math.floor((px[p] - x0) * scale);
      sy += Math.floor((py[p] - y0) * scale);
    }
    const w = hi - lo;
    rec[r] = x0 + (sx / w) * (side / QUANTA);
    rec[r + 1] = y0 + (sy / w) * (side / QUANTA);
    rec[r + 2] = strength * w;
    // A key of the cell that no build can change (no two cells share depth and first position),
    // for the jiggle of a node that lies on its centre.
    rec[r + 7] = lo * 64 + this.depth[c];
  }

  /** Makes the cell a leaf when it is one (one point, coincident points, the depth limit). */
  private makeLeaf(c: number, lo: number, hi: number): boolean {
    const { px, py, order, spare, next } = this;
    const from = this.held(c);
    const first = from[lo];
    let leaf = hi - lo === 1 || this.depth[c] >= MAX_DEPTH;
    if (!leaf) {
      const fx = px[first];
      const fy = py[first];
      let k = lo + 1;
      while (k < hi && px[from[k]] === fx && py[from[k]] === fy) k++;
      leaf = k === hi;
    }
    if (!leaf) return false;
    if (from === spare) for (let k = lo; k < hi; k++) order[k] = spare[k];
    // Coincident points in index order, whatever order they came in: every thread's tree
    // order must be the same.
    if (hi - lo > 1) order.subarray(lo, hi).sort();
    this.link[2 * c] = order[lo];
    for (let k = lo; k < hi - 1; k++) next[order[k]] = order[k + 1];
    next[order[hi - 1]] = -1;
    return true;
  }

  /** Splits a cell into its quadrants and pushes them on `pending` at `top`; answers the new top. */
  private split(c: number, lo: number, hi: number, top: number): number {
    const { px, py, quadrant } = this;
    // Each split writes its children's stretches into the other array, so nothing is copied back.
    const from = this.held(c);
    const to = from === this.spare ? this.order : this.spare;
    const r = REC * c;
    const half = this.rec[r + 6] / 2;
    const x0 = this.rec[r + 4];
    const y0 = this.rec[r + 5];
    const midX = x0 + half;
    const midY = y0 + half;
    // Counted without branches, in three sums kept in registers (right half, lower half,
    // both): a count kept in memory would make each point wait for the last one's store.
    let right = 0;
    let lower = 0;
    let both = 0;
    for (let k = lo; k < hi; k++) {
      const p = from[k];
      const bx = (px[p] >= midX) as unknown as number;
      const by = (py[p] >= midY) as unknown as number;
      quadrant[k] = bx | (by << 1);
      right += bx;
      lower += by;
      both += bx & by;
    }
    const s1 = lo + (hi - lo - right - lower + both);
    const s2 = s1 + (right - both);
    const s3 = s2 + (lower - both);
    // Placed with branches: the stretch comes nearly in tree order from the last build, so
    // runs of one quadrant are long and the branches predictable.
    let c0 = lo;
    let c1 = s1;
    let c2 = s2;
    let c3 = s3;
    for (let k = lo; k < hi; k++) {
      const q = quadrant[k];
      const p = from[k];
      if (q === 0) to[c0++] = p;
      else if (q === 1) to[c1++] = p;
      else if (q === 2) to[c2++] = p;
      else to[c3++] = p;
    }
    const d = this.depth[c] + 1;
    const bounds = this.bounds;
    bounds[0] = lo;
    bounds[1] = s1;
    bounds[2] = s2;
    bounds[3] = s3;
    bounds[4] = hi;
    // Children in quadrant order, one after another; pushed last-first so that quadrant 0 is
    // split next.
    const firstChild = this.cells;
    for (let q = 0; q < 4; q++) {
      if (bounds[q + 1] > bounds[q]) this.newCell(x0 + (q & 1) * half, y0 + (q >> 1) * half, half, d);
    }
    this.link[2 * c + 1] = firstChild * 8 + (this.cells - firstChild);
    const pending = this.pending;
    let k = this.cells;
    for (let q = 3; q >= 0; q--) {
      if (bounds[q + 1] <= bounds[q]) continue;
      pending[top++] = --k;
      pending[top++] = bounds[q];
      pending[top++] = bounds[q + 1];
    }
    return top;
  }

  /**
   * The velocity change of the nodes at tree-order positions from..to−1, written to ax and ay
   * at their node indexes.
   */
  walk(from: number, to: number, strength: number, distanceMax: number, alpha: number, salt: number, ax: Float64Array, ay: Float64Array): void {
    const { order, px, py, next, rec, link } = this;
    const dMax2 = distanceMax * distanceMax;
    let stack = this.stack;
    for (let o = from; o < to; o++) {
      const i = order[o];
      const x0 = px[i];
      const y0 = py[i];
      let fx = 0;
      let fy = 0;
      let top = 0;
      stack[top++] = 0;
      while (top > 0) {
        const c = stack[--top];
        const r = REC * c;
        const v = rec[r + 2];
        if (v === 0) continue;
        let x = rec[r] - x0;
        let y = rec[r + 1] - y0;
        let l = x * x + y * y;
        const h = link[2 * c];
        if (h < 0) {
          if (rec[r + 3] < l) {
            if (l < dMax2) {
              if (x === 0) {
                x = jiggle(i, -2 - rec[r + 7], salt, 0);
                l += x * x;
              }
              if (y === 0) {
                y = jiggle(i, -2 - rec[r + 7], salt, 1);
                l += y * y;
              }
              if (l < DISTANCE_MIN2) l = Math.sqrt(DISTANCE_MIN2 * l);
              fx += (x * v * alpha) / l;
              fy += (y * v * alpha) / l;
            }
            continue;
          }
          // Nearest point of the cell; nothing in it can reach when that is beyond the limit.
          const cx = rec[r + 4];
          const cy = rec[r + 5];
          const w = rec[r + 6];
          const ex = x0 < cx ? cx - x0 : x0 > cx + w ? x0 - cx - w : 0;
          const ey = y0 < cy ? cy - y0 : y0 > cy + w ? y0 - cy - w : 0;
          if (ex * ex + ey * ey >= dMax2) continue;
          if (top + 4 > stack.length) {
            const grown = new Int32Array(stack.length * 2);
            grown.set(stack);
            stack = this.stack = grown;
          }
          // Children pushed last-first: the first quadrant is summed first.
          const kids = link[2 * c + 1];
          const firstChild = kids >> 3;
          for (let k = firstChild + (kids & 7) - 1; k >= firstChild; k--) stack[top++] = k;
          continue;
        }
        // Leaf: its points one by one (coincident points share their offsets).
        for (let p = h; p >= 0; p = next[p]) {
          if (p === i) continue;
          x = px[p] - x0;
          y = py[p] - y0;
          l = x * x + y * y;
          if (l >= dMax2) continue;
          if (x === 0) {
            x = jiggle(i, p, salt, 0);
            l += x * x;
          }
          if (y === 0) {
            y = jiggle(i, p, salt, 1);
            l += y * y;
          }
          if (l < DISTANCE_MIN2) l = Math.sqrt(DISTANCE_MIN2 * l);
          const s = (strength * alpha) / l;
          fx += x * s;
          fy += y * s;
        }
      }
      ax[i] = fx;
      ay[i] = fy;
    }
  }
}

export function manyBodyForce(strength: number, distanceMax: number): ManyBodyForce {
  let nodes: BodyNode[] = [];
  const tree = new BodyTree();
  let px = new Float64Array(0);
  let py = new Float64Array(0);
  let ax = new Float64Array(0);
  let ay = new Float64Array(0);
  let applications = 0;
  let supplied: { alpha: number; ax: Float64Array; ay: Float64Array } | null = null;

  const force = ((alpha: number) => {
    const n = nodes.length;
    const salt = applications++;
    const given = supplied;
    supplied = null;
    if (n === 0 || strength === 0) return;
    let fx: Float64Array;
    let fy: Float64Array;
    if (given && given.alpha === alpha && given.ax.length >= n && given.ay.length >= n) {
      fx = given.ax;
      fy = given.ay;
    } else {
      if (ax.length < n) {
        px = new Float64Array(n);
        py = new Float64Array(n);
        ax = new Float64Array(n);
        ay = new Float64Array(n);
      }
      for (let i = 0; i < n; i++) {
        px[i] = nodes[i].x;
        py[i] = nodes[i].y;
      }
      tree.build(px, py, n, strength);
      tree.walk(0, tree.count, strength, distanceMax, alpha, salt, ax, ay);
      fx = ax;
      fy = ay;
    }
    for (let i = 0; i < n; i++) {
      nodes[i].vx += fx[i];
      nodes[i].vy += fy[i];
    }
  }) as ManyBodyForce;

  Object.defineProperties(force, {
    strength: { value: strength },
    distanceMax: { value: distanceMax },
    salt: { get: () => applications },
  });
  force.initialize = (n: BodyNode[]) => {
    nodes = n;
  };
  force.supply = (alpha, fx, fy) => {
    supplied = { alpha, ax: fx, ay: fy };
  };
  return force;
}
