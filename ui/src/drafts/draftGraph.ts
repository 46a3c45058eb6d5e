// The draft review's graph as data: which memos and links it shows, their static layout, the
// fit of the view, wheel zoom, the memo selected by default and the legend. The component
// only draws these.

import { forceCenter, forceLink, forceManyBody, forceSimulation, type SimulationNodeDatum } from "d3-force";
import { dotSpacing } from "../graph/pill";
import type { Transform, ViewSize } from "../graph/renderTypes";
import { boundsOf, centredAt, middleOf, zoomAbout } from "../graph/viewTransform";
import { isCascadeDropped, linkExists, type ReviewState } from "./review";
import type { DraftClassification, NodeRef, ProposedEdge, ProposedNode } from "./types";

export const DRAFT_GRAPH = {
  charge: -340,
  linkDistance: 120,
  linkStrength: 0.5,
  ticks: 320,
  /** Space kept between two pills, and between the pills and the view's edge. */
  pillGap: 12,
  fitMargin: 24,
  /** The canvas grows with the memos so that 30 stay readable. */
  minHeight: 420,
  maxHeight: 700,
  /** Names are never drawn under 11 px (13 px text): past that the canvas grows instead. */
  readableScale: 11 / 13,
  tallestCanvas: 2400,
  fitCap: 1.3,
  minScale: 0.3,
  maxScale: 3,
  wheelFactor: 0.0015,
  dragThreshold: 3,
  curveOffset: 16,
  defaultSize: { w: 640, h: 420 } as ViewSize,
  legendSize: 6,
} as const;

export interface GraphTag {
  id: string;
  name: string;
  colorHex: string;
  isNew: boolean;
}

export interface GraphMemo {
  /** The memo's identity in the view: an existing memo's id, else "temp:{tempId}". */
  key: string;
  name: string;
  /** The proposed memo it shows, or null for an existing memo that a link refers to. */
  proposed: ProposedNode | null;
  existingId: string | null;
  tags: GraphTag[];
  dropped: boolean;
}

export interface GraphLink {
  /** "p{index}" for a proposed link, "a{index}" for an added one. */
  key: string;
  from: string;
  to: string;
  edge: ProposedEdge;
  added: boolean;
  /** Index in `proposedEdges` or in the added links. */
  index: number;
  dropped: boolean;
  cascade: boolean;
  exists: boolean;
}

export interface DraftGraphModel {
  memos: GraphMemo[];
  links: GraphLink[];
}

export interface GraphInputs {
  draft: DraftClassification;
  state: ReviewState;
  linkKeys: ReadonlySet<string>;
  /** The loaded memos the draft refers to, by id. */
  memoName(id: string): string | null;
  /** Tags of a proposed memo (kept proposed, added, and a matched memo's own). */
  tagsOfProposed(memo: ProposedNode): GraphTag[];
  /** Tags of an existing memo, when loaded (matched memos only). */
  tagsOfExisting(id: string): GraphTag[];
}

/** The key under which a link end is shown. */
export function keyOfRef(draft: DraftClassification, ref: NodeRef): string {
  if (ref.kind === "existing") return ref.nodeId;
  const memo = draft.proposedNodes.find((n) => n.tempId === ref.tempId);
  return memo?.matchedExistingNodeId ?? `temp:${ref.tempId}`;
}

