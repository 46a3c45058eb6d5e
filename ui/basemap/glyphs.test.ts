import { PbfReader } from "pbf";
import { describe, expect, it } from "vitest";
import { FONTS } from "./index.ts";
import { glyphRanges } from "./glyphs.ts";

interface Glyph {
  id: number;
  bitmap?: Uint8Array;
  width: number;
  height: number;
  left: number;
  top: number;
  advance: number;
}

/** Reads a range as the map renderer does: glyphs > fontstack > glyph. */
function readRange(data: Uint8Array) {
  const stacks: { name: string; range: string; glyphs: Glyph[] }[] = [];
  new PbfReader(data).readFields((tag, _, pbf) => {
    if (tag !== 1) return;
    const stack = { name: "", range: "", glyphs: [] as Glyph[] };
    pbf.readMessage((t, s, p) => {
      if (t === 1) s.name = p.readString();
      else if (t === 2) s.range = p.readString();
      else if (t === 3) {
        const g = { id: 0, width: 0, height: 0, left: 0, top: 0, advance: 0 } as Glyph;
        p.readMessage((f, gl, q) => {
          if (f === 1) gl.id = q.readVarint();
          else if (f === 2) gl.bitmap = q.readBytes();
          else if (f === 3) gl.width = q.readVarint();
          else if (f === 4) gl.height = q.readVarint();
          else if (f === 5) gl.left = q.readSVarint();
          else if (f === 6) gl.top = q.readSVarint();
          else if (f === 7) gl.advance = q.readVarint();
        }, g);
        s.glyphs.push(g);
      }
    }, stack);
    stacks.push(stack);
  }, null);
  return stacks;
}

describe("glyph ranges", () => {
  const ascii = (c: number) => c < 128;
  const regular = glyphRanges(FONTS[0]!, ascii);

  it("answers every range of the basic plane, empty where the font has nothing", () => {
    expect(regular.size).toBe(256);
    const empty = readRange(regular.get("57344-57599.pbf")!);
    expect(empty).toEqual([{ name: "Noto Sans Regular", range: "57344-57599", glyphs: [] }]);
  });

  it("renders a letter as a distance field the renderer places on the baseline", () => {
    const [stack] = readRange(regular.get("0-255.pbf")!);
    const byId = new Map(stack!.glyphs.map((g) => [g.id, g]));
    const space = byId.get(32)!;
    expect([space.width, space.height, space.bitmap]).toEqual([0, 0, undefined]);
    expect(space.advance).toBeGreaterThan(3);
    const H = byId.get(72)!;
    expect(H.bitmap!.length).toBe((H.width + 6) * (H.height + 6));
    // A cap height of about 17 px at 24 px to the em; its top below the line's top.
    expect(H.height).toBeGreaterThanOrEqual(16);
    expect(H.height).toBeLessThanOrEqual(19);
    expect(H.top).toBeLessThan(0);
    const at = (x: number, y: number) => H.bitmap![(y + 3) * (H.width + 6) + x + 3]!;
    // Inside the left stem: above the edge value (192); the gap between the stems and the
    // bitmap's corner: below it.
    expect(at(1, Math.floor(H.height / 4))).toBeGreaterThan(192);
    expect(at(Math.floor(H.width / 2), 2)).toBeLessThan(150);
    expect(H.bitmap![0]).toBeLessThan(100);
  });

  it("grows the medium weight from the regular outline", () => {
    const medium = readRange(glyphRanges(FONTS[1]!, ascii).get("0-255.pbf")!)[0]!;
    const [stack] = readRange(regular.get("0-255.pbf")!);
    const sum = (g: Glyph) => g.bitmap!.reduce((a, b) => a + b, 0);
    const o = (s: typeof stack) => s!.glyphs.find((g) => g.id === 111)!;
    expect(medium.name).toBe("Noto Sans Medium");
    expect(sum(o(medium))).toBeGreaterThan(sum(o(stack)));
  });
});
