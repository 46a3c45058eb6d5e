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
// by their own nodes. A large layout is swept in bands along x, each as a group of its own, so
// that the layout thread's helpers can share it (BandedCollision).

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

/** Orders the bodies by cell when the grid is too large to count them cell by cell. */
function sortByCell(order: Int32Array, m: number, cx: Float64Array, cy: Float64Array): void {
  const list = Array.from(order.subarray(0, m));
  list.sort((a, b) => cy[a] - cy[b] || cx[a] - cx[b] || a - b);
  order.set(list);
}

/**
 * The sweep over one group of bodies that lie one after the other in a packed array (x, y,
 * horizontal reach, vertical reach per body); several groups can share the array and be swept
 * apart, each as if it were alone. Keeps its arrays between calls. Per iteration the group is
 * copied into the cell-ordered run, handled there and copied back.
 */
export class GroupCollider {
  /** Cells of a grid too large to count: by sorting. */
  private cellX = new Float64Array(0);
  private cellY = new Float64Array(0);
  /** Cells of a grid counted cell by cell: column and cell number. */
  private column = new Int32Array(0);
  private cell = new Int32Array(0);
  /** Position within the group of each sorted position. */
  private order = new Int32Array(0);
  /** The cell-ordered run: x, y, horizontal reach, vertical reach. */
  private run = new Float64Array(0);
  /** Per sorted position: where its row's stretch ends (own row) and the next row's stretch. */
  private endSame = new Int32Array(0);
  private nextFrom = new Int32Array(0);
  private nextTo = new Int32Array(0);
  private start = new Int32Array(0);

  /** Sweeps bodies `from` to `to` of `c` `iterations` times on cells of `cellW` × `cellH`. */
  collide(c: Float64Array, from: number, to: number, strength: number, iterations: number, cellW: number, cellH: number): void {
    const m = to - from;
    if (!(strength > 0) || m < 2) return;
    this.ensure(m);
    for (let it = 0; it < iterations; it++) this.iterate(c, 4 * from, m, strength, cellW, cellH);
  }

