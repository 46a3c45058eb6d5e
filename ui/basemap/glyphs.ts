// Glyph ranges for the map's labels: every glyph of a TrueType font rendered as a signed
// distance field, 24 pixels to the em, with a 3-pixel border, in the protocol-buffer message
// the map renderer reads ("fonts/{fontstack}/{start}-{end}.pbf", 256 code points a range).
// Rendered in script here: the native glyph tools do not build on this machine.

import { readFileSync } from "node:fs";
import opentype from "opentype.js";
import { ProtoWriter } from "./proto.ts";

const SIZE = 24;
const BORDER = 3;
const RADIUS = 8;
const CUTOFF = 0.25;

export interface FontSpec {
  /** The fontstack name the style asks for. */
  name: string;
  file: string;
  /** Grows the outline by this many pixels: a heavier face made from a lighter one. */
  embolden?: number;
}

interface Glyph {
  id: number;
  bitmap: Uint8Array | null;
  width: number;
  height: number;
  left: number;
  top: number;
  advance: number;
}

type Segment = [number, number, number, number];

/** The outline as line segments, y up, in pixels. */
function flatten(commands: opentype.PathCommand[]): Segment[] {
  const out: Segment[] = [];
  let x = 0;
  let y = 0;
  let sx = 0;
  let sy = 0;
  const line = (nx: number, ny: number) => {
    if (nx !== x || ny !== y) out.push([x, -y, nx, -ny]);
    x = nx;
    y = ny;
  };
  for (const c of commands) {
    if (c.type === "M") {
      x = sx = c.x;
      y = sy = c.y;
    } else if (c.type === "L") line(c.x, c.y);
    else if (c.type === "Q") {
      const [x0, y0] = [x, y];
      for (let i = 1; i <= 8; i++) {
        const t = i / 8;
        const u = 1 - t;
        line(u * u * x0 + 2 * u * t * c.x1 + t * t * c.x, u * u * y0 + 2 * u * t * c.y1 + t * t * c.y);
      }
    } else if (c.type === "C") {
      const [x0, y0] = [x, y];
      for (let i = 1; i <= 10; i++) {
        const t = i / 10;
        const u = 1 - t;
        line(
          u * u * u * x0 + 3 * u * u * t * c.x1 + 3 * u * t * t * c.x2 + t * t * t * c.x,
          u * u * u * y0 + 3 * u * u * t * c.y1 + 3 * u * t * t * c.y2 + t * t * t * c.y,
        );
      }
    } else if (c.type === "Z") line(sx, sy);
  }
  return out;
}

/** Signed distance (negative inside, by the non-zero rule) from a point to the outline. */
function signedDistance(segments: Segment[], px: number, py: number): number {
  let best = Infinity;
  let winding = 0;
  for (const [x0, y0, x1, y1] of segments) {
    const dx = x1 - x0;
    const dy = y1 - y0;
    const len = dx * dx + dy * dy;
    let t = len > 0 ? ((px - x0) * dx + (py - y0) * dy) / len : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const ex = x0 + t * dx - px;
    const ey = y0 + t * dy - py;
    const d = ex * ex + ey * ey;
    if (d < best) best = d;
    if (y0 <= py) {
      if (y1 > py && dx * (py - y0) - (px - x0) * dy > 0) winding++;
    } else if (y1 <= py && dx * (py - y0) - (px - x0) * dy < 0) winding--;
  }
  const d = Math.sqrt(best);
  return winding !== 0 ? -d : d;
}

function renderGlyph(font: opentype.Font, glyph: opentype.Glyph, id: number, ascender: number, embolden: number): Glyph {
  const scale = SIZE / font.unitsPerEm;
  const advance = Math.round((glyph.advanceWidth ?? 0) * scale);
  const segments = flatten(glyph.getPath(0, 0, SIZE).commands);
  if (segments.length === 0) return { id, bitmap: null, width: 0, height: 0, left: 0, top: -ascender, advance };
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const [x0, y0, x1, y1] of segments) {
    minX = Math.min(minX, x0, x1);
    maxX = Math.max(maxX, x0, x1);
    minY = Math.min(minY, y0, y1);
    maxY = Math.max(maxY, y0, y1);
  }
  const left = Math.floor(minX);
  const top = Math.ceil(maxY);
  const width = Math.max(1, Math.ceil(maxX) - left);
  const height = Math.max(1, top - Math.floor(minY));
  const w = width + 2 * BORDER;
  const h = height + 2 * BORDER;
  const bitmap = new Uint8Array(w * h);
  for (let j = 0; j < h; j++) {
    const py = top + BORDER - j - 0.5;
    for (let i = 0; i < w; i++) {
      const px = left - BORDER + i + 0.5;
      const d = signedDistance(segments, px, py) - embolden;
      const v = Math.round(255 - 255 * (d / RADIUS + CUTOFF));
      bitmap[j * w + i] = v < 0 ? 0 : v > 255 ? 255 : v;
    }
  }
  return { id, bitmap, width, height, left, top: top - ascender, advance };
}

function encodeRange(fontstack: string, start: number, glyphs: Glyph[]): Uint8Array {
  const stack = new ProtoWriter();
  stack.string(1, fontstack);
  stack.string(2, `${start}-${start + 255}`);
  for (const g of glyphs) {
    const m = new ProtoWriter();
    m.uint(1, g.id);
    if (g.bitmap) m.bytes(2, g.bitmap);
    m.uint(3, g.width);
    m.uint(4, g.height);
    m.sint(5, g.left);
    m.sint(6, g.top);
    m.uint(7, g.advance);
    stack.bytes(3, m.finish());
  }
  const root = new ProtoWriter();
  root.bytes(1, stack.finish());
  return root.finish();
}

/**
 * Every range of the font's fontstack, keyed "<start>-<end>.pbf", all 256 of the basic
 * plane: a range without glyphs in the font is an empty range, so no request of the map fails.
 */
export function glyphRanges(spec: FontSpec, only: (code: number) => boolean = () => true): Map<string, Uint8Array> {
  const buffer = readFileSync(spec.file);
  const font = opentype.parse(buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + buffer.byteLength));
  const ascender = Math.ceil((font.ascender * SIZE) / font.unitsPerEm);
  const byRange = new Map<number, Glyph[]>();
  const map = font.tables.cmap.glyphIndexMap as Record<string, number>;
  const codes = Object.keys(map)
    .map(Number)
    .filter((c) => c < 0x10000 && only(c))
    .sort((a, b) => a - b);
  for (const code of codes) {
    const glyph = font.glyphs.get(map[code]!);
    const start = code - (code % 256);
    const list = byRange.get(start) ?? [];
    list.push(renderGlyph(font, glyph, code, ascender, spec.embolden ?? 0));
    byRange.set(start, list);
  }
  const out = new Map<string, Uint8Array>();
  for (let start = 0; start < 0x10000; start += 256) {
    out.set(`${start}-${start + 255}.pbf`, encodeRange(spec.name, start, byRange.get(start) ?? []));
  }
  return out;
}
