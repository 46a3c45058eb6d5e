import { describe, expect, it } from "vitest";
import { quadIndexList, repeatRecords, stripIndexList, stripIndices, stripVertices } from "./vertices";

/** Triangles of an index list, each as its sorted corners, sorted. */
function triangles(indices: ArrayLike<number>, count: number): string[] {
  const out: string[] = [];
  for (let i = 0; i < count; i += 3) out.push([indices[i], indices[i + 1], indices[i + 2]].sort((a, b) => a - b).join(","));
  return out.sort();
}

describe("quadIndexList", () => {
  it("covers each quad's four corners with two triangles, quads one after another", () => {
    expect(Array.from(quadIndexList(2))).toEqual([0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7]);
  });
});

describe("stripIndexList", () => {
  it.each([1, 2, 4, 16])("draws the triangles a strip of %i segments draws, for strips that follow one another", (segments) => {
    const strips = 3;
    const vertices = stripVertices(segments);
    const expected: number[] = [];
    // A triangle strip's triangle i is its vertices i, i + 1, i + 2.
    for (let l = 0; l < strips; l++) for (let i = 0; i + 2 < vertices; i++) expected.push(l * vertices + i, l * vertices + i + 1, l * vertices + i + 2);
    const list = stripIndexList(strips, segments);
    expect(list.length).toBe(strips * stripIndices(segments));
    expect(triangles(list, list.length)).toEqual(triangles(expected, expected.length));
  });
});

describe("repeatRecords", () => {
  it("writes only the given records, each as many times as asked, where their vertices start", () => {
    const records = Float32Array.from([1, 2, 3, 4, 5, 6]);
    const out = new Float32Array(3 * 2 * 2).fill(-1);
    repeatRecords(records, 2, 1, 3, 2, out);
    expect(Array.from(out)).toEqual([-1, -1, -1, -1, 3, 4, 3, 4, 5, 6, 5, 6]);
  });
});
