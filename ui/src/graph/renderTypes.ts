// What the graph renderer reads: nodes and links owned by the view (or the benchmark) and the
// parameters of one frame.

export interface RenderTag {
  id?: string;
  colorHex: string;
}

export interface RenderNode {
  id: string;
  name: string;
  /** Scene units. */
  x: number;
  y: number;
  /** Pill width in scene units (the pill width rule). */
  width: number;
  tags: readonly RenderTag[];
  colorHex?: string | null;
  communityColor?: string | null;
}

export interface RenderLink {
  id: string;
  source: string;
  target: string;
}

export interface Transform {
  x: number;
  y: number;
  k: number;
}

export interface ViewSize {
  w: number;
  h: number;
}

export interface RenderParams {
  transform: Transform;
  size: ViewSize;
  selectedId: string | null;
  focusNodeId: string | null;
  focusRingRadii: readonly number[];
  hoveredId: string | null;
  hoverProgress: number;
}

export interface RenderStats {
  visibleNodes: number;
  visibleEdges: number;
  visibleLabels: number;
}
