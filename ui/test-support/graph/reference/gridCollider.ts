// The collider the layout used before its cell-ordered sweep: index order, square cells, exact
// to the plain grid scan. Kept only as the reference the tests and the layout benchmark compare
// the settled layout against; the product does not import it.

import { LAYOUT } from "../../../src/graph/layoutTypes";
import { PILL_HALF_HEIGHT } from "../../../src/graph/pill";
import { boundsOf, loadBodies, storeBodies, type CollisionBody, type CollisionOptions } from "../../../src/graph/pillCollision";

const MAX_EXACT_KEY = 2 ** 52;
/** How far i may move while its near boxes are handled before the full order is needed. */
const NEAR_MARGIN = 24;
/** How far a node may move from its last record before it is recorded again. */
const MOVE_SLACK = 16;

function sortAscending(a: Int32Array, m: number): void {
  if (m < 24) {
    for (let k = 1; k < m; k++) {
      const v = a[k];
      let b = k - 1;
      while (b >= 0 && a[b] > v) {
        a[b + 1] = a[b];
        b--;
      }
      a[b + 1] = v;
    }
  } else {
    a.subarray(0, m).sort();
  }
}

/** Sparse cell map keyed exactly while the grid is small enough, else by text. */
class CellMap {
  private readonly map = new Map<number | string, number>();
  exact = true;
  width = 0;
  key(cx: number, cy: number): number | string {
    return this.exact ? cy * this.width + cx : `${cx},${cy}`;
  }
  get(cx: number, cy: number): number {
    return this.map.get(this.key(cx, cy)) ?? -1;
  }
  set(cx: number, cy: number, v: number): void {
    this.map.set(this.key(cx, cy), v);
  }
  clear(): void {
    this.map.clear();
  }
}

/**
 * Keeps its grids and lists between calls; the dense grids are reset cell by cell after each
 * iteration instead of being reallocated.
 *
 * Bins are not updated within an iteration, yet nodes move. A node pushed further than MOVE_SLACK
 * from where it was last recorded is recorded again, at its new place, in a second grid of moved
 * nodes; so every node lies within MOVE_SLACK of one of its records, and the search around i,
 * widened by MOVE_SLACK, finds every near node in one grid or the other.
 */
export class ReferenceCollider {
  /** Per node: x, y, horizontal reach (half width + padding), vertical reach (14 + padding). */
  private g = new Float64Array(0);
  /** Where each node was last recorded (binned, or entered in the moved grid). */
  private rx = new Float64Array(0);
  private ry = new Float64Array(0);
  private has = new Uint8Array(0);
  private cellX = new Int32Array(0);
  private cellY = new Int32Array(0);
  private next = new Int32Array(0);
  private stamp = new Int32Array(0);
  private head = new Int32Array(0);
  private movedHead = new Int32Array(0);
  private movedNode = new Int32Array(256);
  private movedNext = new Int32Array(256);
  private movedCell = new Int32Array(256);
  private moved = 0;
  private gatherStamp = 0;
  private cand = new Int32Array(64);
  private readonly sparse = new CellMap();
  private readonly movedSparse = new CellMap();
  // Grid of the current iteration.
  private gx = 0;
  private gy = 0;
  private minX = 0;
  private minY = 0;
  private cell = 1;
  private dense = true;

  apply(nodes: readonly CollisionBody[], strength: number, options: CollisionOptions): void {
    const n = nodes.length;
    if (!(strength > 0) || n < 2) return;
    this.ensure(n);
    const { g, has } = this;
    const loaded = loadBodies(nodes, g, has, options);
    if (!loaded) return;
    const { widest, padMax } = loaded;
    const cell = Math.max(1, widest / 2 + padMax);
    const reachX = Math.ceil((2 * (widest / 2 + padMax)) / cell) + 1;
    const reachY = Math.ceil((2 * (PILL_HALF_HEIGHT + padMax)) / cell) + 1;
    for (let it = 0; it < options.iterations; it++) {
      this.iterate(n, strength, cell, reachX, reachY, widest / 2 + padMax, PILL_HALF_HEIGHT + padMax);
    }
    storeBodies(nodes, g, has);
  }

  private ensure(n: number): void {
    if (this.has.length >= n) return;
    const size = Math.max(n, this.has.length * 2);
    this.g = new Float64Array(4 * size);
    this.rx = new Float64Array(size);
    this.ry = new Float64Array(size);
    this.has = new Uint8Array(size);
    this.cellX = new Int32Array(size);
    this.cellY = new Int32Array(size);
    this.next = new Int32Array(size);
    this.stamp = new Int32Array(size);
  }

