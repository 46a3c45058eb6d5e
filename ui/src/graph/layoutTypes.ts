// Layout input, prepared layout, constants and the message protocol between the graph view and
// the layout worker. The in-window driver reports through the same shapes.

export interface LayoutInput {
  count: number;
  ids: string[];
  /** x, y, vx, vy, fx, fy per node; NaN for an unknown position or a free coordinate. */
  state: Float32Array;
  /** Pill width of each node in scene units. */
  widths: Float32Array;
  linkSource: Int32Array;
  linkTarget: Int32Array;
  tagIds: string[][];
  focusNodeId: string | null;
  isFocusLayout: boolean;
  reducedMotion: boolean;
}

export const STATE_STRIDE = 6;

export const LAYOUT = {
  seedStep: 18,
  chargeStrength: -220,
  chargeReach: 500,
  velocityDecay: 0.62,
  alphaDecay: 0.0225,
  alphaDecayReduced: 0.035,
  alphaMin: 0.001,
  collisionPadding: 6,
  collisionStrength: 1,
  collisionIterations: 3,
  /** Bands of the collision of a large layout, swept apart (by whichever threads), then their edges. */
  collisionBands: 16,
  /**
   * Smallest layout whose collision is split into bands (measured beside the one-group sweep:
   * no gain at 10,000 memos, where the collision takes about 5 ms; a gain at 15,000 and 20,000).
   */
  collisionBandMinNodes: 12_000,
  anchorStrength: 0.18,
  dragAlphaTarget: 0.05,
  dragCollisionScale: 0.5,
  freshAlpha: 0.45,
  updateAlpha: 0.3,
  warmupChunk: 4,
  frameMs: 16,
  denseGridLimit: 4_194_304,
} as const;

export interface LayoutTiming {
  physicsMs: number;
  collideMs: number;
}

/** View → worker. */
export type LayoutRequest =
  | { type: "start"; gen: number; input: LayoutInput; isFresh: boolean }
  | { type: "dispose" }
  | { type: "setPin"; gen: number; index: number; x: number; y: number }
  | { type: "unpin"; gen: number; index: number }
  | { type: "beginDrag"; gen: number }
  | { type: "endDrag"; gen: number }
  | { type: "reheat"; gen: number; alpha: number }
  | { type: "setPositions"; gen: number; state: Float32Array };

/** Worker → view. */
export type LayoutReport =
  | { type: "positions"; gen: number; positions: Float32Array; alpha: number; timing?: LayoutTiming }
  | { type: "meta"; gen: number; community: Int32Array; ringRadii: number[] }
  | { type: "ready"; gen: number }
  | { type: "settled"; gen: number };

/** What a layout engine (worker client or in-window driver) tells the view. */
export interface LayoutCallbacks {
  onPositions(gen: number, positions: Float32Array, alpha: number, timing?: LayoutTiming): void;
  onMeta(gen: number, community: Int32Array, ringRadii: number[]): void;
  onReady(gen: number): void;
  onSettled(gen: number): void;
}

/** The operations the graph view uses, the same for the worker and the in-window driver. */
export interface LayoutEngine {
  readonly kind: "worker" | "window";
  start(gen: number, input: LayoutInput, isFresh: boolean): void;
  setPin(gen: number, index: number, x: number, y: number): void;
  unpin(gen: number, index: number): void;
  beginDrag(gen: number): void;
  endDrag(gen: number): void;
  reheat(gen: number, alpha: number): void;
  setPositions(gen: number, state: Float32Array): void;
  dispose(): void;
}

export interface PreparedLayout {
  /** Seeded copy of the input state (focus layout: nodes fixed at their ring places). */
  state: Float32Array;
  linkDistance: Float32Array;
  linkStrength: Float32Array;
  anchorX: Float64Array;
  anchorY: Float64Array;
  /** Sub-community id of each node, −1 for none. */
  community: Int32Array;
  /** Ascending, focus layout only. */
  ringRadii: number[];
}