export function buildGraphModel(g: GraphInputs): DraftGraphModel {
  const { draft, state } = g;
  const memos: GraphMemo[] = [];
  const seen = new Set<string>();
  for (const memo of draft.proposedNodes) {
    const key = memo.matchedExistingNodeId ?? `temp:${memo.tempId}`;
    if (seen.has(key)) continue;
    seen.add(key);
    memos.push({
      key,
      name: memo.name,
      proposed: memo,
      existingId: memo.matchedExistingNodeId,
      tags: g.tagsOfProposed(memo),
      dropped: state.removedNodes.has(memo.tempId),
    });
  }
  const all: { edge: ProposedEdge; added: boolean; index: number }[] = [
    ...draft.proposedEdges.map((edge, index) => ({ edge, added: false, index })),
    ...state.addedEdges.map((edge, index) => ({ edge, added: true, index })),
  ];
  const links: GraphLink[] = [];
  for (const { edge, added, index } of all) {
    const ends = [edge.fromRef, edge.toRef].map((ref) => keyOfRef(draft, ref));
    for (const [i, ref] of [edge.fromRef, edge.toRef].entries()) {
      const key = ends[i];
      if (seen.has(key) || ref.kind !== "existing") continue;
      seen.add(key);
      memos.push({
        key,
        name: g.memoName(ref.nodeId) ?? `existing memo (${ref.nodeId})`,
        proposed: null,
        existingId: ref.nodeId,
        tags: g.tagsOfExisting(ref.nodeId),
        dropped: false,
      });
    }
    // A temp end that names no proposed memo has nothing to draw.
    if (!seen.has(ends[0]) || !seen.has(ends[1])) continue;
    const cascade = isCascadeDropped(state, edge);
    links.push({
      key: `${added ? "a" : "p"}${index}`,
      from: ends[0],
      to: ends[1],
      edge,
      added,
      index,
      cascade,
      dropped: cascade || (!added && state.removedEdges.has(index)),
      exists: linkExists(draft, edge, g.linkKeys),
    });
  }
  return { memos, links };
}

export interface Point {
  x: number;
  y: number;
}

interface LayoutNode extends SimulationNodeDatum {
  key: string;
  w: number;
  h: number;
}

export interface PillSize {
  w: number;
  h: number;
}

/** A pill's size on the canvas, from its name and its row of tag dots (the pill's CSS box). */
export function pillSize(name: string, dotCount: number): PillSize {
  const dots = Math.max(1, dotCount);
  const dotsWidth = (dots - 1) * dotSpacing(dots) + 9;
  // At most the CSS max width plus padding and border; padding, gaps, the toggle and the border around the name; the name at about 8 px a character (a little over, so a pill is never wider than its box).
  const w = Math.min(248, 9 + dotsWidth + 7 + name.length * 8 + 4 + 2 + 18 + 4 + 3);
  return { w: Math.round(w), h: 30 };
}

/** The canvas height for `count` memos. */
export function graphHeight(count: number): number {
  return clamp(DRAFT_GRAPH.minHeight + (count - 10) * 14, DRAFT_GRAPH.minHeight, DRAFT_GRAPH.maxHeight);
}

const DEFAULT_PILL: PillSize = { w: 120, h: 30 };

/** Overlap of two pills' boxes (with the gap) on each axis; both positive when they overlap. */
function overlap(a: PillSize, b: PillSize, dx: number, dy: number) {
  return { ox: (a.w + b.w) / 2 + DRAFT_GRAPH.pillGap - Math.abs(dx), oy: (a.h + b.h) / 2 + DRAFT_GRAPH.pillGap - Math.abs(dy) };
}

/**
 * Collision of the pills as the boxes they are (a circle of one radius either lets long names
 * overlap or spreads short ones apart): two overlapping pills are pushed apart along the axis
 * where they overlap least.
 */
function pillCollision(nodes: LayoutNode[]) {
  return () => {
    for (let i = 0; i < nodes.length; i++)
      for (let j = i + 1; j < nodes.length; j++) {
        const a = nodes[i];
        const b = nodes[j];
        const dx = b.x! + b.vx! - (a.x! + a.vx!);
        const dy = b.y! + b.vy! - (a.y! + a.vy!);
        const { ox, oy } = overlap(a, b, dx, dy);
        if (ox <= 0 || oy <= 0) continue;
        if (ox < oy) {
          const m = (ox / 2) * (dx < 0 ? -1 : 1) * 0.7;
          a.vx! -= m;
          b.vx! += m;
        } else {
          const m = (oy / 2) * (dy < 0 ? -1 : 1) * 0.7;
          a.vy! -= m;
          b.vy! += m;
        }
      }
  };
}

