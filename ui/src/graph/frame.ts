// Pure parts of a renderer frame: the culled area, emphasis, the instance records of pills, dots
// and links, and the choice of labels. Kept free of the GPU library so they run under Node.

import { GRAPH_COLORS, parseColor, type Rgb } from "./color";
import { FIRST_DOT_OFFSET, PILL_HALF_HEIGHT, dotSpacing, labelStart } from "./pill";
import type { RenderLink, RenderNode, Transform, ViewSize } from "./renderTypes";

// Records name their memos by index: positions live apart in a table the programs read, so a
// moving layout uploads 8 bytes per memo and leaves the records as they are.
export const PILL_FLOATS = 19;
export const DOT_FLOATS = 6;
export const LINK_FLOATS = 6;
/** Colour stops per node in the stop table: their count, then four RGB triples. */
export const STOP_FLOATS = 13;

export const CULL_MARGIN = 200;
export const DIMMED_OPACITY = 0.25;
export const LABEL_THRESHOLD = 24;
export const MAX_LABELS = 700;
export const LINK_CURVE_OFFSET = 18;

export interface CullRect {
  x0: number;
  x1: number;
  y0: number;
  y1: number;
}

/** Scene area that can be seen, widened by the margin on every side. */
export function cullRect(t: Transform, size: ViewSize, margin = CULL_MARGIN): CullRect {
  return {
    x0: (-t.x - margin) / t.k - size.w / 2,
    x1: (size.w - t.x + margin) / t.k - size.w / 2,
    y0: (-t.y - margin) / t.k - size.h / 2,
    y1: (size.h - t.y + margin) / t.k - size.h / 2,
  };
}

/** A pill is visible when its horizontal extent meets the area and its centre lies inside. */
export function pillVisible(x: number, y: number, width: number, r: CullRect): boolean {
  return x + width / 2 >= r.x0 && x - width / 2 <= r.x1 && y >= r.y0 && y <= r.y1;
}

export function linkVisible(sx: number, sy: number, tx: number, ty: number, r: CullRect): boolean {
  return Math.max(sx, tx) >= r.x0 && Math.min(sx, tx) <= r.x1 && Math.max(sy, ty) >= r.y0 && Math.min(sy, ty) <= r.y1;
}

/** Border colours: a community colour alone, one tag colour (or fallbacks), or up to four tag colours. */
export function borderStops(node: RenderNode, byCommunity: boolean): Rgb[] {
  if (byCommunity && node.communityColor) return [parseColor(node.communityColor)];
  if (node.tags.length <= 1) {
    return [parseColor(node.tags[0]?.colorHex ?? node.colorHex ?? GRAPH_COLORS.defaultBorder)];
  }
  return node.tags.slice(0, 4).map((t) => parseColor(t.colorHex));
}

export function isEmphasised(node: RenderNode, byCommunity: boolean): boolean {
  return node.tags.length > 1 || (byCommunity && !!node.communityColor);
}

/** Fills the stop table; stops after the last used one repeat the last colour. */
export function writeStops(table: Float32Array, nodes: readonly RenderNode[], byCommunity: boolean): void {
  for (let i = 0; i < nodes.length; i++) {
    const stops = borderStops(nodes[i], byCommunity);
    const o = i * STOP_FLOATS;
    table[o] = stops.length;
    for (let s = 0; s < 4; s++) {
      const c = stops[Math.min(s, stops.length - 1)];
      table[o + 1 + 3 * s] = c[0];
      table[o + 2 + 3 * s] = c[1];
      table[o + 3 + 3 * s] = c[2];
    }
  }
}

/** The selected memo and every memo linked to it, or null when nothing (present) is selected. */
export function neighbourhoodOf(selectedId: string | null, links: readonly RenderLink[], present: ReadonlySet<string>): Set<string> | null {
  if (selectedId == null || !present.has(selectedId)) return null;
  const set = new Set<string>([selectedId]);
  for (const l of links) {
    if (l.source === selectedId) set.add(l.target);
    else if (l.target === selectedId) set.add(l.source);
  }
  return set;
}

export interface Emphasis {
  selectedId: string | null;
  focusNodeId: string | null;
  hoveredId: string | null;
  hoverProgress: number;
  neighbourhood: ReadonlySet<string> | null;
  byCommunity: boolean;
}

