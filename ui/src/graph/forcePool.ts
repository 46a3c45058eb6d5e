// The layout thread's helpers for the many-body force. Each tick every helper gets its own copy
// of the positions (transferred, and handed back with the answer for reuse) and a stretch of the
// tree order; the stretches follow the helpers' measured speed so that they finish together.
// A tick may also hand helpers bands of the collision, after the many-body requests; the run
// answers once both have come back. Answers of an earlier request are dropped. Should a helper
// fail, the pool stops them all and answers null from then on, and the force is computed in the
// layout thread.

import type { BodiesRequest, HelperReport, HelperRequest } from "./forceHelper";
import type { BandJob } from "./pillCollision";

/** The part of a Worker (or of a Node worker thread, adapted) the pool uses. */
export interface HelperLike {
  postMessage(message: HelperRequest, transfer: Transferable[]): void;
  terminate(): void;
  onmessage: ((event: { data: HelperReport }) => void) | null;
  onerror: ((event: unknown) => void) | null;
}

export interface BodyForces {
  ax: Float64Array;
  ay: Float64Array;
  /**
   * Per helper: the collision bands it was handed, swept (or null), and when it took its
   * many-body part up and was done with it (ms since the epoch).
   */
  swept: (BandJob | null)[];
  startedAt: number[];
  doneAt: number[];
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

interface PendingRun {
  seq: number;
  /** Answers still to come: one per helper, and one per band job. */
  left: number;
  forces: BodyForces;
  shares: number[];
  speeds: number[];
  done: (forces: BodyForces | null) => void;
}

export class BodyForcePool {
  private slots: Slot[] = [];
  private baseX = new Float64Array(0);
  private baseY = new Float64Array(0);
  private seq = 0;
  private broken = false;
  private pending: PendingRun | null = null;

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
    const shares = this.slots.map((s) => s.share);
    const forces: BodyForces = {
      ax: new Float64Array(n),
      ay: new Float64Array(n),
      swept: this.slots.map(() => null),
      startedAt: this.slots.map(() => Number.NaN),
      doneAt: this.slots.map(() => Number.NaN),
    };
    this.pending = { seq, left: this.slots.length, forces, shares, speeds: shares.map(() => 0), done };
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
      const request: BodiesRequest = { type: "bodies", seq, n, px, py, ...params, from, to };
      try {
        slot.helper.postMessage(request, [px.buffer, py.buffer]);
      } catch (error) {
        this.fail(error);
      }
      from = to;
    });
  }

  /**
   * Hands helper h the bands jobs[h] (none where null) as part of the run in flight; the run's
   * answer then carries them swept. Nothing happens without a run in flight.
   */
  sweep(jobs: readonly (BandJob | null)[]): void {
    const pending = this.pending;
    if (!pending || this.broken) return;
    this.slots.forEach((slot, h) => {
      const job = jobs[h];
      if (!job) return;
      pending.left++;
      try {
        slot.helper.postMessage({ type: "bands", seq: pending.seq, job }, [job.bodies.buffer, job.starts.buffer]);
      } catch (error) {
        this.fail(error);
      }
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

  private answer(slot: Slot, report: HelperReport): void {
    if (report?.type === "swept") {
      const pending = this.pending;
      if (!pending || report.seq !== pending.seq || this.broken) return;
      const h = this.slots.indexOf(slot);
      if (h >= 0) pending.forces.swept[h] = report.job;
      this.settle(pending);
      return;
    }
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
      pending.forces.startedAt[h] = report.startedAt;
      pending.forces.doneAt[h] = report.doneAt;
    }
    this.settle(pending);
  }

  /** Counts one answer of the run in flight in; answers the run after its last. */
  private settle(pending: PendingRun): void {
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