/** Moves overlapping pills apart until none overlap (the simulation leaves a few touching); `upright` moves them up and down only. */
function separate(nodes: { x?: number; y?: number; w: number; h: number }[], upright = false): void {
  for (let pass = 0; pass < 2000; pass++) {
    let moved = false;
    for (let i = 0; i < nodes.length; i++)
      for (let j = i + 1; j < nodes.length; j++) {
        const a = nodes[i];
        const b = nodes[j];
        const dx = b.x! - a.x!;
        const dy = b.y! - a.y!;
        const { ox, oy } = overlap(a, b, dx, dy);
        if (ox <= 0 || oy <= 0) continue;
        moved = true;
        if (ox < oy && !upright) {
          const m = (ox / 2 + 0.01) * (dx < 0 ? -1 : 1);
          a.x! -= m;
          b.x! += m;
        } else {
          const m = (oy / 2 + 0.01) * (dy < 0 ? -1 : 1);
          a.y! -= m;
          b.y! += m;
        }
      }
    if (!moved) return;
  }
}

/** The static force layout of the shown memos, computed once: positions by memo key. */
export function layoutGraph(
  memoKeys: readonly string[],
  links: readonly { from: string; to: string }[],
  sizes: ReadonlyMap<string, PillSize> = new Map(),
): Map<string, Point> {
  const out = new Map<string, Point>();
  if (memoKeys.length === 0) return out;
  if (memoKeys.length === 1) {
    out.set(memoKeys[0], { x: 0, y: 0 });
    return out;
  }
  const nodes: LayoutNode[] = memoKeys.map((key) => ({ key, ...(sizes.get(key) ?? DEFAULT_PILL) }));
  const known = new Set(memoKeys);
  const simLinks = links.filter((l) => known.has(l.from) && known.has(l.to) && l.from !== l.to).map((l) => ({ source: l.from, target: l.to }));
  const sim = forceSimulation<LayoutNode>(nodes)
    // Past ten memos the repulsion weakens with their number: the pill collision keeps them
    // apart, and a full-strength charge would spread 30 memos too wide to read once fitted.
    .force("charge", forceManyBody<LayoutNode>().strength(DRAFT_GRAPH.charge * Math.min(1, 10 / nodes.length)))
    .force(
      "link",
      forceLink<LayoutNode, { source: string | LayoutNode; target: string | LayoutNode }>(simLinks)
        .id((d) => d.key)
        .distance(DRAFT_GRAPH.linkDistance)
        .strength(DRAFT_GRAPH.linkStrength),
    )
    .force("center", forceCenter(0, 0))
    .force("collide", pillCollision(nodes))
    .stop();
  sim.tick(DRAFT_GRAPH.ticks);
  separate(nodes);
  for (const n of nodes) out.set(n.key, { x: n.x ?? 0, y: n.y ?? 0 });
  return out;
}

/** The box around the pills' own extents. */
const pillBounds = (pills: Iterable<Point & PillSize>) => boundsOf(pills, (p) => p.w / 2, (p) => p.h / 2);

function extentsOf(pills: Iterable<Point & PillSize>) {
  const box = pillBounds(pills);
  return box ? { ex: box.maxX - box.minX, ey: box.maxY - box.minY } : { ex: 0, ey: 0 };
}

/**
 * The canvas for the laid-out pills at `width`: a layout too wide to show at a readable scale is
 * turned a quarter (a force layout has no up), and the canvas grows from `graphHeight` to the
 * height that shows the pills at the largest scale the width allows, never under the readable one.
 */