  private push(m: number, j: number): number {
    if (m === this.cand.length) {
      const grown = new Int32Array(m * 2);
      grown.set(this.cand);
      this.cand = grown;
    }
    this.cand[m] = j;
    return m + 1;
  }

  private first(cx: number, cy: number): number {
    return this.dense ? this.head[cy * this.gx + cx] : this.sparse.get(cx, cy);
  }

  private clampX(v: number): number {
    return v < 0 ? 0 : v >= this.gx ? this.gx - 1 : v;
  }

  private clampY(v: number): number {
    return v < 0 ? 0 : v >= this.gy ? this.gy - 1 : v;
  }

  /** Records node j at its current place in the grid of moved nodes. */
  private record(j: number): void {
    const cx = this.clampX(Math.floor((this.g[4 * j] - this.minX) / this.cell));
    const cy = this.clampY(Math.floor((this.g[4 * j + 1] - this.minY) / this.cell));
    const e = this.moved++;
    if (e === this.movedNode.length) {
      const grow = (a: Int32Array) => {
        const b = new Int32Array(a.length * 2);
        b.set(a);
        return b;
      };
      this.movedNode = grow(this.movedNode);
      this.movedNext = grow(this.movedNext);
      this.movedCell = grow(this.movedCell);
    }
    this.movedNode[e] = j;
    if (this.dense) {
      const c = cy * this.gx + cx;
      this.movedCell[e] = c;
      this.movedNext[e] = this.movedHead[c];
      this.movedHead[c] = e;
    } else {
      this.movedNext[e] = this.movedSparse.get(cx, cy);
      this.movedSparse.set(cx, cy, e);
    }
    this.rx[j] = this.g[4 * j];
    this.ry[j] = this.g[4 * j + 1];
  }

  /** One pair: separate along the axis of smaller overlap, half each way. */
  private separate(i: number, j: number, strength: number): void {
    const g = this.g;
    const a = 4 * i;
    const b = 4 * j;
    const dx = g[b] - g[a];
    const ox = g[a + 2] + g[b + 2] - Math.abs(dx);
    if (ox <= 0) return;
    const dy = g[b + 1] - g[a + 1];
    const oy = g[a + 3] + g[b + 3] - Math.abs(dy);
    if (oy <= 0) return;
    if (ox < oy) {
      const s = (ox / 2) * strength * (dx >= 0 ? 1 : -1);
      g[a] -= s;
      g[b] += s;
    } else {
      const s = (oy / 2) * strength * (dy >= 0 ? 1 : -1);
      g[a + 1] -= s;
      g[b + 1] += s;
    }
    if (Math.abs(g[b] - this.rx[j]) > MOVE_SLACK || Math.abs(g[b + 1] - this.ry[j]) > MOVE_SLACK) this.record(j);
  }

  /**
   * Collects into `cand` the nodes j > lower within reach of i's bin whose boxes come within the
   * margin of i's box at (ix, iy); returns how many.
   */
  private gather(
    i: number,
    lower: number,
    ix: number,
    iy: number,
    reachX: number,
    reachY: number,
    halfReachX: number,
    halfReachY: number,
  ): number {
    const { g, next, stamp, cellX, cellY, gx, gy, minX, minY, cell } = this;
    const cx = cellX[i];
    const cy = cellY[i];
    const hi = g[4 * i + 2];
    const vi = g[4 * i + 3];
    const wx = hi + halfReachX + NEAR_MARGIN + MOVE_SLACK;
    const wy = vi + halfReachY + NEAR_MARGIN + MOVE_SLACK;
    const xa = this.clampX(Math.floor((ix - wx - minX) / cell));
    const xb = this.clampX(Math.floor((ix + wx - minX) / cell));
    const ya = this.clampY(Math.floor((iy - wy - minY) / cell));
    const yb = this.clampY(Math.floor((iy + wy - minY) / cell));
    // Each gather marks with its own stamp, so a node listed twice (binned and moved) counts once.
    const mark = ++this.gatherStamp;
    let m = 0;
    // Binned nodes: only cells within reach count.
    const ma = Math.max(xa, cx - reachX, 0);
    const mb = Math.min(xb, cx + reachX, gx - 1);
    const na = Math.max(ya, cy - reachY, 0);
    const nb = Math.min(yb, cy + reachY, gy - 1);
    for (let yy = na; yy <= nb; yy++) {
      for (let xx = ma; xx <= mb; xx++) {
        let j = this.first(xx, yy);
        while (j > lower) {
          const q = 4 * j;
          if (
            Math.abs(g[q] - ix) < hi + g[q + 2] + NEAR_MARGIN &&
            Math.abs(g[q + 1] - iy) < vi + g[q + 3] + NEAR_MARGIN &&
            stamp[j] !== mark
          ) {
            stamp[j] = mark;
            m = this.push(m, j);
          }
          j = next[j];
        }
      }
    }
    // Moved nodes, whose bin must still be within reach.
    if (this.moved > 0) {
      const movedHead = this.movedHead;
      for (let yy = ya; yy <= yb; yy++) {
        for (let xx = xa; xx <= xb; xx++) {
          let e = this.dense ? movedHead[yy * gx + xx] : this.movedSparse.get(xx, yy);
          while (e >= 0) {
            const j = this.movedNode[e];
            if (
              j > lower &&
              Math.abs(g[4 * j] - ix) < hi + g[4 * j + 2] + NEAR_MARGIN &&
              Math.abs(g[4 * j + 1] - iy) < vi + g[4 * j + 3] + NEAR_MARGIN &&
              stamp[j] !== mark &&
              Math.abs(cellX[j] - cx) <= reachX &&
              Math.abs(cellY[j] - cy) <= reachY
            ) {
              stamp[j] = mark;
              m = this.push(m, j);
            }
            e = this.movedNext[e];
          }
        }
      }
    }
    return m;
  }

