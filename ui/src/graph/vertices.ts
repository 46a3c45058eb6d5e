// Vertex records for the graph's programs. Every quad (pill, dot, dash, label) and every link
// strip is drawn from plain vertices, each carrying its record, in one indexed draw per layer:
// Chromium's software GPU runs each instance of an instanced draw as a draw of its own (some
// 30 µs apiece), so thousands of instances took hundreds of ms a frame. Pure, so it runs under Node.

/** Vertices of a quad; the programs take the corner from the vertex's index within them. */
export const QUAD_VERTICES = 4;
export const QUAD_INDICES = 6;

/** Vertices of a link strip of `segments` segments: two (either side) per step along the curve. */
export function stripVertices(segments: number): number {
  return 2 * (segments + 1);
}

/** Indices of a strip of `segments` segments as a list of triangles. */
export function stripIndices(segments: number): number {
  return 6 * segments;
}

/** Two triangles over each of `quads` quads, corners 0..3 around. */
export function quadIndexList(quads: number): Uint32Array {
  const out = new Uint32Array(Math.max(1, quads) * QUAD_INDICES);
  for (let q = 0, o = 0, v = 0; q < quads; q++, o += QUAD_INDICES, v += QUAD_VERTICES) {
    out[o] = v;
    out[o + 1] = v + 1;
    out[o + 2] = v + 2;
    out[o + 3] = v;
    out[o + 4] = v + 2;
    out[o + 5] = v + 3;
  }
  return out;
}

/**
 * The triangles a triangle strip of `segments` segments makes, for each of `strips` strips that
 * follow one another: vertex 2s is step s on one side, 2s + 1 on the other.
 */
export function stripIndexList(strips: number, segments: number): Uint32Array {
  const per = stripIndices(segments);
  const vertices = stripVertices(segments);
  const out = new Uint32Array(Math.max(1, strips) * per);
  for (let l = 0, o = 0, b = 0; l < strips; l++, b += vertices) {
    for (let s = 0; s < segments; s++, o += 6) {
      const v = b + 2 * s;
      out[o] = v;
      out[o + 1] = v + 1;
      out[o + 2] = v + 2;
      out[o + 3] = v + 1;
      out[o + 4] = v + 3;
      out[o + 5] = v + 2;
    }
  }
  return out;
}

/** Copies records from .. to − 1 (of `floats` floats each) into `out`, each `copies` times in a row. */
export function repeatRecords(records: Float32Array, floats: number, from: number, to: number, copies: number, out: Float32Array): void {
  // Float by float: a view per record would be thousands of small objects each time records change.
  for (let r = from, o = from * floats * copies; r < to; r++) {
    const base = r * floats;
    for (let c = 0; c < copies; c++) for (let f = 0; f < floats; f++) out[o++] = records[base + f];
  }
}
