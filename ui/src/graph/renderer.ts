// Draws the memo graph on the GPU: pills and tag dots as two instanced programs ("graph-pill",
// "graph-dot"), links as curved strips, dashed focus rings, the focus glow and labels from an atlas.
// Memo positions sit in one float texture the programs read by memo index: while the layout
// moves the memos only that table goes up. Instance records are rewritten in place and uploaded
// only when data, emphasis or the set of memos near the view change; panning and zooming only
// change uniforms.

import {
  BlurFilter,
  Buffer,
  BufferImageSource,
  BufferUsage,
  Container,
  Geometry,
  GlProgram,
  Graphics,
  Mesh,
  Shader,
  TextStyle,
  UniformGroup,
  type Application,
} from "pixi.js";
import "pixi.js/unsafe-eval";
import { GRAPH_COLORS, parseColor, rgbToNumber } from "./color";
import {
  CULL_MARGIN,
  DIMMED_OPACITY,
  DOT_FLOATS,
  LINK_CURVE_OFFSET,
  LINK_FLOATS,
  MAX_LABELS,
  PILL_FLOATS,
  RING_FLOATS,
  STOP_FLOATS,
  chooseLabels,
  contains,
  countVisibleLinks,
  countVisibleNodes,
  cullRect,
  dotTable,
  emptySlots,
  labelOffset,
  missesRecords,
  neighbourhoodOf,
  pillVisible,
  ringDashCount,
  rewriteNodes,
  writeLinkInstances,
  writeNodeInstances,
  writeRingDashes,
  writePositions,
  writeStops,
  type CullRect,
  type DotTable,
  type Slots,
} from "./frame";
import { LabelLayer, type LabelItem } from "./labels";
import { DOT_RADIUS, DOT_STROKE, PILL_CORNER_RADIUS, PILL_HEIGHT, shortenLabel } from "./pill";
import type { RenderLink, RenderNode, RenderParams, RenderStats } from "./renderTypes";
import {
  DOT_FRAGMENT,
  DOT_VERTEX,
  LINK_FRAGMENT,
  LINK_SEGMENTS,
  LINK_VERTEX,
  PILL_FRAGMENT,
  PILL_VERTEX,
  POSITION_ROW,
  RING_FRAGMENT,
  RING_VERTEX,
} from "./shaders";

const LABEL_FONT = "system-ui, -apple-system, BlinkMacSystemFont, sans-serif";
/** A dimmed label's opacity in 8 bits, rounded down, as the library's text sprites carried it. */
const DIMMED_LABEL_OPACITY = Math.floor(DIMMED_OPACITY * 255) / 255;
const RING_STROKE = 1.25;
const RING_OPACITY = 0.75;

/** Segments per link strip: the curve bulges 9·k pixels, so fewer suffice when zoomed out. */
const LINK_DETAIL = [2, 4, 8, LINK_SEGMENTS] as const;

export function linkSegments(k: number): number {
  return k < 0.25 ? 2 : k < 1 ? 4 : k < 2.5 ? 8 : LINK_SEGMENTS;
}

function unitSquare(): Buffer {
  return new Buffer({
    data: new Float32Array([-0.5, -0.5, 0.5, -0.5, 0.5, 0.5, -0.5, 0.5]),
    usage: BufferUsage.VERTEX,
  });
}

function instanceBuffer(floats: number, label: string): Buffer {
  return new Buffer({ data: new Float32Array(floats), usage: BufferUsage.VERTEX | BufferUsage.COPY_DST, label });
}

interface Instanced {
  mesh: Mesh<Geometry, Shader>;
  shader: Shader;
  geometry: Geometry;
  buffer: Buffer;
  data: Float32Array;
  uniforms: UniformGroup;
}

/** A position table with room for `count` memos: rows of POSITION_ROW x, y texels. */
function positionTable(count: number): BufferImageSource {
  const height = Math.max(1, Math.ceil(count / POSITION_ROW));
  return new BufferImageSource({
    resource: new Float32Array(POSITION_ROW * height * 2),
    width: POSITION_ROW,
    height,
    format: "rg32float",
    alphaMode: "no-premultiply-alpha",
    // Float texels cannot be filtered; the programs fetch them whole.
    scaleMode: "nearest",
    autoGenerateMipmaps: false,
    label: "graph-positions",
  });
}