  private iterate(
    n: number,
    strength: number,
    cell: number,
    reachX: number,
    reachY: number,
    halfReachX: number,
    halfReachY: number,
  ): void {
    const { g, rx, ry, has, cellX, cellY, next, stamp } = this;
    const [minX, minY, maxX, maxY] = boundsOf(g, has, n);
    const gx = Math.floor((maxX - minX) / cell) + 1;
    const gy = Math.floor((maxY - minY) / cell) + 1;
    this.gx = gx;
    this.gy = gy;
    this.minX = minX;
    this.minY = minY;
    this.cell = cell;
    this.dense = gx * gy <= LAYOUT.denseGridLimit;
    for (const map of [this.sparse, this.movedSparse]) {
      map.exact = gx * gy < MAX_EXACT_KEY;
      map.width = gx;
    }
    if (this.dense && this.head.length < gx * gy) {
      const size = Math.max(gx * gy, this.head.length * 2);
      this.head = new Int32Array(size).fill(-1);
      this.movedHead = new Int32Array(size).fill(-1);
    }
    const head = this.head;
    const movedHead = this.movedHead;
    this.moved = 0;
    this.gatherStamp = 0;

    // Binned in index order, so every cell lists its nodes in descending index order and a walk
    // can stop at the first index not above i.
    for (let i = 0; i < n; i++) {
      stamp[i] = -1;
      if (!has[i]) continue;
      const cx = Math.floor((g[4 * i] - minX) / cell);
      const cy = Math.floor((g[4 * i + 1] - minY) / cell);
      cellX[i] = cx;
      cellY[i] = cy;
      rx[i] = g[4 * i];
      ry[i] = g[4 * i + 1];
      if (this.dense) {
        const c = cy * gx + cx;
        next[i] = head[c];
        head[c] = i;
      } else {
        next[i] = this.sparse.get(cx, cy);
        this.sparse.set(cx, cy, i);
      }
    }

    for (let i = 0; i < n; i++) {
      if (!has[i]) continue;
      // The near boxes of i, in ascending order. Should i drift further than the margin from
      // where they were gathered, those beyond the last pair handled are gathered anew around
      // its new place: boxes not gathered cannot have moved meanwhile (only i and its
      // candidates do), so none within reach is missed.
      let lower = i;
      for (;;) {
        const ix = g[4 * i];
        const iy = g[4 * i + 1];
        const m = this.gather(i, lower, ix, iy, reachX, reachY, halfReachX, halfReachY);
        if (m === 0) break;
        sortAscending(this.cand, m);
        let after = -1;
        for (let c = 0; c < m; c++) {
          this.separate(i, this.cand[c], strength);
          if (Math.abs(g[4 * i] - ix) > NEAR_MARGIN || Math.abs(g[4 * i + 1] - iy) > NEAR_MARGIN) {
            after = this.cand[c];
            break;
          }
        }
        if (after < 0) break;
        lower = after;
      }
    }

    if (this.dense) {
      for (let i = 0; i < n; i++) if (has[i]) head[cellY[i] * gx + cellX[i]] = -1;
      for (let e = 0; e < this.moved; e++) movedHead[this.movedCell[e]] = -1;
    } else {
      this.sparse.clear();
      this.movedSparse.clear();
    }
  }
}