export interface PillStyle {
  baseOpacity: number;
  borderOpacity: number;
  borderWidth: number;
  scale: number;
}

export function pillStyle(node: RenderNode, e: Emphasis): PillStyle {
  const h = node.id === e.hoveredId ? Math.min(1, Math.max(0, e.hoverProgress)) : 0;
  const dimmed = e.neighbourhood != null && !e.neighbourhood.has(node.id);
  const isFocus = node.id === e.focusNodeId;
  const isSelected = node.id === e.selectedId;
  const emphasised = isEmphasised(node, e.byCommunity);
  const opacity = isFocus ? 1 : isSelected ? 0.95 : emphasised ? 0.9 : 0.6;
  const width = isFocus ? 2 : isSelected || emphasised ? 1.6 : 1.2;
  return {
    baseOpacity: dimmed ? DIMMED_OPACITY : 1,
    borderOpacity: Math.min(1, opacity + 0.35 * h),
    borderWidth: width + 0.6 * h,
    scale: 1 + 0.04 * h,
  };
}

/** What setData fixes about each memo's dots: where they start, their offsets and colours. */
export interface DotTable {
  /** Memo i's dots are start[i] .. start[i + 1] − 1. */
  start: Int32Array;
  /** Centre of each dot from its pill's centre, in scene units. */
  offset: Float32Array;
  /** RGB of each dot. */
  colour: Float32Array;
}

export function dotTable(nodes: readonly RenderNode[]): DotTable {
  const start = new Int32Array(nodes.length + 1);
  for (let i = 0; i < nodes.length; i++) start[i + 1] = start[i] + nodes[i].tags.length;
  const total = start[nodes.length];
  const offset = new Float32Array(total);
  const colour = new Float32Array(total * 3);
  for (let i = 0; i < nodes.length; i++) {
    const { tags, width } = nodes[i];
    const spacing = dotSpacing(tags.length);
    for (let t = 0; t < tags.length; t++) {
      const d = start[i] + t;
      offset[d] = -width / 2 + FIRST_DOT_OFFSET + t * spacing;
      colour.set(parseColor(tags[t].colorHex), d * 3);
    }
  }
  return { start, offset, colour };
}

/** Where each memo's records went in the last full rewrite: −1 for a memo left out. */
export interface Slots {
  pill: Int32Array;
  dot: Int32Array;
}

export function emptySlots(count: number): Slots {
  return { pill: new Int32Array(count).fill(-1), dot: new Int32Array(count).fill(-1) };
}

function writeNode(
  pills: Float32Array,
  dots: Float32Array,
  node: RenderNode,
  i: number,
  pillSlot: number,
  dotSlot: number,
  stops: Float32Array,
  table: DotTable,
  e: Emphasis,
): void {
  const st = pillStyle(node, e);
  const o = pillSlot * PILL_FLOATS;
  pills[o] = i;
  pills[o + 1] = (node.width / 2) * st.scale;
  pills[o + 2] = PILL_HALF_HEIGHT * st.scale;
  pills[o + 3] = st.baseOpacity;
  pills[o + 4] = st.borderWidth;
  pills[o + 5] = st.borderOpacity;
  const so = i * STOP_FLOATS;
  pills[o + 6] = stops[so];
  for (let k = 0; k < 12; k++) pills[o + 7 + k] = stops[so + 1 + k];
  for (let d = table.start[i], q = dotSlot * DOT_FLOATS; d < table.start[i + 1]; d++, q += DOT_FLOATS) {
    dots[q] = i;
    dots[q + 1] = table.offset[d];
    dots[q + 2] = table.colour[3 * d];
    dots[q + 3] = table.colour[3 * d + 1];
    dots[q + 4] = table.colour[3 * d + 2];
    dots[q + 5] = st.baseOpacity;
  }
}

/**
 * Writes the pill and dot records of every memo whose pill lies in `area` (all memos when it is
 * null), packed in list order, and notes each memo's slots; answers the numbers written.
 */