function viewUniforms(extra: Record<string, { value: unknown; type: string }>): UniformGroup {
  return new UniformGroup({
    uView: { value: new Float32Array([1, 0, 0]), type: "vec3<f32>" },
    uViewport: { value: new Float32Array([1, 1]), type: "vec2<f32>" },
    ...extra,
  } as never);
}

export class GraphRenderer {
  private readonly root = new Container({ label: "graph" });
  private readonly glow = new Graphics();
  private readonly fill = parseColor(GRAPH_COLORS.pillFill);
  private readonly pills: Instanced;
  private readonly dots: Instanced;
  private readonly links: Instanced;
  private readonly rings: Instanced;
  private readonly linkGeometries = new Map<number, Geometry>();
  private positions = positionTable(0);

  private nodes: readonly RenderNode[] = [];
  private linkList: readonly RenderLink[] = [];
  private indexOf = new Map<string, number>();
  private linkEnds = new Int32Array(0);
  private linkCount = 0;
  /** 1 for each link that has a record. */
  private linkRecorded = new Uint8Array(0);
  private stops = new Float32Array(STOP_FLOATS);
  private labelText: string[] = [];
  /** Scene units from each memo's centre to its label's left end. */
  private labelStart = new Float32Array(0);
  private widest = 0;
  private dotTable: DotTable = dotTable([]);
  private slots: Slots = emptySlots(0);
  private dotsWritten = 0;
  /** Scene area whose memos and links the records hold; null until the first rewrite. */
  private written: CullRect | null = null;
  private byCommunity = false;
  private dirty = true;
  private lastKey = "";
  private lastHovered: string | null = null;
  private lastHoverProgress = 0;
  private lastRingKey = "";
  private neighbourhood: Set<string> | null = null;
  private neighbourhoodFor: string | null | undefined = undefined;

  private readonly labelStyle: TextStyle;
  private readonly labelUniforms = viewUniforms({});
  /** Made with the first frame a WebGL renderer draws: texts cannot be drawn without one. */
  private labels: LabelLayer | null = null;
  private readonly chosen = new Int32Array(MAX_LABELS);
  private stats: RenderStats = { visibleNodes: 0, visibleEdges: 0, visibleLabels: 0 };
  private destroyed = false;

  constructor(private readonly app: Application) {
    this.pills = this.createPills();
    this.dots = this.createDots();
    this.links = this.createLinks();
    this.rings = this.createRings();
    const glowFilter = new BlurFilter({ strength: 7, quality: 3 });
    glowFilter.padding = 56;
    this.glow.filters = [glowFilter];
    this.labelStyle = new TextStyle({
      fontFamily: LABEL_FONT,
      fontSize: 11.5,
      fontWeight: "500",
      fill: rgbToNumber(parseColor(GRAPH_COLORS.label)),
    });
    this.root.addChild(this.rings.mesh, this.links.mesh, this.glow, this.pills.mesh, this.dots.mesh);
    this.root.eventMode = "none";
    app.stage.addChild(this.root);
  }

