// The graph view's model: node objects kept by memo id across rebuilds, the layout input,
// fitting, zooming and picking. The component owns the objects; these functions only read and
// build them.

import type { EdgeRecord, TagRecord } from "../../../db/schema";
import { STATE_STRIDE, type LayoutInput } from "../../../graph/layoutTypes";
import { PILL_HALF_HEIGHT, PILL_HEIGHT, pillWidth } from "../../../graph/pill";
import type { RenderLink, RenderNode, Transform, ViewSize } from "../../../graph/renderTypes";
import { boundsOf, centredAt, middleOf, middleOfView, zoomAbout } from "../../../graph/viewTransform";
import { iconColorOf } from "../../listing";
import type { MemoRow } from "../../memoRow";

export const GRAPH = {
  maxZoom: 4,
  minZoomCap: 0.2,
  minZoomFloor: 0.01,
  fitMargin: 0.9,
  communityBelow: 1.5,
  hoverSampleMs: 24,
  hoverEase: 0.22,
  dragThreshold: 3,
  wheelFactor: 0.0015,
  releaseAlpha: 0.3,
  dragIterations: 5,
  dragPadding: 6,
  dragStrength: 1,
  dragExtra: 46,
  defaultSize: { w: 1000, h: 720 } as ViewSize,
} as const;

export interface GraphNode extends RenderNode {
  note: string | null;
  tags: TagRecord[];
  hidden: boolean;
  colorHex: string;
  community: number;
  communityColor: string | null;
  vx: number;
  vy: number;
  fx: number | null;
  fy: number | null;
}

/** Colour of community c: the hue stepped by the golden angle. */
export function communityColor(c: number): string {
  const h = (((c * 137.508) % 360) + 360) % 360;
  return `oklch(0.72 0.14 ${h.toFixed(1)})`;
}

export interface GraphBuild {
  nodes: GraphNode[];
  links: RenderLink[];
  input: LayoutInput;
  /** No previous nodes: the graph waits behind the preparing overlay. */
  isFresh: boolean;
  /** The shown set changed without a focus: fit once the new layout is ready. */
  fitPending: boolean;
  /** The focus changed: every pin is released. */
  focusChanged: boolean;
}

export interface BuildArgs {
  previous: readonly GraphNode[];
  previousFocus: { id: string | null; depth: number } | null;
  rows: readonly MemoRow[];
  edges: readonly EdgeRecord[];
  focusNodeId: string | null;
  focusDepth: number;
  reducedMotion: boolean;
}

export function buildGraph(a: BuildArgs): GraphBuild {
  const byId = new Map(a.previous.map((n) => [n.id, n]));
  const focusChanged =
    a.previousFocus !== null && (a.previousFocus.id !== a.focusNodeId || a.previousFocus.depth !== a.focusDepth);
  const shown = new Set(a.rows.map((r) => r.node.id));
  const sameSet = a.previous.length === shown.size && a.previous.every((n) => shown.has(n.id));
  const fitPending = a.previous.length > 0 && !sameSet && a.focusNodeId === null;

  const links: RenderLink[] = [];
  for (const e of a.edges)
    if (shown.has(e.fromNodeId) && shown.has(e.toNodeId) && e.fromNodeId !== e.toNodeId)
      links.push({ id: e.id, source: e.fromNodeId, target: e.toNodeId });

  const nodes: GraphNode[] = a.rows.map((row) => {
    const old = byId.get(row.node.id);
    const keepFixed = old && !focusChanged;
    return {
      id: row.node.id,
      name: row.node.name,
      note: row.node.note,
      colorHex: iconColorOf(row),
      tags: row.tags,
      hidden: row.node.hidden,
      width: pillWidth(row.node.name, row.tags.length),
      community: old?.community ?? -1,
      communityColor: old?.communityColor ?? null,
      x: old?.x ?? Number.NaN,
      y: old?.y ?? Number.NaN,
      vx: old?.vx ?? 0,
      vy: old?.vy ?? 0,
      fx: keepFixed ? old.fx : null,
      fy: keepFixed ? old.fy : null,
    };
  });

  const index = new Map(nodes.map((n, i) => [n.id, i]));
  const state = stateOf(nodes);
  const focusShown = a.focusNodeId !== null && shown.has(a.focusNodeId);
  const input: LayoutInput = {
    count: nodes.length,
    ids: nodes.map((n) => n.id),
    state,
    widths: Float32Array.from(nodes, (n) => n.width),
    linkSource: Int32Array.from(links, (l) => index.get(l.source)!),
    linkTarget: Int32Array.from(links, (l) => index.get(l.target)!),
    tagIds: nodes.map((n) => n.tags.map((t) => t.id)),
    focusNodeId: focusShown ? a.focusNodeId : null,
    isFocusLayout: focusShown,
    reducedMotion: a.reducedMotion,
  };
  return { nodes, links, input, isFresh: a.previous.length === 0, fitPending, focusChanged };
}