  private ensure(m: number): void {
    if (this.order.length >= m) return;
    const size = Math.max(m, this.order.length * 2);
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

  /** One sweep of the `m` bodies from offset `base` of `c`. */
  private iterate(c: Float64Array, base: number, m: number, strength: number, cellW: number, cellH: number): void {
    const { order, run, endSame, nextFrom, nextTo } = this;
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (let j = 0; j < m; j++) {
      const x = c[base + 4 * j];
      const y = c[base + 4 * j + 1];
      if (x < minX) minX = x;
      if (x > maxX) maxX = x;
      if (y < minY) minY = y;
      if (y > maxY) maxY = y;
    }
    const gx = Math.floor((maxX - minX) / cellW) + 1;
    const gy = Math.floor((maxY - minY) / cellH) + 1;
    const cells = gx * gy;
    // A band's grid is as tall as the layout for a few of its nodes: counting its cells still
    // costs less than sorting them.
    if (cells <= Math.min(LAYOUT.denseGridLimit, 8 * m + 65536)) {
      this.denseOrder(c, base, m, minX, minY, cellW, cellH, gx, gy);
    } else {
      const { cellX, cellY } = this;
      for (let j = 0; j < m; j++) {
        cellX[j] = Math.floor((c[base + 4 * j] - minX) / cellW);
        cellY[j] = Math.floor((c[base + 4 * j + 1] - minY) / cellH);
        order[j] = j;
      }
      sortByCell(order, m, cellX, cellY);
      this.sparseRanges(m);
    }
    for (let k = 0; k < m; k++) {
      const q = base + 4 * order[k];
      const p = 4 * k;
      run[p] = c[q];
      run[p + 1] = c[q + 1];
      run[p + 2] = c[q + 2];
      run[p + 3] = c[q + 3];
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
      const q = base + 4 * order[k];
      c[q] = run[4 * k];
      c[q + 1] = run[4 * k + 1];
    }
  }

  /**
   * Counting sort by cell (group order within a cell) and the stretches from where the cells
   * end: cells are contiguous in the run, so a cell begins where the one before it ends.
   */
  private denseOrder(c: Float64Array, base: number, m: number, minX: number, minY: number, cellW: number, cellH: number, gx: number, gy: number): void {
    const { column, cell, order, endSame, nextFrom, nextTo } = this;
    const cells = gx * gy;
    if (this.start.length < cells) this.start = new Int32Array(Math.max(cells, 2 * this.start.length));
    const start = this.start;
    start.fill(0, 0, cells);
    for (let j = 0; j < m; j++) {
      const cx = Math.floor((c[base + 4 * j] - minX) / cellW);
      const cc = Math.floor((c[base + 4 * j + 1] - minY) / cellH) * gx + cx;
      column[j] = cx;
      cell[j] = cc;
      start[cc]++;
    }
    // start[c] becomes where cell c begins; placing advances it to where c ends.
    let sum = 0;
    for (let cc = 0; cc < cells; cc++) {
      const count = start[cc];
      start[cc] = sum;
      sum += count;
    }
    for (let j = 0; j < m; j++) order[start[cell[j]]++] = j;
    for (let k = 0; k < m; k++) {
      const j = order[k];
      const cx = column[j];
      const row = cell[j] - cx;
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
      const j = order[k];
      const cx = cellX[j];
      const cy = cellY[j];
      endSame[k] = lowerBound(cy, cx + 3);
      nextFrom[k] = lowerBound(cy + 1, cx - 2);
      nextTo[k] = lowerBound(cy + 1, cx + 3);
    }
  }
}

function copyBody(from: Float64Array, p: number, to: Float64Array, q: number): void {
  to[q] = from[p];
  to[q + 1] = from[p + 1];
  to[q + 2] = from[p + 2];
  to[q + 3] = from[p + 3];
}

/** Writes the positions of `m` packed bodies back to their nodes (index[k] the node of body k). */
function storePacked(nodes: readonly CollisionBody[], packed: Float64Array, index: Int32Array, m: number): void {
  for (let k = 0; k < m; k++) {
    const node = nodes[index[k]];
    node.x = packed[4 * k];
    node.y = packed[4 * k + 1];
  }
}

/** Cell size of a collision: as wide as the widest reach, as tall as two vertical reaches. */
function cellsOf(widest: number, padMax: number): { cellW: number; cellH: number } {
  return { cellW: Math.max(1, widest / 2 + padMax), cellH: Math.max(1, 2 * (PILL_HALF_HEIGHT + padMax)) };
}

/**
 * The collision of all nodes as one group: every node with a position, in index order, swept
 * `iterations` times. Used while a memo is dragged and for layouts too small to split.
 */
export class PillCollider {
  /** Per node: x, y, horizontal reach (half width + padding), vertical reach (14 + padding). */
  private g = new Float64Array(0);
  private has = new Uint8Array(0);
  /** The nodes with a position, packed, and the node of each packed body. */
  private packed = new Float64Array(0);
  private index = new Int32Array(0);
  private readonly group = new GroupCollider();