  private createPills(): Instanced {
    const data = new Float32Array(PILL_FLOATS);
    const buffer = instanceBuffer(PILL_FLOATS, "graph-pill-instances");
    buffer.data = data;
    const stride = PILL_FLOATS * 4;
    const geometry = new Geometry({
      attributes: {
        aPosition: { buffer: unitSquare(), format: "float32x2" },
        aGeom: { buffer, format: "float32x3", stride, offset: 0, instance: true },
        aStyle: { buffer, format: "float32x4", stride, offset: 12, instance: true },
        aStop0: { buffer, format: "float32x3", stride, offset: 28, instance: true },
        aStop1: { buffer, format: "float32x3", stride, offset: 40, instance: true },
        aStop2: { buffer, format: "float32x3", stride, offset: 52, instance: true },
        aStop3: { buffer, format: "float32x3", stride, offset: 64, instance: true },
      },
      indexBuffer: [0, 1, 2, 0, 2, 3],
      instanceCount: 1,
    });
    const uniforms = viewUniforms({
      uRadius: { value: PILL_CORNER_RADIUS, type: "f32" },
      uFill: { value: new Float32Array(this.fill), type: "vec3<f32>" },
    });
    const shader = new Shader({
      glProgram: GlProgram.from({ vertex: PILL_VERTEX, fragment: PILL_FRAGMENT, name: "graph-pill" }),
      resources: { pillUniforms: uniforms, uPositions: this.positions },
    });
    const mesh = new Mesh({ geometry, shader });
    return { mesh, shader, geometry, buffer, data, uniforms };
  }

  private createDots(): Instanced {
    const data = new Float32Array(DOT_FLOATS);
    const buffer = instanceBuffer(DOT_FLOATS, "graph-dot-instances");
    buffer.data = data;
    const stride = DOT_FLOATS * 4;
    const geometry = new Geometry({
      attributes: {
        aPosition: { buffer: unitSquare(), format: "float32x2" },
        aAt: { buffer, format: "float32x2", stride, offset: 0, instance: true },
        aColour: { buffer, format: "float32x4", stride, offset: 8, instance: true },
      },
      indexBuffer: [0, 1, 2, 0, 2, 3],
      instanceCount: 1,
    });
    const uniforms = viewUniforms({
      uDotRadius: { value: DOT_RADIUS, type: "f32" },
      uDotStroke: { value: DOT_STROKE, type: "f32" },
      uFill: { value: new Float32Array(this.fill), type: "vec3<f32>" },
    });
    const shader = new Shader({
      glProgram: GlProgram.from({ vertex: DOT_VERTEX, fragment: DOT_FRAGMENT, name: "graph-dot" }),
      resources: { dotUniforms: uniforms, uPositions: this.positions },
    });
    const mesh = new Mesh({ geometry, shader });
    return { mesh, shader, geometry, buffer, data, uniforms };
  }

  private createLinks(): Instanced {
    const data = new Float32Array(LINK_FLOATS);
    const buffer = instanceBuffer(LINK_FLOATS, "graph-link-instances");
    buffer.data = data;
    const stride = LINK_FLOATS * 4;
    // One strip per level of detail, all reading the same instance buffer.
    for (const segments of LINK_DETAIL) {
      const seg: number[] = [];
      for (let s = 0; s <= segments; s++) seg.push(s / segments, -1, s / segments, 1);
      this.linkGeometries.set(
        segments,
        new Geometry({
          attributes: {
            aSeg: { buffer: new Buffer({ data: new Float32Array(seg), usage: BufferUsage.VERTEX }), format: "float32x2" },
            aEnds: { buffer, format: "float32x2", stride, offset: 0, instance: true },
            aStroke: { buffer, format: "float32x4", stride, offset: 8, instance: true },
          },
          topology: "triangle-strip",
          instanceCount: 1,
        }),
      );
    }
    const geometry = this.linkGeometries.get(LINK_SEGMENTS)!;
    const uniforms = viewUniforms({
      uCull: { value: new Float32Array(4), type: "vec4<f32>" },
      uOffset: { value: LINK_CURVE_OFFSET, type: "f32" },
    });
    const shader = new Shader({
      glProgram: GlProgram.from({ vertex: LINK_VERTEX, fragment: LINK_FRAGMENT, name: "graph-link" }),
      resources: { linkUniforms: uniforms, uPositions: this.positions },
    });
    const mesh = new Mesh({ geometry, shader });
    return { mesh, shader, geometry, buffer, data, uniforms };
  }