export function writeNodeInstances(
  pills: Float32Array,
  dots: Float32Array,
  nodes: readonly RenderNode[],
  stops: Float32Array,
  table: DotTable,
  e: Emphasis,
  area: CullRect | null,
  slots: Slots,
): { pills: number; dots: number } {
  let p = 0;
  let d = 0;
  for (let i = 0; i < nodes.length; i++) {
    const node = nodes[i];
    if (area && !pillVisible(node.x, node.y, node.width, area)) {
      slots.pill[i] = -1;
      slots.dot[i] = -1;
      continue;
    }
    slots.pill[i] = p;
    slots.dot[i] = d;
    writeNode(pills, dots, node, i, p, d, stops, table, e);
    p++;
    d += table.start[i + 1] - table.start[i];
  }
  return { pills: p, dots: d };
}

/** Records rewritten by rewriteNodes: pills from .. to − 1 and dots likewise (empty when from ≥ to). */
export interface ChangedRange {
  pillFrom: number;
  pillTo: number;
  dotFrom: number;
  dotTo: number;
}

/**
 * Rewrites in place the records of the given memos (those the last full rewrite kept), for a
 * change that touches only them, such as the hover; answers the span of records to upload.
 */
export function rewriteNodes(
  pills: Float32Array,
  dots: Float32Array,
  nodes: readonly RenderNode[],
  stops: Float32Array,
  table: DotTable,
  e: Emphasis,
  which: readonly number[],
  slots: Slots,
): ChangedRange {
  const r = { pillFrom: Infinity, pillTo: -Infinity, dotFrom: Infinity, dotTo: -Infinity };
  for (const i of which) {
    if (!(i >= 0 && i < nodes.length) || slots.pill[i] < 0) continue;
    const p = slots.pill[i];
    const d = slots.dot[i];
    writeNode(pills, dots, nodes[i], i, p, d, stops, table, e);
    r.pillFrom = Math.min(r.pillFrom, p);
    r.pillTo = Math.max(r.pillTo, p + 1);
    const n = table.start[i + 1] - table.start[i];
    if (n > 0) {
      r.dotFrom = Math.min(r.dotFrom, d);
      r.dotTo = Math.max(r.dotTo, d + n);
    }
  }
  if (r.pillFrom === Infinity) return { pillFrom: 0, pillTo: 0, dotFrom: 0, dotTo: 0 };
  if (r.dotFrom === Infinity) r.dotFrom = r.dotTo = 0;
  return r;
}

/** Whether the area b lies inside a. */
export function contains(a: CullRect, b: CullRect): boolean {
  return b.x0 >= a.x0 && b.x1 <= a.x1 && b.y0 >= a.y0 && b.y1 <= a.y1;
}

/**
 * Link records (source and target index, width in pixels, colour) of the links whose bounding
 * box meets `area` (all when it is null), packed; answers the number written. `recorded`, when
 * given, is set to 1 for each link written and 0 for the others.
 */
export function writeLinkInstances(
  out: Float32Array,
  nodes: readonly RenderNode[],
  linkEnds: Int32Array,
  linkCount: number,
  selectedIndex: number,
  area: CullRect | null = null,
  recorded: Uint8Array | null = null,
): number {
  const normal = parseColor(GRAPH_COLORS.link);
  const selected = parseColor(GRAPH_COLORS.linkSelected);
  let w = 0;
  for (let l = 0; l < linkCount; l++) {
    const s = linkEnds[2 * l];
    const t = linkEnds[2 * l + 1];
    const a = nodes[s];
    const b = nodes[t];
    const inside = !area || linkVisible(a.x, a.y, b.x, b.y, area);
    if (recorded) recorded[l] = inside ? 1 : 0;
    if (!inside) continue;
    const touches = selectedIndex >= 0 && (s === selectedIndex || t === selectedIndex);
    const c = touches ? selected : normal;
    const o = w * LINK_FLOATS;
    out[o] = s;
    out[o + 1] = t;
    out[o + 2] = touches ? 1.5 : 1;
    out[o + 3] = c[0];
    out[o + 4] = c[1];
    out[o + 5] = c[2];
    w++;
  }
  return w;
}

/** Memo i's scene position at 2i, 2i + 1: the table the programs look records' memos up in. */
export function writePositions(out: Float32Array, nodes: readonly RenderNode[]): void {
  for (let i = 0; i < nodes.length; i++) {
    out[2 * i] = nodes[i].x;
    out[2 * i + 1] = nodes[i].y;
  }
}

/**
 * Whether a memo or link without a record has moved into `area`: then the records must be
 * written anew. One that has a record and moved out is still drawn right, so it may stay.
 */