  apply(nodes: readonly CollisionBody[], strength: number, options: CollisionOptions): void {
    const n = nodes.length;
    if (!(strength > 0) || n < 2) return;
    if (this.has.length < n) {
      const size = Math.max(n, this.has.length * 2);
      this.g = new Float64Array(4 * size);
      this.has = new Uint8Array(size);
      this.packed = new Float64Array(4 * size);
      this.index = new Int32Array(size);
    }
    const { g, has, packed, index } = this;
    const loaded = loadBodies(nodes, g, has, options);
    if (!loaded) return;
    let m = 0;
    for (let i = 0; i < n; i++) {
      if (!has[i]) continue;
      copyBody(g, 4 * i, packed, 4 * m);
      index[m++] = i;
    }
    const { cellW, cellH } = cellsOf(loaded.widest, loaded.padMax);
    this.group.collide(packed, 0, m, strength, options.iterations, cellW, cellH);
    storePacked(nodes, packed, index, m);
  }
}

/** Buckets of the histogram of x that places the band edges. */
const BAND_BUCKETS = 4096;

/**
 * Some bands of a split collision, packed for another thread: the bodies of bands `from` to `to`
 * one band after the other, where each band starts among them, and how to sweep them.
 */
export interface BandJob {
  from: number;
  to: number;
  bodies: Float64Array;
  /** Start of each band in `bodies` and the end of the last (to − from + 1 values). */
  starts: Int32Array;
  strength: number;
  iterations: number;
  cellW: number;
  cellH: number;
}

/** Sweeps each band of a job on its own; the same wherever it runs. */
export function sweepBands(group: GroupCollider, job: BandJob): void {
  for (let k = 0; k < job.to - job.from; k++) {
    group.collide(job.bodies, job.starts[k], job.starts[k + 1], job.strength, job.iterations, job.cellW, job.cellH);
  }
}

/**
 * The collision of a large layout, split so that threads can share it. The nodes are cut along x
 * into bands of about equal counts (a fixed number of them, so that the result is the same
 * however many threads sweep them), and each band is swept as a group of its own. Across x:
 * pills are wide and mostly pushed apart vertically, so the chains of pushes through a crowd run
 * along the bands, not across them. Then the nodes within half a cell of an edge are swept once,
 * a strip per edge; the other pairs across an edge lie inside a band the next time, since every
 * other application the edges sit half a band further. The settled layouts measured (20,000
 * memos on three seeds, 15,000 on one) keep within 8 % of the one-group sweep's overlapping
 * pills and within 1.2 % of its mean link length and distance to the anchor.
 */
export class BandedCollision {
  private g = new Float64Array(0);
  private has = new Uint8Array(0);
  /** Bodies with a position, band after band (index order within a band), and their nodes. */
  private packed = new Float64Array(0);
  private index = new Int32Array(0);
  private bandOf = new Int32Array(0);
  private histogram = new Int32Array(BAND_BUCKETS);
  private bucketBand = new Int32Array(BAND_BUCKETS);
  /** Start of each band in the packed bodies, and the end of the last. */
  starts = new Int32Array(0);
  /** Where each edge lies: edge b between band b − 1 and band b (b from 1). */
  private edgeX = new Float64Array(0);
  private swept = new Uint8Array(0);
  private stripSwept = new Uint8Array(0);
  /** The packed body of each body of a strip, and the strip's own packing. */
  private stripBody = new Int32Array(0);
  private stripPacked = new Float64Array(0);
  private fill = new Int32Array(0);
  private readonly group = new GroupCollider();
  /** Bands of the loaded application (0 when there is nothing to sweep). */
  bands = 0;
  private m = 0;
  private strength = 0;
  private iterations = 0;
  private cellW = 1;
  private cellH = 1;

  /**
   * Loads the nodes and cuts them into `bands` bands, or with `shifted` into one more with the
   * edges half a band further. Answers whether there is anything to sweep.
   */
  load(nodes: readonly CollisionBody[], strength: number, options: CollisionOptions, bands: number, shifted: boolean): boolean {
    const n = nodes.length;
    this.bands = 0;
    if (!(strength > 0) || n < 2) return false;
    this.ensure(n);
    const { g, has, packed, index, bandOf, histogram, bucketBand } = this;
    const loaded = loadBodies(nodes, g, has, options);
    if (!loaded) return false;
    ({ cellW: this.cellW, cellH: this.cellH } = cellsOf(loaded.widest, loaded.padMax));
    this.strength = strength;
    this.iterations = options.iterations;
    let minX = Infinity;
    let maxX = -Infinity;
    let m = 0;
    for (let i = 0; i < n; i++) {
      if (!has[i]) continue;
      const x = g[4 * i];
      if (x < minX) minX = x;
      if (x > maxX) maxX = x;
      m++;
    }
    this.m = m;
    const scale = maxX > minX ? BAND_BUCKETS / (maxX - minX) : 0;
    histogram.fill(0);
    for (let i = 0; i < n; i++) {
      if (!has[i]) continue;
      const q = Math.min(BAND_BUCKETS - 1, Math.floor((g[4 * i] - minX) * scale));
      bandOf[i] = q;
      histogram[q]++;
    }
    const total = bands + (shifted ? 1 : 0);
    if (this.starts.length < total + 1) {
      this.starts = new Int32Array(total + 1);
      this.edgeX = new Float64Array(total);
      this.swept = new Uint8Array(total);
      this.stripSwept = new Uint8Array(total);
      this.fill = new Int32Array(total + 1);
    }
    const { starts, edgeX } = this;
    // Edge b at the left of the first bucket with (b − ½ when shifted) / bands of the bodies
    // left of it; a band no bucket reaches is empty, its edges at the right end.
    const width = scale > 0 ? 1 / scale : 0;
    let band = 0;
    let left = 0;
    for (let q = 0; q < BAND_BUCKETS; q++) {
      while (band + 1 < total && left >= ((band + 1 - (shifted ? 0.5 : 0)) * m) / bands) edgeX[++band] = minX + q * width;
      bucketBand[q] = band;
      left += histogram[q];
    }
    while (band + 1 < total) edgeX[++band] = maxX;
    starts.fill(0, 0, total + 1);
    for (let i = 0; i < n; i++) {
      if (!has[i]) continue;
      const b = bucketBand[bandOf[i]];
      bandOf[i] = b;
      starts[b + 1]++;
    }
    for (let b = 0; b < total; b++) starts[b + 1] += starts[b];
    const at = this.fill;
    at.set(starts.subarray(0, total));
    for (let i = 0; i < n; i++) {
      if (!has[i]) continue;
      const k = at[bandOf[i]]++;
      copyBody(g, 4 * i, packed, 4 * k);
      index[k] = i;
    }
    this.swept.fill(0, 0, total);
    this.stripSwept.fill(0, 0, total);
    this.bands = total;
    return true;
  }

