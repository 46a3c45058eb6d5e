// The layout thread's helpers for the many-body force. Each tick every helper gets its own copy
// of the positions (transferred, and handed back with the answer for reuse) and a stretch of the
// tree order; the stretches follow the helpers' measured speed so that they finish together.
// Answers of an earlier request are dropped. Should a helper fail, the pool stops them all and
// answers null from then on, and the force is computed in the layout thread.

import type { BodiesReport, BodiesRequest } from "./forceHelper";
import type { BandJob } from "./pillCollision";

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
  /** Per helper: the collision bands it swept (or null), the milliseconds of the sweep and of the rest. */
  bands: (BandJob | null)[];
  bandMs: number[];
  bodyMs: number[];
}

export interface ManyBodyParams {
  strength: number;
  distanceMax: number;
  alpha: number;
  salt: number;
}

interface Slot {
  helper: HelperLike;
  px: Float64Array | null;
  py: Float64Array | null;
  /** Share of the nodes, by the helper's speed in the last ticks. */
  share: number;
}

/** Smallest layout worth the messages to the helpers (measured: below it they cost about what the helpers save). */
export const HELPER_MIN_NODES = 3000;

/**
 * Helpers beside the layout thread and the window's on a machine of this many cores. When
 * every helper built the whole tree, more helpers shortened only the walk: on eight cores six
 * beat four (20k memos: tick median 12.6–13.1 against 15.9–16.9 ms) while the walk was the
 * longer side. With the walk shortened, four to six helpers answer about when the pill
 * collision on the layout thread ends (20k memos: tick median 16–18 ms with each count).
 */
export function helperCount(cores: number): number {
  return Math.max(1, Math.min(6, Math.floor(cores) - 2));
}

const later = (run: () => void) => void Promise.resolve().then(run);

export class BodyForcePool {
  private slots: Slot[] = [];
  private baseX = new Float64Array(0);
  private baseY = new Float64Array(0);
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
        const slot: Slot = { helper, px: null, py: null, share: 1 / count };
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
   * Computes the many-body velocity changes of the nodes at their current positions, helper h
   * sweeping bands[h] of the collision besides; answers them (indexed by node) or null, always
   * later than the call. A new run drops the one in flight.
   */
  run(
    nodes: readonly { x: number; y: number }[],
    params: ManyBodyParams,
    bands: readonly (BandJob | null)[],
    done: (forces: BodyForces | null) => void,
  ): void {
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
    const shares = this.slots.map((s) => s.share);
    const count = this.slots.length;
    const forces: BodyForces = {
      ax: new Float64Array(n),
      ay: new Float64Array(n),
      bands: new Array<BandJob | null>(count).fill(null),
      bandMs: new Array<number>(count).fill(0),
      bodyMs: new Array<number>(count).fill(0),
    };
    this.pending = { seq, left: count, forces, shares, speeds: shares.map(() => 0), done };
    // The positions are read from the nodes once; each helper's copy is a block copy of them.
    if (this.baseX.length !== n) {
      this.baseX = new Float64Array(n);
      this.baseY = new Float64Array(n);
    }
    const { baseX, baseY } = this;
    for (let i = 0; i < n; i++) {
      baseX[i] = nodes[i].x;
      baseY[i] = nodes[i].y;
    }
    let from = 0;
    let cumulative = 0;
    this.slots.forEach((slot, h) => {
      cumulative += slot.share;
      const to = h === this.slots.length - 1 ? n : Math.min(n, Math.round(cumulative * n));
      const px = slot.px && slot.px.length === n ? slot.px : new Float64Array(n);
      const py = slot.py && slot.py.length === n ? slot.py : new Float64Array(n);
      slot.px = slot.py = null;
      px.set(baseX);
      py.set(baseY);
      const job = bands[h] ?? null;
      const request: BodiesRequest = { type: "bodies", seq, n, px, py, ...params, from, to, bands: job };
      const transfer: Transferable[] = [px.buffer, py.buffer];
      if (job) transfer.push(job.bodies.buffer, job.starts.buffer);
      try {
        slot.helper.postMessage(request, transfer);
      } catch (error) {
        this.fail(error);
      }
      from = to;
    });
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
    if (report.px instanceof Float64Array && report.py instanceof Float64Array) {
      slot.px = report.px;
      slot.py = report.py;
    }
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
    if (h >= 0) {
      pending.speeds[h] = pending.shares[h] / Math.max(report.walkMs, 0.05);
      pending.forces.bands[h] = report.bands ?? null;
      pending.forces.bandMs[h] = report.bandMs ?? 0;
      pending.forces.bodyMs[h] = report.bodyMs ?? 0;
    }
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
