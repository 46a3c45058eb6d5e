// The layout thread's helpers for the many-body force. Each tick the layout is cut into vertical
// strips, one per helper, holding shares of the nodes that follow the helpers' measured speed so
// that they finish together; a helper is sent (transferred) its strip's nodes and every point
// within the walk's reach of the strip, and answers the strip's velocity changes. Answers of an
// earlier request are dropped. Should a helper fail, the pool stops them all and answers null
// from then on, and the force is computed in the layout thread.

import type { BodiesReport, BodiesRequest } from "./forceHelper";
import { cellReach } from "./manyBody";

/** The part of a Worker (or of a Node worker thread, adapted) the pool uses. */
export interface HelperLike {
  postMessage(message: BodiesRequest, transfer: Transferable[]): void;
  terminate(): void;
  onmessage: ((event: { data: BodiesReport }) => void) | null;
  onerror: ((event: unknown) => void) | null;
}

export interface BodyForces {
  ax: Float64Array;
  ay: Float64Array;
}

export interface ManyBodyParams {
  strength: number;
  distanceMax: number;
  alpha: number;
  salt: number;
}

interface Slot {
  helper: HelperLike;
  /** Share of the nodes, by the helper's speed in the last ticks. */
  share: number;
}

/** Bins of the histogram of x that places the strip borders. */
const STRIP_BINS = 1024;

/** Smallest layout worth the messages to the helpers (measured: below it they cost about what the helpers save). */
export const HELPER_MIN_NODES = 3000;

/**
 * Helpers beside the layout thread and the window's on a machine of this many cores. Every
 * helper builds the whole tree, so past four the build they all repeat outweighs the smaller
 * shares of the walk (measured on eight cores: four helpers beat six).
 */
export function helperCount(cores: number): number {
  return Math.max(1, Math.min(4, Math.floor(cores) - 2));
}

const later = (run: () => void) => void Promise.resolve().then(run);

export class BodyForcePool {
  private slots: Slot[] = [];
  private seq = 0;
  private broken = false;
  private pending: {
    seq: number;
    left: number;
    forces: BodyForces;
    shares: number[];
    speeds: number[];
    done: (forces: BodyForces | null) => void;
  } | null = null;

  constructor(spawn: () => HelperLike, count: number) {
    try {
      for (let h = 0; h < count; h++) {
        const helper = spawn();
        const slot: Slot = { helper, share: 1 / count };
        helper.onmessage = (event) => this.answer(slot, event.data);
        helper.onerror = (event) => this.fail(event);
        this.slots.push(slot);
      }
    } catch (error) {
      this.fail(error);
    }
  }

  /** Helpers working, 0 once the pool has failed or been disposed. */
  get size(): number {
    return this.broken ? 0 : this.slots.length;
  }

  /**
   * Computes the many-body velocity changes of the nodes at their current positions; answers
   * them (indexed by node) or null, always later than the call. A new run drops the one in flight.
   */
  run(nodes: readonly { x: number; y: number }[], params: ManyBodyParams, done: (forces: BodyForces | null) => void): void {
    if (this.pending) {
      const dropped = this.pending;
      this.pending = null;
      later(() => dropped.done(null));
    }
    const n = nodes.length;
    if (this.broken || this.slots.length === 0) {
      later(() => done(null));
      return;
    }
    const seq = ++this.seq;
    const k = this.slots.length;
    const shares = this.slots.map((slot) => slot.share);
    const strips = this.strips(nodes, shares, cellReach(params.distanceMax));
    const busy = strips.filter((strip) => strip.owned > 0).length;
    const forces = { ax: new Float64Array(n), ay: new Float64Array(n) };
    if (busy === 0) {
      later(() => done(forces));
      return;
    }
    this.pending = { seq, left: busy, forces, shares, speeds: shares.map(() => 0), done };
    for (let h = 0; h < k; h++) {
      const strip = strips[h];
      if (strip.owned === 0) continue;
      const request: BodiesRequest = { type: "bodies", seq, ...strip.data, bounds: strip.bounds, ...params };
      try {
        this.slots[h].helper.postMessage(request, [strip.data.index.buffer, strip.data.px.buffer, strip.data.py.buffer, strip.data.own.buffer]);
      } catch (error) {
        this.fail(error);
        return;
      }
    }
  }