  private createRings(): Instanced {
    const data = new Float32Array(RING_FLOATS);
    const buffer = instanceBuffer(RING_FLOATS, "graph-ring-instances");
    buffer.data = data;
    const geometry = new Geometry({
      attributes: {
        aPosition: { buffer: unitSquare(), format: "float32x2" },
        aDash: { buffer, format: "float32x4", stride: RING_FLOATS * 4, offset: 0, instance: true },
      },
      indexBuffer: [0, 1, 2, 0, 2, 3],
      instanceCount: 1,
    });
    const uniforms = viewUniforms({
      uHalfWidth: { value: RING_STROKE / 2, type: "f32" },
      uColour: { value: new Float32Array([...parseColor(GRAPH_COLORS.focusRing), RING_OPACITY]), type: "vec4<f32>" },
    });
    const shader = new Shader({
      glProgram: GlProgram.from({ vertex: RING_VERTEX, fragment: RING_FRAGMENT, name: "graph-ring" }),
      resources: { ringUniforms: uniforms },
    });
    const mesh = new Mesh({ geometry, shader });
    mesh.visible = false;
    return { mesh, shader, geometry, buffer, data, uniforms };
  }

  /** Room for `records` records; draws none until a rewrite says how many it wrote. */
  private resize(target: Instanced, records: number, floats: number): void {
    const needed = Math.max(1, records) * floats;
    if (target.data.length !== needed) {
      target.data = new Float32Array(needed);
      target.buffer.data = target.data;
    }
    this.setCount(target, 0);
  }

  private setCount(target: Instanced, records: number): void {
    target.geometry.instanceCount = records;
    if (target === this.links) for (const g of this.linkGeometries.values()) g.instanceCount = records;
    target.mesh.visible = records > 0;
  }

  setData(nodes: readonly RenderNode[], links: readonly RenderLink[]): void {
    this.nodes = nodes;
    this.linkList = links;
    this.indexOf = new Map(nodes.map((n, i) => [n.id, i]));
    this.linkEnds = new Int32Array(Math.max(1, links.length) * 2);
    let count = 0;
    for (const l of links) {
      const s = this.indexOf.get(l.source);
      const t = this.indexOf.get(l.target);
      if (s === undefined || t === undefined) continue;
      this.linkEnds[2 * count] = s;
      this.linkEnds[2 * count + 1] = t;
      count++;
    }
    this.linkCount = count;
    this.linkRecorded = new Uint8Array(count);
    if (this.positions.width * this.positions.height < nodes.length) {
      const old = this.positions;
      this.positions = positionTable(nodes.length);
      for (const part of [this.pills, this.dots, this.links]) part.shader.resources.uPositions = this.positions;
      this.labels?.setPositions(this.positions);
      old.destroy();
    }
    let widest = 0;
    for (const n of nodes) if (n.width > widest) widest = n.width;
    this.widest = widest;
    this.dotTable = dotTable(nodes);
    this.slots = emptySlots(nodes.length);
    const dots = this.dotTable.start[nodes.length];
    this.labelText = nodes.map((n) => shortenLabel(n.name));
    this.labelStart = Float32Array.from(nodes, labelOffset);
    this.stops = new Float32Array(Math.max(1, nodes.length) * STOP_FLOATS);
    writeStops(this.stops, nodes, this.byCommunity);
    this.resize(this.pills, nodes.length, PILL_FLOATS);
    this.resize(this.dots, dots, DOT_FLOATS);
    this.resize(this.links, count, LINK_FLOATS);
    this.neighbourhoodFor = undefined;
    this.written = null;
    this.dirty = true;
  }

  setColorMode(byCommunity: boolean): void {
    if (byCommunity === this.byCommunity) return;
    this.byCommunity = byCommunity;
    writeStops(this.stops, this.nodes, byCommunity);
    this.dirty = true;
  }