/** x, y, vx, vy, fx, fy per node, NaN where unknown or free. */
export function stateOf(nodes: readonly GraphNode[], zeroVelocity = false): Float32Array {
  const state = new Float32Array(nodes.length * STATE_STRIDE);
  nodes.forEach((n, i) => {
    const o = i * STATE_STRIDE;
    state[o] = n.x;
    state[o + 1] = n.y;
    state[o + 2] = zeroVelocity ? 0 : n.vx;
    state[o + 3] = zeroVelocity ? 0 : n.vy;
    state[o + 4] = n.fx ?? Number.NaN;
    state[o + 5] = n.fy ?? Number.NaN;
  });
  return state;
}

/** The zoom and pan that show every placed pill, or null when none is placed. */
export function fitTransform(nodes: readonly GraphNode[], size: ViewSize, floor: number, cap: number): Transform | null {
  const placed = nodes.filter((n) => Number.isFinite(n.x) && Number.isFinite(n.y));
  const box = boundsOf(placed, (n) => n.width / 2, () => PILL_HALF_HEIGHT);
  if (!box) return null;
  const bw = Math.max(1, box.maxX - box.minX);
  const bh = Math.max(PILL_HEIGHT, box.maxY - box.minY);
  const k = clamp(Math.min(size.w / bw, size.h / bh) * GRAPH.fitMargin, floor, cap);
  return centredAt(middleOf(box), k, size, middleOfView(size));
}

/** The smallest zoom: where the whole graph fits, but never above 0.2. */
export function minZoom(nodes: readonly GraphNode[], size: ViewSize): number {
  return fitTransform(nodes, size, GRAPH.minZoomFloor, GRAPH.minZoomCap)?.k ?? GRAPH.minZoomCap;
}

/** Pan that puts a node in the middle of the view at the current zoom. */
export function centredOn(node: GraphNode, t: Transform, size: ViewSize): Transform {
  return centredAt(node, t.k, size, middleOfView(size));
}

/** Wheel zoom around the pointer (px, py relative to the view). */
export function wheelZoom(t: Transform, delta: number, px: number, py: number, min: number): Transform {
  return zoomAbout(t, delta, px, py, { factor: GRAPH.wheelFactor, min, max: GRAPH.maxZoom });
}

/** The node under a point of the view, the last drawn first; -1 for none. */
export function pick(nodes: readonly GraphNode[], t: Transform, size: ViewSize, px: number, py: number): number {
  const sx = (px - t.x) / t.k;
  const sy = (py - t.y) / t.k;
  for (let i = nodes.length - 1; i >= 0; i--) {
    const n = nodes[i];
    const cx = n.x + size.w / 2;
    const cy = n.y + size.h / 2;
    if (Math.abs(sx - cx) <= n.width / 2 && Math.abs(sy - cy) <= PILL_HALF_HEIGHT) return i;
  }
  return -1;
}

/** One easing step of the hover progress toward its target; snaps when close. */
export function easeHover(progress: number, target: number, reducedMotion: boolean): number {
  if (reducedMotion) return target;
  const next = progress + (target - progress) * GRAPH.hoverEase;
  return Math.abs(target - next) < 0.01 ? target : next;
}

function clamp(v: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, v));
}

export type StepKey = "ArrowLeft" | "ArrowRight" | "ArrowUp" | "ArrowDown";

/**
 * The memo a key moves the choice to: from the chosen memo (index `from`), the nearest memo
 * lying in the key's direction, straying sideways counting double; without a choice, the memo
 * nearest the middle of the view. -1 when there is none.
 */
export function stepTo(nodes: readonly GraphNode[], from: number, key: StepKey, t: Transform, size: ViewSize): number {
  if (nodes.length === 0) return -1;
  if (from < 0 || from >= nodes.length) {
    // The view's middle in scene coordinates, relative to the scene origin.
    const mx = (size.w / 2 - t.x) / t.k - size.w / 2;
    const my = (size.h / 2 - t.y) / t.k - size.h / 2;
    let best = -1;
    let bestD = Infinity;
    nodes.forEach((n, i) => {
      const d = Math.hypot(n.x - mx, n.y - my);
      if (d < bestD) [best, bestD] = [i, d];
    });
    return best;
  }
  const [dx, dy] = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[key];
  const o = nodes[from];
  let best = -1;
  let bestScore = Infinity;
  nodes.forEach((n, i) => {
    if (i === from) return;
    const ahead = (n.x - o.x) * dx + (n.y - o.y) * dy;
    if (ahead <= 0) return;
    const aside = Math.abs((n.x - o.x) * dy - (n.y - o.y) * dx);
    const score = ahead + 2 * aside;
    if (score < bestScore) [best, bestScore] = [i, score];
  });
  return best;
}

/** The transform that brings a memo into view with a margin, or the same one when it is in view. */
export function revealed(node: GraphNode, t: Transform, size: ViewSize, margin = 40): Transform {
  const px = (node.x + size.w / 2) * t.k + t.x;
  const py = (node.y + size.h / 2) * t.k + t.y;
  const half = (node.width / 2) * t.k;
  let { x, y } = t;
  if (px - half < margin) x += margin - (px - half);
  else if (px + half > size.w - margin) x -= px + half - (size.w - margin);
  if (py < margin) y += margin - py;
  else if (py > size.h - margin) y -= py - (size.h - margin);
  return x === t.x && y === t.y ? t : { x, y, k: t.k };
}