  /** Cuts the nodes into vertical strips of these shares, each with the points within reach. */
  private strips(nodes: readonly { x: number; y: number }[], shares: number[], reach: number) {
    const n = nodes.length;
    const k = shares.length;
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (let i = 0; i < n; i++) {
      const { x, y } = nodes[i];
      if (x < minX) minX = x;
      if (x > maxX) maxX = x;
      if (y < minY) minY = y;
      if (y > maxY) maxY = y;
    }
    const binWidth = maxX > minX ? (maxX - minX) / STRIP_BINS : 1;
    const bin = new Int32Array(n);
    const hist = new Int32Array(STRIP_BINS);
    for (let i = 0; i < n; i++) {
      const f = Math.floor((nodes[i].x - minX) / binWidth);
      const b = f > 0 ? Math.min(STRIP_BINS - 1, f) : 0;
      bin[i] = b;
      hist[b]++;
    }
    // Strip of each bin: the strips take whole bins until their share of the nodes is reached.
    const stripOfBin = new Int32Array(STRIP_BINS);
    let h = 0;
    let seen = 0;
    let target = shares[0] * n;
    for (let b = 0; b < STRIP_BINS; b++) {
      while (h < k - 1 && seen >= target) target += shares[++h] * n;
      stripOfBin[b] = h;
      seen += hist[b];
    }
    const lo = new Array<number>(k).fill(Infinity);
    const hi = new Array<number>(k).fill(-Infinity);
    const owned = new Array<number>(k).fill(0);
    const strip = new Int32Array(n);
    for (let i = 0; i < n; i++) {
      const s = stripOfBin[bin[i]];
      strip[i] = s;
      owned[s]++;
      const x = nodes[i].x;
      if (x < lo[s]) lo[s] = x;
      if (x > hi[s]) hi[s] = x;
    }
    const sizes = new Array<number>(k).fill(0);
    for (let i = 0; i < n; i++) {
      const x = nodes[i].x;
      for (let s = 0; s < k; s++) if (owned[s] > 0 && x >= lo[s] - reach && x <= hi[s] + reach) sizes[s]++;
    }
    const data = sizes.map((m) => ({
      index: new Int32Array(m),
      px: new Float64Array(m),
      py: new Float64Array(m),
      own: new Uint8Array(m),
    }));
    const fill = new Array<number>(k).fill(0);
    for (let i = 0; i < n; i++) {
      const { x, y } = nodes[i];
      for (let s = 0; s < k; s++) {
        if (owned[s] === 0 || x < lo[s] - reach || x > hi[s] + reach) continue;
        const d = data[s];
        const o = fill[s]++;
        d.index[o] = i;
        d.px[o] = x;
        d.py[o] = y;
        d.own[o] = strip[i] === s ? 1 : 0;
      }
    }
    const bounds = [minX, minY, maxX, maxY];
    return data.map((d, s) => ({ data: d, owned: owned[s], bounds }));
  }

  dispose(): void {
    this.broken = true;
    for (const slot of this.slots) slot.helper.terminate();
    this.slots = [];
    const pending = this.pending;
    this.pending = null;
    if (pending) later(() => pending.done(null));
  }

  private answer(slot: Slot, report: BodiesReport): void {
    if (!report || report.type !== "forces") return;
    const pending = this.pending;
    if (!pending || report.seq !== pending.seq || this.broken) return;
    const { ax, ay } = pending.forces;
    const { index } = report;
    for (let k = 0; k < index.length; k++) {
      ax[index[k]] = report.ax[k];
      ay[index[k]] = report.ay[k];
    }
    // Time per node of this helper's stretch, for the next split.
    const h = this.slots.indexOf(slot);
    if (h >= 0) pending.speeds[h] = pending.shares[h] / Math.max(report.workMs, 0.05);
    if (--pending.left > 0) return;
    this.pending = null;
    this.rebalance(pending.shares, pending.speeds);
    pending.done(pending.forces);
  }

  /** Next shares: speed-proportional, moved halfway from the last ones to damp noise. */
  private rebalance(last: number[], speeds: number[]): void {
    const total = speeds.reduce((sum, v) => sum + v, 0);
    this.slots.forEach((s, h) => {
      s.share = total > 0 && Number.isFinite(total) ? 0.5 * last[h] + 0.5 * (speeds[h] / total) : 1 / this.slots.length;
    });
  }

  private fail(error: unknown): void {
    if (this.broken) return;
    console.error("[graph-layout] force helper failed, the layout thread takes the force over", error);
    this.dispose();
  }
}