  /** Sweeps here the strips along the edges whose two bands have been swept. */
  sweepEdges(): void {
    for (let e = 1; e < this.bands; e++) {
      if (!this.stripSwept[e] && this.swept[e - 1] && this.swept[e]) this.sweepStrip(e);
    }
  }

  /** Sweeps bands `from` to `to` here, those not swept yet. */
  sweep(from: number, to: number): void {
    for (let b = from; b < to; b++) {
      if (this.swept[b]) continue;
      this.group.collide(this.packed, this.starts[b], this.starts[b + 1], this.strength, this.iterations, this.cellW, this.cellH);
      this.swept[b] = 1;
    }
  }

  /** Bands `from` to `to` packed for another thread. */
  job(from: number, to: number): BandJob {
    const base = this.starts[from];
    const starts = new Int32Array(to - from + 1);
    for (let b = from; b <= to; b++) starts[b - from] = this.starts[b] - base;
    return {
      from,
      to,
      bodies: this.packed.slice(4 * base, 4 * this.starts[to]),
      starts,
      strength: this.strength,
      iterations: this.iterations,
      cellW: this.cellW,
      cellH: this.cellH,
    };
  }

  /** Takes the swept bands of a job of this application back. */
  take(job: BandJob): void {
    if (job.to > this.bands || job.from >= job.to) return;
    const base = 4 * this.starts[job.from];
    const end = 4 * this.starts[job.to] - base;
    if (job.bodies.length !== end) return;
    const { packed, swept } = this;
    for (let p = 0; p < end; p += 4) {
      packed[base + p] = job.bodies[p];
      packed[base + p + 1] = job.bodies[p + 1];
    }
    swept.fill(1, job.from, job.to);
  }

  /** Sweeps the bands not swept yet and the strips along the edges, and moves the nodes. */
  finish(nodes: readonly CollisionBody[]): void {
    const total = this.bands;
    if (total === 0) return;
    this.sweep(0, total);
    this.sweepEdges();
    storePacked(nodes, this.packed, this.index, this.m);
    this.bands = 0;
  }

  /**
   * The strip of edge e: the bodies of the two bands beside it within half a cell of it, and
   * nearer to it than to their band's other edge. Strips share no body, so they can be swept
   * in any order; one sweep, since the pairs not across the edge were swept in their bands.
   */
  private sweepStrip(e: number): void {
    const { packed, edgeX, starts, stripBody, stripPacked } = this;
    const total = this.bands;
    const reach = this.cellW / 2;
    const edge = edgeX[e];
    let count = 0;
    for (let b = e - 1; b <= e; b++) {
      // The other edge of band b, if it has one.
      const other = b === e ? e + 1 : e - 1;
      const hasOther = other >= 1 && other < total;
      for (let k = starts[b]; k < starts[b + 1]; k++) {
        const x = packed[4 * k];
        const d = Math.abs(x - edge);
        if (d >= reach) continue;
        // Ties go to the left edge of the band.
        if (hasOther && (b === e ? Math.abs(x - edgeX[other]) < d : Math.abs(x - edgeX[other]) <= d)) continue;
        stripBody[count] = k;
        copyBody(packed, 4 * k, stripPacked, 4 * count);
        count++;
      }
    }
    this.group.collide(stripPacked, 0, count, this.strength, 1, this.cellW, this.cellH);
    for (let p = 0; p < count; p++) {
      const k = stripBody[p];
      packed[4 * k] = stripPacked[4 * p];
      packed[4 * k + 1] = stripPacked[4 * p + 1];
    }
    this.stripSwept[e] = 1;
  }

