// Draws the memo graph on the GPU: pills and tag dots as two programs ("graph-pill",
// "graph-dot"), links as curved strips, dashed focus rings, the focus glow and labels from an atlas,
// each layer one indexed draw of vertices that carry their quad's or strip's record (vertices.ts).
// Memo positions sit in one float texture the programs read by memo index: while the layout
// moves the memos only that table goes up. Records are rewritten in place and uploaded only when
// data, emphasis or the set of memos near the view change; panning and zooming only change
// uniforms (and the links' vertices when the zoom changes their number of segments).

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
  QUAD_INDICES,
  QUAD_VERTICES,
  quadIndexList,
  repeatRecords,
  stripIndexList,
  stripIndices,
  stripVertices,
} from "./vertices";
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
export function linkSegments(k: number): number {
  return k < 0.25 ? 2 : k < 1 ? 4 : k < 2.5 ? 8 : LINK_SEGMENTS;
}

function vertexBuffer(floats: number, label: string): Buffer {
  return new Buffer({ data: new Float32Array(floats), usage: BufferUsage.VERTEX | BufferUsage.COPY_DST, label });
}

function indexBuffer(): Buffer {
  return new Buffer({ data: quadIndexList(1), usage: BufferUsage.INDEX });
}

/** One layer: its records, and the vertices (each record `copies` times) the GPU draws. */
interface Layer {
  mesh: Mesh<Geometry, Shader>;
  shader: Shader;
  geometry: Geometry;
  buffer: Buffer;
  /** Records as frame.ts writes them, `floats` each. */
  data: Float32Array;
  floats: number;
  vertices: Float32Array;
  copies: number;
  /** Indices per record. */
  indices: number;
  uniforms: UniformGroup;
}

