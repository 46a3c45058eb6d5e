// Memo labels from an atlas: each distinct text is drawn once, with the library's own text
// drawing and the label style, into pages of texels, and all labels on a page are one draw of
// quads (vertices.ts) that reads its memos' positions from the position table. Hundreds of separate text
// textures would each be bound on their own.

import {
  Buffer,
  BufferImageSource,
  BufferUsage,
  CanvasTextGenerator,
  Container,
  Geometry,
  GlProgram,
  Mesh,
  Shader,
  UniformGroup,
  type TextStyle,
} from "pixi.js";
import { ATLAS_PAD, ATLAS_PAGE_HEIGHT, ATLAS_PAGE_WIDTH, AtlasPacker, type AtlasSlot } from "./labelAtlas";
import { LABEL_FRAGMENT, LABEL_VERTEX } from "./shaders";
import { QUAD_INDICES, QUAD_VERTICES, quadIndexList, repeatRecords } from "./vertices";

/** Per label: memo index, its start from the memo's centre (scene units), atlas x, y, width, height (texels), resolution, opacity. */
export const LABEL_FLOATS = 8;

export interface LabelView {
  uView: Float32Array;
  uViewport: Float32Array;
}

interface Page {
  source: BufferImageSource;
  pixels: Uint8Array;
  /** Rows changed since the last upload: [first, end). */
  dirtyFrom: number;
  dirtyTo: number;
  mesh: Mesh<Geometry, Shader>;
  geometry: Geometry;
  buffer: Buffer;
  /** The records uploaded last. */
  data: Float32Array;
  /** Each record QUAD_VERTICES times. */
  vertices: Float32Array;
  count: number;
  /** This frame's records, written before they are compared with the uploaded ones. */
  next: Float32Array;
  nextLength: number;
}

/** One label to draw this frame. */
export interface LabelItem {
  memo: number;
  text: string;
  /** Scene units from the memo's centre to the label's left end. */
  start: number;
  opacity: number;
}

export class LabelLayer {
  readonly container = new Container({ label: "graph-labels" });
  private readonly packer = new AtlasPacker();
  private readonly pages: Page[] = [];
  private frame = 0;

  constructor(
    private readonly style: TextStyle,
    private readonly uniforms: UniformGroup,
    private readonly positions: () => BufferImageSource,
  ) {}

  /** Draws these labels this frame at the given text resolution; answers how many got a place. */
  draw(items: readonly LabelItem[], resolution: number): number {
    const frame = ++this.frame;
    for (const page of this.pages) page.nextLength = 0;
    let drawn = 0;
    for (const item of items) {
      const key = `${resolution}\u0000${item.text}`;
      const slot = this.packer.use(key, frame) ?? this.paint(key, item.text, resolution, frame);
      if (!slot) continue;
      const page = this.page(slot.page);
      if (page.next.length < page.nextLength + LABEL_FLOATS) {
        const grown = new Float32Array(2 * page.next.length + LABEL_FLOATS);
        grown.set(page.next.subarray(0, page.nextLength));
        page.next = grown;
      }
      const r = page.next;
      const o = page.nextLength;
      r[o] = item.memo;
      r[o + 1] = item.start;
      r[o + 2] = slot.x;
      r[o + 3] = slot.y;
      r[o + 4] = slot.width;
      r[o + 5] = slot.height;
      r[o + 6] = resolution;
      r[o + 7] = item.opacity;
      page.nextLength += LABEL_FLOATS;
      drawn++;
    }
    for (const page of this.pages) this.fill(page, page.next.subarray(0, page.nextLength));
    return drawn;
  }

  /** Points every page's program at a new position table. */
  setPositions(source: BufferImageSource): void {
    for (const page of this.pages) page.mesh.shader!.resources.uPositions = source;
  }

  destroy(): void {
    for (const page of this.pages) {
      page.mesh.shader?.destroy();
      page.geometry.destroy(true);
      page.source.destroy();
    }
  }