  render(params: RenderParams, force = false): void {
    if (this.destroyed) return;
    const { transform: t, size } = params;
    const rect = cullRect(t, size);
    const key = `${params.selectedId}|${params.focusNodeId}`;
    // Memos outside the written area have no records: moving the view past its edge, or a memo
    // moving into the view, rewrites. Moves alone change only the position table.
    const stale = !this.written || !contains(this.written, rect);
    const entered = force && !stale && missesRecords(this.nodes, rect, this.slots, this.linkEnds, this.linkCount, this.linkRecorded);
    if (this.dirty || stale || entered || key !== this.lastKey) {
      this.rewrite(params, cullRect(t, size, CULL_MARGIN + Math.max(size.w, size.h) / 2));
      this.lastKey = key;
      this.dirty = false;
    } else {
      if (force) this.uploadPositions();
      if (params.hoveredId !== this.lastHovered || params.hoverProgress !== this.lastHoverProgress) this.rewriteHover(params);
    }
    this.lastHovered = params.hoveredId;
    this.lastHoverProgress = params.hoverProgress;
    this.setView(t.k, t.x + (t.k * size.w) / 2, t.y + (t.k * size.h) / 2, size.w, size.h, rect);
    const strip = this.linkGeometries.get(linkSegments(t.k))!;
    if (this.links.mesh.geometry !== strip) this.links.mesh.geometry = strip;
    // Dots under half a pixel add nothing to the picture but their cost.
    this.dots.mesh.visible = this.dotsWritten > 0 && DOT_RADIUS * t.k >= 0.5;
    this.drawRings(params);
    this.drawGlow(params, rect);
    const labels = this.placeLabels(params, rect);
    this.stats = {
      visibleNodes: countVisibleNodes(this.nodes, rect),
      visibleEdges: countVisibleLinks(this.nodes, this.linkEnds, this.linkCount, rect),
      visibleLabels: labels,
    };
    this.app.render();
  }

  getStats(): RenderStats {
    return { ...this.stats };
  }

  destroy(): void {
    if (this.destroyed) return;
    this.destroyed = true;
    this.root.removeFromParent();
    this.root.destroy({ children: true });
    for (const part of [this.pills, this.dots, this.links, this.rings]) part.shader.destroy();
    this.pills.geometry.destroy(true);
    this.dots.geometry.destroy(true);
    this.rings.geometry.destroy(true);
    for (const g of this.linkGeometries.values()) g.destroy(true);
    this.positions.destroy();
    this.labels?.destroy();
    this.labelStyle.destroy();
  }

  private emphasis(params: RenderParams) {
    return {
      selectedId: params.selectedId,
      focusNodeId: params.focusNodeId,
      hoveredId: params.hoveredId,
      hoverProgress: params.hoverProgress,
      neighbourhood: this.neighbourhood,
      byCommunity: this.byCommunity,
    };
  }

  private uploadPositions(): void {
    if (this.nodes.length === 0) return;
    writePositions(this.positions.resource as Float32Array, this.nodes);
    this.positions.update(0, this.nodes.length);
  }

  /** Every record of the memos and links in `area`, packed and uploaded, with the positions. */
  private rewrite(params: RenderParams, area: CullRect): void {
    this.uploadPositions();
    if (this.neighbourhoodFor !== params.selectedId) {
      this.neighbourhood = neighbourhoodOf(params.selectedId, this.linkList, new Set(this.indexOf.keys()));
      this.neighbourhoodFor = params.selectedId;
    }
    const e = this.emphasis(params);
    const written = writeNodeInstances(this.pills.data, this.dots.data, this.nodes, this.stops, this.dotTable, e, area, this.slots);
    const selected = params.selectedId == null ? -1 : (this.indexOf.get(params.selectedId) ?? -1);
    const links = writeLinkInstances(this.links.data, this.nodes, this.linkEnds, this.linkCount, selected, area, this.linkRecorded);
    this.written = area;
    this.dotsWritten = written.dots;
    this.setCount(this.pills, written.pills);
    this.setCount(this.dots, written.dots);
    this.setCount(this.links, links);
    this.upload(this.pills, 0, written.pills, PILL_FLOATS);
    this.upload(this.dots, 0, written.dots, DOT_FLOATS);
    this.upload(this.links, 0, links, LINK_FLOATS);
  }

