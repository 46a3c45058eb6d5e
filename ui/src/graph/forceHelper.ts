// A helper thread of the layout: it is sent the nodes of one vertical strip of the layout and the
// points around them (within the reach of the many-body walk), builds their tree under the root
// cell of the whole layout, and walks the strip's nodes. Each node's sum comes out as the tree of
// all nodes gives it.

import { BodyTree } from "./manyBody";

/** Layout thread → helper. */
export interface BodiesRequest {
  type: "bodies";
  seq: number;
  /** Node index, position and whether the helper computes it, per point, in node order. */
  index: Int32Array;
  px: Float64Array;
  py: Float64Array;
  own: Uint8Array;
  /** Extent of all nodes: min x, min y, max x, max y. */
  bounds: number[];
  strength: number;
  distanceMax: number;
  alpha: number;
  salt: number;
}

/** Helper → layout thread. */
export interface BodiesReport {
  type: "forces";
  seq: number;
  /** Node index and velocity change of each node the helper computed. */
  index: Int32Array;
  ax: Float64Array;
  ay: Float64Array;
  /** Milliseconds of the tree build and walk. */
  workMs: number;
}

export type PostBodies = (message: BodiesReport, transfer: Transferable[]) => void;

const now: () => number =
  typeof performance !== "undefined" && typeof performance.now === "function" ? () => performance.now() : Date.now;

export function createForceHelper(post: PostBodies): (request: BodiesRequest) => void {
  const tree = new BodyTree();
  let ax = new Float64Array(0);
  let ay = new Float64Array(0);
  return (request) => {
    if (!request || request.type !== "bodies") return;
    const { index, px, py, own } = request;
    const m = index?.length ?? 0;
    if (!(px instanceof Float64Array) || !(py instanceof Float64Array) || !(own instanceof Uint8Array)) return;
    if (px.length < m || py.length < m || own.length < m) return;
    const t0 = now();
    if (ax.length < m) {
      ax = new Float64Array(m);
      ay = new Float64Array(m);
    }
    tree.build(px, py, m, request.strength, request.bounds);
    tree.walk(0, tree.count, request.strength, request.distanceMax, request.alpha, request.salt, ax, ay, index, own);
    let owned = 0;
    for (let k = 0; k < m; k++) owned += own[k] ? 1 : 0;
    const outIndex = new Int32Array(owned);
    const outX = new Float64Array(owned);
    const outY = new Float64Array(owned);
    for (let k = 0, o = 0; k < m; k++) {
      if (!own[k]) continue;
      outIndex[o] = index[k];
      outX[o] = ax[k];
      outY[o] = ay[k];
      o++;
    }
    const report: BodiesReport = { type: "forces", seq: request.seq, index: outIndex, ax: outX, ay: outY, workMs: now() - t0 };
    post(report, [outIndex.buffer, outX.buffer, outY.buffer]);
  };
}