  private ensure(n: number): void {
    if (this.has.length >= n) return;
    const size = Math.max(n, this.has.length * 2);
    this.g = new Float64Array(4 * size);
    this.has = new Uint8Array(size);
    this.packed = new Float64Array(4 * size);
    this.index = new Int32Array(size);
    this.bandOf = new Int32Array(size);
    this.stripBody = new Int32Array(size);
    this.stripPacked = new Float64Array(4 * size);
  }
}

export interface PillCollisionForce {
  (alpha: number): void;
  initialize(nodes: CollisionBody[]): void;
  /** Drag collision scale: 1, or 0.5 while a memo is dragged in the focus layout. */
  scale: number;
  /** Milliseconds of the last application on this thread. */
  lastMs: number;
  /**
   * Share of the bodies each other thread sweeps when the collision is split (the rest are swept
   * here): such that the threads that finish their other work early take bands from this one.
   */
  shares: number[];
  /**
   * Runs the next application ahead, from the current positions; the application with the same
   * alpha then only finishes it. The collision reads nothing but positions, and the forces
   * before it change only velocities, so the layout is the same while the collision can run
   * beside the many-body force.
   */
  precompute(alpha: number): void;
  /**
   * Loads the next application (the one with this alpha) ahead and answers the bands, if any,
   * that `threads` other threads should sweep meanwhile (null for a thread that gets none).
   * Whatever they do not hand back by the application, it sweeps itself.
   */
  split(alpha: number, threads: number): (BandJob | null)[];
  /** Sweeps the bands of the split application kept here, and the edges between them. */
  sweepOwn(): void;
  /**
   * Takes the bands swept by thread h back (swept[h], or null), with when it had done its other
   * work (doneAt[h], milliseconds since the epoch), by which the shares follow.
   */
  take(swept: readonly (BandJob | null)[], doneAt: readonly number[]): void;
}

const now: () => number =
  typeof performance !== "undefined" && typeof performance.now === "function" ? () => performance.now() : Date.now;
/** What handing bands to other threads costs the tick, about (measured at 20,000 memos). */
const HAND_OUT_MS = 1;

/** Milliseconds since the epoch, comparable with other threads' readings. */
const origin = typeof performance !== "undefined" && Number.isFinite(performance.timeOrigin) ? performance.timeOrigin : Date.now() - now();

export interface Collider {
  apply(nodes: readonly CollisionBody[], strength: number, options: CollisionOptions): void;
}

/**
 * The collision as a force of the simulation (padding 6, strength 1, 3 iterations): banded on
 * large layouts, or another collider's (the benchmark's reference) on copies of the nodes.
 */
export function pillCollisionForce(collider?: Collider): PillCollisionForce {
  let nodes: CollisionBody[] = [];
  let copies: CollisionBody[] = [];
  let aheadAlpha: number | null = null;
  const banded = new BandedCollision();
  /** Applications so far: the edges shift every other one. */
  let applications = 0;
  /** Bands kept here: those before `ownTo`, and from `ownFrom` on those left after the last run (NaN: none). */
  let ownTo = 0;
  let ownFrom = Number.NaN;
  /** Milliseconds per body here, and when this thread began its bands (since the epoch). */
  let ownRate = Number.NaN;
  let ownBase = Number.NaN;
  /**
   * When this thread was done with its bands, and how long after that the others' answers have
   * lately come in (their lateness past what they report, and the messages' way back).
   */
  let ownEnd = Number.NaN;
  let lag = 0;
  /** Milliseconds spent here on the next application before it is applied. */
  let aheadMs = 0;
  const options: CollisionOptions = { padding: LAYOUT.collisionPadding, iterations: LAYOUT.collisionIterations };
  const strength = (alpha: number) => collisionStrength(alpha, LAYOUT.collisionStrength, force.scale);

  const load = (alpha: number): boolean => {
    const bands = nodes.length >= LAYOUT.collisionBandMinNodes ? LAYOUT.collisionBands : 1;
    return banded.load(nodes, strength(alpha), options, bands, bands > 1 && applications % 2 === 1);
  };

  const force = ((alpha: number) => {
    const t0 = now();
    if (aheadAlpha === null || aheadAlpha !== alpha) {
      if (collider) collider.apply(nodes, strength(alpha), options);
      else if (load(alpha)) banded.finish(nodes);
    } else if (collider) {
      for (let i = 0; i < nodes.length; i++) {
        nodes[i].x = copies[i].x;
        nodes[i].y = copies[i].y;
      }
    } else {
      banded.finish(nodes);
    }
    aheadAlpha = null;
    applications++;
    force.lastMs = now() - t0 + aheadMs;
    aheadMs = 0;
  }) as PillCollisionForce;

  force.initialize = (n: CollisionBody[]) => {
    nodes = n;
    aheadAlpha = null;
  };

  force.precompute = (alpha: number) => {
    force.split(alpha, 0);
    force.sweepOwn();
  };

  force.split = (alpha: number, threads: number) => {
    const t0 = now();
    aheadAlpha = alpha;
    ownTo = 0;
    ownFrom = Number.NaN;
    const jobs: (BandJob | null)[] = [];
    if (collider) {
      if (copies.length !== nodes.length) copies = nodes.map((d) => ({ x: d.x, y: d.y, width: d.width }));
      for (let i = 0; i < nodes.length; i++) {
        const c = copies[i];
        c.x = nodes[i].x;
        c.y = nodes[i].y;
        c.width = nodes[i].width;
      }
    } else if (load(alpha)) {
      const { starts, bands } = banded;
      ownTo = bands;
      const shares = force.shares;
      if (shares.length !== threads) force.shares = new Array<number>(threads).fill(0);
      const handed = force.shares.reduce((sum, v) => sum + v, 0);
      if (handed > 0 && bands > 1) {
        // The first bands here, as many as come nearest the share kept; then each thread's run.
        const m = starts[bands];
        const nearest = (from: number, goal: number) => {
          let to = from;
          while (to < bands && Math.abs(starts[to + 1] - goal) <= Math.abs(starts[to] - goal)) to++;
          return to;
        };
        let goal = Math.max(0, 1 - handed) * m;
        ownTo = nearest(0, goal);
        let from = ownTo;
        for (let h = 0; h < threads; h++) {
          goal += force.shares[h] * m;
          const to = nearest(from, goal);
          jobs.push(to > from ? banded.job(from, to) : null);
          from = to;
        }
        if (from < bands) ownFrom = from;
      }
    }
    aheadMs = now() - t0;
    return jobs;
  };

  force.sweepOwn = () => {
    const t0 = now();
    if (collider) {
      if (aheadAlpha !== null) collider.apply(copies, strength(aheadAlpha), options);
    } else if (banded.bands > 0) {
      banded.sweep(0, ownTo);
      if (Number.isFinite(ownFrom)) banded.sweep(ownFrom, banded.bands);
      const kept = banded.starts[ownTo] + (Number.isFinite(ownFrom) ? banded.starts[banded.bands] - banded.starts[ownFrom] : 0);
      if (kept > 0) ownRate = (now() - t0) / kept;
      ownBase = origin + t0;
      banded.sweepEdges();
    }
    ownEnd = origin + now();
    aheadMs += now() - t0;
  };

  force.take = (swept, doneAt) => {
    const waited = origin + now() - ownEnd;
    if (waited >= 0) lag += 0.25 * (waited - lag);
    for (const job of swept) if (job) banded.take(job);
    const bands = banded.bands;
    const m = bands > 0 ? banded.starts[bands] : 0;
    const threads = force.shares.length;
    if (m === 0 || !(ownRate > 0) || !Number.isFinite(ownBase) || doneAt.length !== threads) return;
    // The time at which all would be done if each thread took bands up to it and this one the
    // rest (rates alike): the earliest threads first, as long as they are done before it. Times
    // from when this thread began its bands; the others' answers count as `lag` later.
    const total = m * ownRate;
    const after = doneAt.map((d) => d - ownBase + lag);
    const order = after.map((_, h) => h).filter((h) => Number.isFinite(after[h])).sort((a, b) => after[a] - after[b]);
    let sum = total;
    let count = 1;
    let end = total;
    for (const h of order) {
      if (after[h] >= end) break;
      sum += after[h];
      count++;
      end = sum / count;
    }
    // Handing bands out pays only where it shortens this thread's part by more than it costs:
    // their strips, the copy back and the messages' way back then come after the answers.
    const worth = total - end > HAND_OUT_MS;
    // Moved halfway, to damp noise.
    force.shares = force.shares.map((share, h) => {
      const goal = worth && Number.isFinite(after[h]) ? Math.max(0, end - after[h]) / total : 0;
      return 0.5 * share + 0.5 * goal;
    });
  };

  force.scale = 1;
  force.lastMs = 0;
  force.shares = [];
  return force;
}
