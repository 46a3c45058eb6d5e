// A helper thread of the layout: it builds the part of the many-body tree of the positions it
// is sent that its share of the nodes may open, and walks that share (a stretch of the tree
// order, the same in every helper since the cells follow from the positions alone). The position
// buffers travel back with the answer for the next tick to reuse. It also sweeps the bands of the
// collision it is sent, after the many-body request of the same tick, and sends them back.

import { BodyTree } from "./manyBody";
import { GroupCollider, sweepBands, type BandJob } from "./pillCollision";

/** Layout thread → helper. */
export interface BodiesRequest {
  type: "bodies";
  seq: number;
  n: number;
  px: Float64Array;
  py: Float64Array;
  strength: number;
  distanceMax: number;
  alpha: number;
  salt: number;
  /** The helper's stretch of the tree order. */
  from: number;
  to: number;
}

/** Layout thread → helper: bands of the collision of the tick of `seq`. */
export interface BandsRequest {
  type: "bands";
  seq: number;
  job: BandJob;
}

/** Helper → layout thread: the bands swept. */
export interface BandsReport {
  type: "swept";
  seq: number;
  job: BandJob;
}

/** Helper → layout thread. */
export interface BodiesReport {
  type: "forces";
  seq: number;
  /** Node index and velocity change of each node of the stretch. */
  index: Int32Array;
  ax: Float64Array;
  ay: Float64Array;
  /** Milliseconds of the walk alone (each helper's part of the tree costs about the same to build). */
  walkMs: number;
  /** When the request was taken up and when the answer left, in milliseconds since the epoch (comparable between threads). */
  startedAt: number;
  doneAt: number;
  px: Float64Array;
  py: Float64Array;
}

export type HelperRequest = BodiesRequest | BandsRequest;
export type HelperReport = BodiesReport | BandsReport;

export type PostBodies = (message: HelperReport, transfer: Transferable[]) => void;

const now: () => number =
  typeof performance !== "undefined" && typeof performance.now === "function" ? () => performance.now() : Date.now;
const origin = typeof performance !== "undefined" && Number.isFinite(performance.timeOrigin) ? performance.timeOrigin : Date.now() - now();

export function createForceHelper(post: PostBodies): (request: HelperRequest) => void {
  const tree = new BodyTree();
  const group = new GroupCollider();
  let ax = new Float64Array(0);
  let ay = new Float64Array(0);
  return (request) => {
    if (request?.type === "bands") {
      const { job } = request;
      if (!(job?.bodies instanceof Float64Array) || !(job.starts instanceof Int32Array)) return;
      sweepBands(group, job);
      const report: BandsReport = { type: "swept", seq: request.seq, job };
      post(report, [job.bodies.buffer, job.starts.buffer]);
      return;
    }
    if (!request || request.type !== "bodies") return;
    const startedAt = origin + now();
    const { n, px, py } = request;
    if (!(px instanceof Float64Array) || !(py instanceof Float64Array) || px.length < n || py.length < n) return;
    if (ax.length < n) {
      ax = new Float64Array(n);
      ay = new Float64Array(n);
    }
    const from = Math.max(0, Math.min(request.from, n));
    const to = Math.max(from, Math.min(request.to, n));
    // Only the cells this stretch's nodes may open are split.
    tree.build(px, py, n, request.strength, from, to, request.distanceMax);
    const t0 = now();
    tree.walk(from, to, request.strength, request.distanceMax, request.alpha, request.salt, ax, ay);
    const walkMs = now() - t0;
    const len = to - from;
    const index = new Int32Array(len);
    const outX = new Float64Array(len);
    const outY = new Float64Array(len);
    for (let k = 0; k < len; k++) {
      const i = tree.order[from + k];
      index[k] = i;
      outX[k] = ax[i];
      outY[k] = ay[i];
    }
    const report: BodiesReport = { type: "forces", seq: request.seq, index, ax: outX, ay: outY, walkMs, startedAt, doneAt: origin + now(), px, py };
    post(report, [index.buffer, outX.buffer, outY.buffer, px.buffer, py.buffer]);
  };
}