  /** Draws a text into a new place of the atlas; null when no place is free this frame. */
  private paint(key: string, text: string, resolution: number, frame: number): AtlasSlot | null {
    const { canvasAndContext, frame: box } = CanvasTextGenerator.getCanvasAndContext({ text, style: this.style, resolution });
    try {
      const width = Math.ceil(box.width);
      const height = Math.ceil(box.height);
      const slot = this.packer.place(key, width, height, frame);
      if (!slot) return null;
      const page = this.page(slot.page);
      const { canvas, context } = canvasAndContext;
      const image = context.getImageData(0, 0, width, height).data;
      // The padding repeats the picture's edge where the text's own texture would (its edge is the
      // texture's, clamped) and is empty elsewhere (the rest of its canvas), so filtering at the
      // edges gives what a separate text texture gave.
      const right = canvas.width === width ? width - 1 : -1;
      const bottom = canvas.height === height ? height - 1 : -1;
      const px = page.pixels;
      for (let y = -ATLAS_PAD; y < height + ATLAS_PAD; y++) {
        const sy = y < 0 ? 0 : y < height ? y : bottom;
        let o = ((slot.y + y) * ATLAS_PAGE_WIDTH + slot.x - ATLAS_PAD) * 4;
        for (let x = -ATLAS_PAD; x < width + ATLAS_PAD; x++, o += 4) {
          const sx = x < 0 ? 0 : x < width ? x : right;
          if (sx < 0 || sy < 0) {
            px.fill(0, o, o + 4);
            continue;
          }
          const i = (sy * width + sx) * 4;
          const alpha = image[i + 3];
          // The canvas hands its texels back unpremultiplied; the programs blend premultiplied.
          px[o] = Math.round((image[i] * alpha) / 255);
          px[o + 1] = Math.round((image[i + 1] * alpha) / 255);
          px[o + 2] = Math.round((image[i + 2] * alpha) / 255);
          px[o + 3] = alpha;
        }
      }
      page.dirtyFrom = Math.min(page.dirtyFrom, slot.y - ATLAS_PAD);
      page.dirtyTo = Math.max(page.dirtyTo, slot.y + height + ATLAS_PAD);
      return slot;
    } finally {
      CanvasTextGenerator.returnCanvasAndContext(canvasAndContext);
    }
  }

  private page(index: number): Page {
    while (this.pages.length <= index) this.pages.push(this.createPage());
    return this.pages[index];
  }

  private createPage(): Page {
    const pixels = new Uint8Array(ATLAS_PAGE_WIDTH * ATLAS_PAGE_HEIGHT * 4);
    const source = new BufferImageSource({
      resource: pixels,
      width: ATLAS_PAGE_WIDTH,
      height: ATLAS_PAGE_HEIGHT,
      format: "rgba8unorm",
      alphaMode: "premultiplied-alpha",
      scaleMode: "linear",
      autoGenerateMipmaps: false,
      label: "graph-label-atlas",
    });
    const data = new Float32Array(LABEL_FLOATS);
    const vertices = new Float32Array(LABEL_FLOATS * QUAD_VERTICES);
    const buffer = new Buffer({ data: vertices, usage: BufferUsage.VERTEX | BufferUsage.COPY_DST, label: "graph-label-vertices" });
    const stride = LABEL_FLOATS * 4;
    const geometry = new Geometry({
      attributes: {
        aMemo: { buffer, format: "float32x2", stride, offset: 0 },
        aRect: { buffer, format: "float32x4", stride, offset: 8 },
        aLook: { buffer, format: "float32x2", stride, offset: 24 },
      },
      indexBuffer: new Buffer({ data: quadIndexList(1), usage: BufferUsage.INDEX }),
    });
    const shader = new Shader({
      glProgram: GlProgram.from({ vertex: LABEL_VERTEX, fragment: LABEL_FRAGMENT, name: "graph-label" }),
      resources: { labelUniforms: this.uniforms, uPositions: this.positions(), uAtlas: source },
    });
    const mesh = new Mesh({ geometry, shader });
    mesh.visible = false;
    this.container.addChild(mesh);
    return { source, pixels, dirtyFrom: Infinity, dirtyTo: -Infinity, mesh, geometry, buffer, data, vertices, count: 0, next: new Float32Array(LABEL_FLOATS), nextLength: 0 };
  }

  /** The page's records for this frame, uploaded only when they differ from the last ones. */
  private fill(page: Page, records: Float32Array): void {
    if (page.dirtyTo > page.dirtyFrom) {
      page.source.update(page.dirtyFrom * ATLAS_PAGE_WIDTH, page.dirtyTo * ATLAS_PAGE_WIDTH);
      page.dirtyFrom = Infinity;
      page.dirtyTo = -Infinity;
    }
    const count = records.length / LABEL_FLOATS;
    let same = count === page.count;
    for (let i = 0; same && i < records.length; i++) same = page.data[i] === records[i];
    page.mesh.visible = count > 0;
    if (same) return;
    if (page.data.length < records.length) {
      page.data = new Float32Array(Math.max(records.length, 2 * page.data.length));
      const capacity = page.data.length / LABEL_FLOATS;
      page.vertices = new Float32Array(page.data.length * QUAD_VERTICES);
      page.buffer.data = page.vertices;
      page.geometry.indexBuffer.data = quadIndexList(capacity);
    }
    page.data.set(records);
    page.count = count;
    page.geometry.indexCount = count * QUAD_INDICES;
    if (count > 0) {
      repeatRecords(page.data, LABEL_FLOATS, 0, count, QUAD_VERTICES, page.vertices);
      page.buffer.update(records.length * QUAD_VERTICES * 4);
    }
  }
}