export function readableCanvas<P extends Point & PillSize>(pills: readonly P[], width: number): { pills: P[]; height: number } {
  const pad = 2 * DRAFT_GRAPH.fitMargin;
  const base = graphHeight(pills.length);
  let out = [...pills];
  if (pills.length < 2) return { pills: out, height: base };
  let { ex, ey } = extentsOf(out);
  if (ex * DRAFT_GRAPH.readableScale + pad > width) {
    // Turned, wide pills that sat one above the other would overlap.
    const turned = out.map((p) => ({ ...p, x: p.y, y: p.x }));
    separate(turned);
    const t = extentsOf(turned);
    if (t.ex < ex) {
      out = turned;
      ({ ex, ey } = t);
    }
  }
  // Still too wide: the layout is narrowed and the pills it then overlaps move apart upright.
  for (let pass = 0; pass < 8 && ex * DRAFT_GRAPH.readableScale + pad > width; pass++) {
    const xs = out.map((p) => p.x);
    const mid = (Math.min(...xs) + Math.max(...xs)) / 2;
    const centres = Math.max(...xs) - Math.min(...xs);
    const room = (width - pad) / DRAFT_GRAPH.readableScale - (ex - centres);
    const f = centres > 0 ? clamp(room / centres, 0, 1) : 1;
    out = out.map((p) => ({ ...p, x: mid + (p.x - mid) * f }));
    separate(out, true);
    ({ ex, ey } = extentsOf(out));
  }
  const fits = Math.min((width - pad) / ex, (base - pad) / ey);
  if (fits >= DRAFT_GRAPH.readableScale) return { pills: out, height: base };
  const k = clamp((width - pad) / ex, DRAFT_GRAPH.readableScale, 1);
  return { pills: out, height: clamp(Math.ceil(ey * k + pad), base, DRAFT_GRAPH.tallestCanvas) };
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/**
 * The view that shows every pill whole, the layout's middle in the middle of the viewport: the
 * scale fits the pills' own extents (not their centres'), so none is cut at the edge.
 */
export function fitView(pills: readonly (Point & PillSize)[], size: ViewSize): Transform {
  const box = pillBounds(pills);
  const centres = boundsOf(pills);
  if (!box || !centres) return { x: size.w / 2, y: size.h / 2, k: 1 };
  const ex = box.maxX - box.minX;
  const ey = box.maxY - box.minY;
  let k = 1;
  // A single memo (all centres in one place) is shown at scale 1.
  if (centres.maxX > centres.minX || centres.maxY > centres.minY) {
    const pad = 2 * DRAFT_GRAPH.fitMargin;
    k = clamp(Math.min((size.w - pad) / (ex || 1), (size.h - pad) / (ey || 1), DRAFT_GRAPH.fitCap), DRAFT_GRAPH.minScale, DRAFT_GRAPH.maxScale);
  }
  return centredAt(middleOf(box), k, size);
}

const WHEEL = { factor: DRAFT_GRAPH.wheelFactor, min: DRAFT_GRAPH.minScale, max: DRAFT_GRAPH.maxScale };

/** Wheel zoom about the pointer (px, py in viewport pixels). */
export function zoomAt(t: Transform, deltaY: number, px: number, py: number): Transform {
  return zoomAbout(t, deltaY, px, py, WHEEL);
}

/** The memo with the most link ends (dropped links count), the primary memo getting 0.5 more. */
export function defaultSelection(model: DraftGraphModel): string | null {
  let best: string | null = null;
  let score = -Infinity;
  const ends = new Map<string, number>();
  for (const l of model.links) {
    ends.set(l.from, (ends.get(l.from) ?? 0) + 1);
    ends.set(l.to, (ends.get(l.to) ?? 0) + 1);
  }
  for (const m of model.memos) {
    const s = (ends.get(m.key) ?? 0) + (m.proposed?.isPrimary ? 0.5 : 0);
    if (s > score) {
      score = s;
      best = m.key;
    }
  }
  return best;
}

/** Up to six tag names, lower case, in order of first appearance, with their colours. */
export function legendOf(model: DraftGraphModel): { name: string; colorHex: string }[] {
  const out: { name: string; colorHex: string }[] = [];
  const names = new Set<string>();
  for (const m of model.memos)
    for (const t of m.tags) {
      const name = t.name.toLowerCase();
      if (names.has(name)) continue;
      names.add(name);
      out.push({ name, colorHex: t.colorHex });
      if (out.length === DRAFT_GRAPH.legendSize) return out;
    }
  return out;
}

/** The control point of a link's curve: 16 units beside the midpoint, perpendicular to it. */
export function curveControl(a: Point, b: Point): Point {
  const mx = (a.x + b.x) / 2;
  const my = (a.y + b.y) / 2;
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const len = Math.hypot(dx, dy) || 1;
  return { x: mx - (dy / len) * DRAFT_GRAPH.curveOffset, y: my + (dx / len) * DRAFT_GRAPH.curveOffset };
}