function layer(parts: Omit<Layer, "mesh" | "vertices" | "data" | "copies" | "indices">, copies = QUAD_VERTICES, indices = QUAD_INDICES): Layer {
  const mesh = new Mesh({ geometry: parts.geometry, shader: parts.shader });
  return { ...parts, mesh, data: new Float32Array(parts.floats), vertices: parts.buffer.data as Float32Array, copies, indices };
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
  /** Screen width and zoom the glow's outline was drawn for: it is drawn again only when they change. */
  private glowWidth = -1;
  private glowZoom = -1;
  private readonly fill = parseColor(GRAPH_COLORS.pillFill);
  private readonly pills: Layer;
  private readonly dots: Layer;
  private readonly links: Layer;
  private readonly rings: Layer;
  /** Segments of the link strips in the links' vertices. */
  private linkDetail = LINK_SEGMENTS;
  private linksWritten = 0;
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
  /** The labels drawn last: the same choice at the same resolution and emphasis draws them again as they are. */
  private readonly lastChosen = new Int32Array(MAX_LABELS);
  private lastChosenCount = -1;
  private lastLabelResolution = 0;
  private lastLabelNeighbourhood: Set<string> | null = null;
  private lastLabelsDrawn = 0;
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

  private createPills(): Layer {
    const buffer = vertexBuffer(PILL_FLOATS * QUAD_VERTICES, "graph-pill-vertices");
    const stride = PILL_FLOATS * 4;
    const geometry = new Geometry({
      attributes: {
        aGeom: { buffer, format: "float32x3", stride, offset: 0 },
        aStyle: { buffer, format: "float32x4", stride, offset: 12 },
        aStop0: { buffer, format: "float32x3", stride, offset: 28 },
        aStop1: { buffer, format: "float32x3", stride, offset: 40 },
        aStop2: { buffer, format: "float32x3", stride, offset: 52 },
        aStop3: { buffer, format: "float32x3", stride, offset: 64 },
      },
      indexBuffer: indexBuffer(),
    });
    const uniforms = viewUniforms({
      uRadius: { value: PILL_CORNER_RADIUS, type: "f32" },
      uFill: { value: new Float32Array(this.fill), type: "vec3<f32>" },
    });
    const shader = new Shader({
      glProgram: GlProgram.from({ vertex: PILL_VERTEX, fragment: PILL_FRAGMENT, name: "graph-pill" }),
      resources: { pillUniforms: uniforms, uPositions: this.positions },
    });
    return layer({ shader, geometry, buffer, floats: PILL_FLOATS, uniforms });
  }

  private createDots(): Layer {
    const buffer = vertexBuffer(DOT_FLOATS * QUAD_VERTICES, "graph-dot-vertices");
    const stride = DOT_FLOATS * 4;
    const geometry = new Geometry({
      attributes: {
        aAt: { buffer, format: "float32x2", stride, offset: 0 },
        aColour: { buffer, format: "float32x4", stride, offset: 8 },
      },
      indexBuffer: indexBuffer(),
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
    return layer({ shader, geometry, buffer, floats: DOT_FLOATS, uniforms });
  }

  private createLinks(): Layer {
    const segments = this.linkDetail;
    const buffer = vertexBuffer(LINK_FLOATS * stripVertices(segments), "graph-link-vertices");
    const stride = LINK_FLOATS * 4;
    const geometry = new Geometry({
      attributes: {
        aEnds: { buffer, format: "float32x2", stride, offset: 0 },
        aStroke: { buffer, format: "float32x4", stride, offset: 8 },
      },
      indexBuffer: new Buffer({ data: stripIndexList(1, segments), usage: BufferUsage.INDEX }),
    });
    const uniforms = viewUniforms({
      uCull: { value: new Float32Array(4), type: "vec4<f32>" },
      uOffset: { value: LINK_CURVE_OFFSET, type: "f32" },
      uSegments: { value: segments, type: "f32" },
    });
    const shader = new Shader({
      glProgram: GlProgram.from({ vertex: LINK_VERTEX, fragment: LINK_FRAGMENT, name: "graph-link" }),
      resources: { linkUniforms: uniforms, uPositions: this.positions },
    });
    return layer({ shader, geometry, buffer, floats: LINK_FLOATS, uniforms }, stripVertices(segments), stripIndices(segments));
  }

  private createRings(): Layer {
    const buffer = vertexBuffer(RING_FLOATS * QUAD_VERTICES, "graph-ring-vertices");
    const geometry = new Geometry({
      attributes: {
        aDash: { buffer, format: "float32x4", stride: RING_FLOATS * 4, offset: 0 },
      },
      indexBuffer: indexBuffer(),
    });
    const uniforms = viewUniforms({
      uHalfWidth: { value: RING_STROKE / 2, type: "f32" },
      uColour: { value: new Float32Array([...parseColor(GRAPH_COLORS.focusRing), RING_OPACITY]), type: "vec4<f32>" },
    });
    const shader = new Shader({
      glProgram: GlProgram.from({ vertex: RING_VERTEX, fragment: RING_FRAGMENT, name: "graph-ring" }),
      resources: { ringUniforms: uniforms },
    });
    const rings = layer({ shader, geometry, buffer, floats: RING_FLOATS, uniforms });
    rings.mesh.visible = false;
    return rings;
  }

  /** Room for `records` records; draws none until a rewrite says how many it wrote. */
  private resize(target: Layer, records: number): void {
    const capacity = Math.max(1, records);
    if (target.data.length !== capacity * target.floats) {
      target.data = new Float32Array(capacity * target.floats);
      this.layout(target, target.copies, target.indices);
    }
    this.setCount(target, 0);
  }

  /** Vertices and indices for the records' capacity, `copies` vertices and `indices` indices each. */
  private layout(target: Layer, copies: number, indices: number): void {
    const capacity = target.data.length / target.floats;
    target.copies = copies;
    target.indices = indices;
    target.vertices = new Float32Array(capacity * target.floats * copies);
    target.buffer.data = target.vertices;
    target.geometry.indexBuffer.data =
      target === this.links ? stripIndexList(capacity, this.linkDetail) : quadIndexList(capacity);
  }

  private setCount(target: Layer, records: number): void {
    target.geometry.indexCount = records * target.indices;
    target.mesh.visible = records > 0;
  }

  /** Link strips of the given number of segments: their vertices are laid out anew. */
  private setLinkDetail(segments: number): void {
    if (segments === this.linkDetail) return;
    this.linkDetail = segments;
    (this.links.uniforms.uniforms as { uSegments: number }).uSegments = segments;
    this.layout(this.links, stripVertices(segments), stripIndices(segments));
    this.setCount(this.links, this.linksWritten);
    this.upload(this.links, 0, this.linksWritten);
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
    this.resize(this.pills, nodes.length);
    this.resize(this.dots, dots);
    this.resize(this.links, count);
    this.linksWritten = 0;
    this.neighbourhoodFor = undefined;
    this.lastChosenCount = -1;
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
    this.setLinkDetail(linkSegments(t.k));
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
    this.links.geometry.destroy(true);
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
    this.linksWritten = links;
    this.setCount(this.pills, written.pills);
    this.setCount(this.dots, written.dots);
    this.setCount(this.links, links);
    this.upload(this.pills, 0, written.pills);
    this.upload(this.dots, 0, written.dots);
    this.upload(this.links, 0, links);
  }

  /** Only the memo that was hovered and the one that is change: their records alone go up. */
  private rewriteHover(params: RenderParams): void {
    const which: number[] = [];
    for (const id of [this.lastHovered, params.hoveredId]) {
      const i = id == null ? undefined : this.indexOf.get(id);
      if (i !== undefined) which.push(i);
    }
    const r = rewriteNodes(this.pills.data, this.dots.data, this.nodes, this.stops, this.dotTable, this.emphasis(params), which, this.slots);
    this.upload(this.pills, r.pillFrom, r.pillTo);
    this.upload(this.dots, r.dotFrom, r.dotTo);
  }

  /** Copies records from .. to − 1 of a layer into its vertices and uploads those. */
  private upload(target: Layer, from: number, to: number): void {
    if (to <= from) return;
    repeatRecords(target.data, target.floats, from, to, target.copies, target.vertices);
    const bytes = target.floats * target.copies * 4;
    target.buffer.update((to - from) * bytes, from * bytes);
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
    this.resize(this.rings, count);
    if (count === 0) return;
    writeRingDashes(this.rings.data, params.focusRingRadii, t.k, t.x + (t.k * size.w) / 2, t.y + (t.k * size.h) / 2);
    this.setCount(this.rings, count);
    this.upload(this.rings, 0, count);
  }

  private drawGlow(params: RenderParams, rect: CullRect): void {
    const g = this.glow;
    const i = params.focusNodeId == null ? undefined : this.indexOf.get(params.focusNodeId);
    const node = i === undefined ? undefined : this.nodes[i];
    if (!node || !pillVisible(node.x, node.y, node.width, rect)) {
      g.visible = false;
      return;
    }
    const { transform: t, size } = params;
    const w = node.width * t.k;
    const h = PILL_HEIGHT * t.k;
    // The outline is drawn about the glow's own origin, which follows the memo.
    if (w !== this.glowWidth || t.k !== this.glowZoom) {
      g.clear();
      g.roundRect(-w / 2, -h / 2, w, h, PILL_CORNER_RADIUS * t.k).stroke({
        width: 2.5,
        color: rgbToNumber(parseColor(GRAPH_COLORS.focusGlow)),
      });
      this.glowWidth = w;
      this.glowZoom = t.k;
    }
    g.position.set(t.x + t.k * (node.x + size.w / 2), t.y + t.k * (node.y + size.h / 2));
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
    if (this.sameLabels(m, resolution)) return this.lastLabelsDrawn;
    const items: LabelItem[] = [];
    for (let c = 0; c < m; c++) {
      const i = this.chosen[c];
      const dimmed = this.neighbourhood && !this.neighbourhood.has(this.nodes[i].id);
      items.push({ memo: i, text: this.labelText[i], start: this.labelStart[i], opacity: dimmed ? DIMMED_LABEL_OPACITY : 1 });
    }
    this.lastLabelsDrawn = this.labels.draw(items, resolution);
    this.lastChosen.set(this.chosen.subarray(0, m));
    // Labels that found no place in the atlas are tried again next frame.
    this.lastChosenCount = this.lastLabelsDrawn === m ? m : -1;
    this.lastLabelResolution = resolution;
    this.lastLabelNeighbourhood = this.neighbourhood;
    return this.lastLabelsDrawn;
  }

  private sameLabels(m: number, resolution: number): boolean {
    if (m !== this.lastChosenCount || resolution !== this.lastLabelResolution || this.neighbourhood !== this.lastLabelNeighbourhood) return false;
    for (let c = 0; c < m; c++) if (this.chosen[c] !== this.lastChosen[c]) return false;
    return true;
  }
}