  /** Only the memo that was hovered and the one that is change: their records alone go up. */
  private rewriteHover(params: RenderParams): void {
    const which: number[] = [];
    for (const id of [this.lastHovered, params.hoveredId]) {
      const i = id == null ? undefined : this.indexOf.get(id);
      if (i !== undefined) which.push(i);
    }
    const r = rewriteNodes(this.pills.data, this.dots.data, this.nodes, this.stops, this.dotTable, this.emphasis(params), which, this.slots);
    this.upload(this.pills, r.pillFrom, r.pillTo, PILL_FLOATS);
    this.upload(this.dots, r.dotFrom, r.dotTo, DOT_FLOATS);
  }

  /** Uploads records from .. to − 1 of a buffer. */
  private upload(target: Instanced, from: number, to: number, floats: number): void {
    if (to > from) target.buffer.update((to - from) * floats * 4, from * floats * 4);
  }

  private setView(k: number, px: number, py: number, w: number, h: number, rect: CullRect): void {
    for (const group of [this.pills.uniforms, this.dots.uniforms, this.links.uniforms, this.rings.uniforms, this.labelUniforms]) {
      const u = group.uniforms as { uView: Float32Array; uViewport: Float32Array };
      u.uView[0] = k;
      u.uView[1] = px;
      u.uView[2] = py;
      u.uViewport[0] = Math.max(1, w);
      u.uViewport[1] = Math.max(1, h);
    }
    const cull = (this.links.uniforms.uniforms as { uCull: Float32Array }).uCull;
    cull[0] = rect.x0;
    cull[1] = rect.y0;
    cull[2] = rect.x1;
    cull[3] = rect.y1;
  }

  private drawRings(params: RenderParams): void {
    const { transform: t, size } = params;
    const key = `${t.x},${t.y},${t.k},${size.w},${size.h},${params.focusRingRadii.join(",")}`;
    if (key === this.lastRingKey) return;
    this.lastRingKey = key;
    const count = ringDashCount(params.focusRingRadii, t.k);
    this.resize(this.rings, count, RING_FLOATS);
    if (count === 0) return;
    writeRingDashes(this.rings.data, params.focusRingRadii, t.k, t.x + (t.k * size.w) / 2, t.y + (t.k * size.h) / 2);
    this.setCount(this.rings, count);
    this.upload(this.rings, 0, count, RING_FLOATS);
  }

  private drawGlow(params: RenderParams, rect: CullRect): void {
    const g = this.glow;
    g.clear();
    const i = params.focusNodeId == null ? undefined : this.indexOf.get(params.focusNodeId);
    const node = i === undefined ? undefined : this.nodes[i];
    if (!node || !pillVisible(node.x, node.y, node.width, rect)) {
      g.visible = false;
      return;
    }
    const { transform: t, size } = params;
    const w = node.width * t.k;
    const h = PILL_HEIGHT * t.k;
    const x = t.x + t.k * (node.x + size.w / 2) - w / 2;
    const y = t.y + t.k * (node.y + size.h / 2) - h / 2;
    g.roundRect(x, y, w, h, PILL_CORNER_RADIUS * t.k).stroke({
      width: 2.5,
      color: rgbToNumber(parseColor(GRAPH_COLORS.focusGlow)),
    });
    g.visible = true;
  }

  private placeLabels(params: RenderParams, rect: CullRect): number {
    const { transform: t } = params;
    const cap = Math.min(MAX_LABELS, this.nodes.length);
    const m = chooseLabels(this.nodes, t.k, this.widest, rect, this.chosen, cap);
    if (!this.labels) {
      if (!("gl" in (this.app.renderer ?? {}))) return m;
      this.labels = new LabelLayer(this.labelStyle, this.labelUniforms, () => this.positions);
      this.root.addChild(this.labels.container);
    }
    const resolution = (this.app.renderer?.resolution ?? 1) * (t.k >= 1.5 ? 2 : 1);
    const items: LabelItem[] = [];
    for (let c = 0; c < m; c++) {
      const i = this.chosen[c];
      const dimmed = this.neighbourhood && !this.neighbourhood.has(this.nodes[i].id);
      items.push({ memo: i, text: this.labelText[i], start: this.labelStart[i], opacity: dimmed ? DIMMED_LABEL_OPACITY : 1 });
    }
    return this.labels.draw(items, resolution);
  }
}