export function missesRecords(
  nodes: readonly RenderNode[],
  area: CullRect,
  slots: Slots,
  linkEnds: Int32Array,
  linkCount: number,
  linkRecorded: Uint8Array,
): boolean {
  for (let i = 0; i < nodes.length; i++) {
    const n = nodes[i];
    if (slots.pill[i] < 0 && pillVisible(n.x, n.y, n.width, area)) return true;
  }
  for (let l = 0; l < linkCount; l++) {
    if (linkRecorded[l]) continue;
    const a = nodes[linkEnds[2 * l]];
    const b = nodes[linkEnds[2 * l + 1]];
    if (linkVisible(a.x, a.y, b.x, b.y, area)) return true;
  }
  return false;
}

export function countVisibleNodes(nodes: readonly RenderNode[], r: CullRect): number {
  let v = 0;
  for (const n of nodes) if (pillVisible(n.x, n.y, n.width, r)) v++;
  return v;
}

export function countVisibleLinks(nodes: readonly RenderNode[], linkEnds: Int32Array, linkCount: number, r: CullRect): number {
  let v = 0;
  for (let l = 0; l < linkCount; l++) {
    const s = nodes[linkEnds[2 * l]];
    const t = nodes[linkEnds[2 * l + 1]];
    if (linkVisible(s.x, s.y, t.x, t.y, r)) v++;
  }
  return v;
}

/**
 * Indexes of the memos that get a label, in list order, at most `cap`: none when even the
 * widest pill is narrower than the threshold on screen.
 */
export function chooseLabels(
  nodes: readonly RenderNode[],
  k: number,
  widest: number,
  r: CullRect,
  out: Int32Array,
  cap = MAX_LABELS,
): number {
  if (widest * k < LABEL_THRESHOLD) return 0;
  const limit = Math.min(cap, out.length);
  let m = 0;
  for (let i = 0; i < nodes.length && m < limit; i++) {
    const n = nodes[i];
    if (n.width * k < LABEL_THRESHOLD) continue;
    if (!pillVisible(n.x, n.y, n.width, r)) continue;
    out[m++] = i;
  }
  return m;
}

/** Scene units from a memo's centre to its label's left end; the label's middle is level with the centre. */
export function labelOffset(node: RenderNode): number {
  return labelStart(node.tags.length) - node.width / 2;
}

export interface RingDashes {
  radius: number;
  dash: number;
  gap: number;
  count: number;
}

/** Dashes of a focus ring of the given screen radius: 3 on, 5 off, at most 256 periods. */
export function ringDashes(radiusPx: number): RingDashes | null {
  if (!(radiusPx >= 2)) return null;
  const circumference = 2 * Math.PI * radiusPx;
  let dash = 3;
  let gap = 5;
  if (circumference / (dash + gap) > 256) {
    const scale = circumference / 256 / (dash + gap);
    dash *= scale;
    gap *= scale;
  }
  return { radius: radiusPx, dash, gap, count: Math.floor(circumference / (dash + gap) + 1e-9) };
}

export const RING_FLOATS = 4;

/** Dashes of every ring in the ring program's records; answers how many. */
export function ringDashCount(radii: readonly number[], k: number): number {
  let count = 0;
  for (const r of radii) count += ringDashes(r * k)?.count ?? 0;
  return count;
}

/**
 * Writes each dash of the rings around the screen point (cx, cy) as its start and end on the
 * circle (screen pixels); answers the number written. `out` holds ringDashCount records.
 */
export function writeRingDashes(out: Float32Array, radii: readonly number[], k: number, cx: number, cy: number): number {
  let d = 0;
  for (const r of radii) {
    const dashes = ringDashes(r * k);
    if (!dashes) continue;
    const R = dashes.radius;
    const step = (dashes.dash + dashes.gap) / R;
    const on = dashes.dash / R;
    for (let i = 0; i < dashes.count; i++) {
      const a0 = i * step;
      const o = d * RING_FLOATS;
      out[o] = cx + R * Math.cos(a0);
      out[o + 1] = cy + R * Math.sin(a0);
      out[o + 2] = cx + R * Math.cos(a0 + on);
      out[o + 3] = cy + R * Math.sin(a0 + on);
      d++;
    }
  }
  return d;
}
