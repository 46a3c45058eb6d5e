import { describe, expect, it } from "vitest";
import { generateGraph } from "./bench/generate";
import { layoutInputOf } from "./bench/layoutInput";
import { communityLayout, separateDiscs } from "./communityLayout";
import type { LayoutInput } from "./layoutTypes";
import { linkDistance, linkStrength, prepareLayout } from "./prepare";
import { GOLDEN_ANGLE } from "./random";

function input(
  ids: string[],
  links: [number, number][],
  options: Partial<LayoutInput> & { tags?: string[][]; positions?: ([number, number] | null)[] } = {},
): LayoutInput {
  const n = ids.length;
  const state = new Float32Array(6 * n).fill(Number.NaN);
  options.positions?.forEach((p, i) => {
    if (!p) return;
    state[6 * i] = p[0];
    state[6 * i + 1] = p[1];
    state[6 * i + 2] = 0;
    state[6 * i + 3] = 0;
  });
  return {
    count: n,
    ids,
    state,
    widths: new Float32Array(n).fill(100),
    linkSource: Int32Array.from(links.map((l) => l[0])),
    linkTarget: Int32Array.from(links.map((l) => l[1])),
    tagIds: options.tags ?? ids.map(() => []),
    focusNodeId: null,
    isFocusLayout: false,
    reducedMotion: false,
    ...options,
  };
}

const dist = (x: number, y: number) => Math.hypot(x, y);

describe("link distance and strength", () => {
  it.each([
    // degree a, degree b, distance, strength
    [0, 0, 46, 1],
    [1, 1, 46, 1],
    [2, 1, 40 + 6 * Math.SQRT2, 1],
    [4, 1, 52, 0.5],
    [9, 3, 58, 1 / 4.5],
    [1, 16, 64, 1 / 8],
  ])("degrees %i and %i", (a, b, distance, strength) => {
    expect(linkDistance(a, b)).toBeCloseTo(distance, 9);
    expect(linkStrength(a, b, false)).toBeCloseTo(strength, 9);
    expect(linkStrength(a, b, true)).toBeCloseTo(strength * 0.04, 9);
  });

  it("weakens links between communities of the prepared layout", () => {
    // Two triangles joined by one link: Louvain separates them.
    const ids = ["a", "b", "c", "d", "e", "f"];
    const links: [number, number][] = [[0, 1], [1, 2], [2, 0], [3, 4], [4, 5], [5, 3], [2, 3]];
    const p = prepareLayout(input(ids, links));
    expect(p.community[0]).toBe(p.community[1]);
    expect(p.community[3]).not.toBe(p.community[0]);
    // Link c–d: degrees 3 and 3, across communities.
    expect(p.linkStrength[6]).toBeCloseTo((1 / 1.5) * 0.04, 6);
    // Link a–b: degrees 2 and 2, inside one community.
    expect(p.linkStrength[0]).toBeCloseTo(1, 6);
    expect(p.linkDistance[6]).toBeCloseTo(40 + 6 * Math.sqrt(3), 5);
  });
});

describe("free layout", () => {
  it("gives the same anchors and communities for the same memos, links and tags", () => {
    const g = generateGraph(600);
    const a = prepareLayout(layoutInputOf(g));
    const b = prepareLayout(layoutInputOf(g));
    expect(Array.from(a.anchorX)).toEqual(Array.from(b.anchorX));
    expect(Array.from(a.anchorY)).toEqual(Array.from(b.anchorY));
    expect(Array.from(a.community)).toEqual(Array.from(b.community));
    expect(Array.from(a.state)).toEqual(Array.from(b.state));
  });

  it("lays memos without links out by main tag, the largest group in the middle", () => {
    const ids = ["m1", "m2", "m3", "m4", "m5", "m6", "m7"];
    const tags = [["t-big"], ["t-big", "t-small"], ["t-big"], ["t-small"], ["t-small", "t-other"], [], ["t-big"]];
    const layout = communityLayout(ids, new Int32Array(0), new Int32Array(0), tags);
    const byKey = layout.groups.map((g) => g.nodes.map((i) => ids[i]));
    // m2 and m1, m3, m7 carry t-big (4 carriers); m4 and m5 t-small (3 carriers, m2 went to t-big);
    // m6 has none.
    expect(byKey).toEqual([["m1", "m2", "m3", "m7"], ["m4", "m5"], ["m6"]]);
    const g0 = layout.groups[0];
    // Elliptic spiral around the group's place, by sorted id.
    for (let a = 0; a < 4; a++) {
      const r = 70 * Math.sqrt(a);
      expect(g0.localX[a]).toBeCloseTo(1.9 * r * Math.cos(a * GOLDEN_ANGLE), 9);
      expect(g0.localY[a]).toBeCloseTo(0.75 * r * Math.sin(a * GOLDEN_ANGLE), 9);
    }
    // The largest group sits nearest the centroid.
    const centreOf = (gi: number) => {
      const i = layout.groups[gi].nodes[0];
      return dist(layout.anchorX[i] - layout.groups[gi].localX[0], layout.anchorY[i] - layout.groups[gi].localY[0]);
    };
    expect(centreOf(0)).toBeLessThan(centreOf(1));
    expect(centreOf(0)).toBeLessThan(centreOf(2));
    expect(Array.from(layout.subCommunity)).toEqual([0, 0, 0, 1, 1, 2, 0]);
  });

  it("breaks main-tag ties toward the smaller tag id", () => {
    const layout = communityLayout(["a", "b"], new Int32Array(0), new Int32Array(0), [["t2", "t1"], ["t1", "t2"]]);
    expect(layout.groups).toHaveLength(1);
  });

  it("places every node of one community of a component at the same anchor", () => {
    const ids = ["a", "b", "c", "lonely"];
    const layout = communityLayout(ids, Int32Array.from([0, 1]), Int32Array.from([1, 2]), ids.map(() => []));
    expect(layout.anchorX[0]).toBe(layout.anchorX[1]);
    expect(layout.anchorX[1]).toBe(layout.anchorX[2]);
    expect(layout.groups[0].radius).toBeCloseTo(48 * Math.sqrt(3), 9);
    expect(layout.subCommunity[3]).not.toBe(layout.subCommunity[0]);
  });

  it("ignores self-links, repeated pairs and indexes out of range", () => {
    const ids = ["a", "b", "c"];
    const a = communityLayout(ids, Int32Array.from([0, 0, 1, 2, 5]), Int32Array.from([1, 0, 0, 2, 1]), ids.map(() => []));
    const b = communityLayout(ids, Int32Array.from([0]), Int32Array.from([1]), ids.map(() => []));
    expect(Array.from(a.anchorX)).toEqual(Array.from(b.anchorX));
  });

  it("seeds unknown positions on a spiral around the anchor and keeps known ones", () => {
    const ids = ["a", "b", "c"];
    const p = prepareLayout(input(ids, [], { positions: [null, [500, 600], null], tags: [["t"], ["t"], ["t"]] }));
    expect(p.state[6]).toBe(500);
    expect(p.state[7]).toBe(600);
    // a is the first unknown (k = 0), c the second (k = 1).
    expect(p.state[0]).toBeCloseTo(p.anchorX[0] + 18 * Math.sqrt(0.5), 3);
    expect(p.state[1]).toBeCloseTo(p.anchorY[0], 3);
    expect(p.state[12]).toBeCloseTo(p.anchorX[2] + 18 * Math.sqrt(1.5) * Math.cos(GOLDEN_ANGLE), 3);
    expect(p.state[13]).toBeCloseTo(p.anchorY[2] + 18 * Math.sqrt(1.5) * Math.sin(GOLDEN_ANGLE), 3);
    expect(Number.isNaN(p.state[4])).toBe(true);
  });

  it("pushes overlapping community discs apart, coincident ones along a fixed direction", () => {
    const x = Float64Array.from([0, 0]);
    const y = Float64Array.from([0, 0]);
    separateDiscs(x, y, Float64Array.from([10, 10]));
    expect(dist(x[1] - x[0], y[1] - y[0])).toBeCloseTo(80, 9);
    expect(Math.atan2(y[1] - y[0], x[1] - x[0])).toBeCloseTo(Math.atan2(Math.sin(GOLDEN_ANGLE), Math.cos(GOLDEN_ANGLE)), 9);
  });
});

describe("focus layout", () => {
  // f – a – b, f – c, d and e unlinked.
  const ids = ["f", "a", "b", "c", "d", "e"];
  const links: [number, number][] = [[0, 1], [1, 2], [3, 0]];
  const focus = (extra: Partial<LayoutInput> = {}) =>
    prepareLayout(input(ids, links, { focusNodeId: "f", isFocusLayout: true, ...extra }));

  it("puts unlinked memos on the outermost ring, each ring at least 170 beyond the last", () => {
    const p = focus();
    const r = ids.map((_, i) => dist(p.anchorX[i], p.anchorY[i]));
    expect(r[0]).toBe(0);
    expect(r[1]).toBeCloseTo(r[3], 9);
    expect(r[2]).toBeGreaterThanOrEqual(r[1] + 170 - 1e-9);
    expect(r[4]).toBeCloseTo(r[5], 9);
    expect(r[4]).toBeGreaterThanOrEqual(r[2] + 170 - 1e-9);
    expect(p.ringRadii).toEqual([Math.round(r[1]), Math.round(r[2]), Math.round(r[4])]);
    expect(Array.from(p.community)).toEqual([-1, -1, -1, -1, -1, -1]);
  });

  it("orders a ring by the angle of each memo's parent", () => {
    // Two children of a and one of c; a sits before c on the first ring.
    const more = prepareLayout(
      input(["f", "a", "c", "a1", "c1", "a2"], [[0, 1], [0, 2], [2, 4], [1, 3], [1, 5]], {
        focusNodeId: "f",
        isFocusLayout: true,
      }),
    );
    const angle = (i: number) => {
      const a = Math.atan2(more.anchorY[i], more.anchorX[i]) + Math.PI / 2;
      return a < 0 ? a + 2 * Math.PI : a;
    };
    expect(angle(1)).toBeLessThan(angle(2));
    expect(angle(3)).toBeLessThan(angle(5));
    expect(angle(5)).toBeLessThan(angle(4));
  });

  it("grows a ring until neighbouring pills clear each other", () => {
    const many = Array.from({ length: 12 }, (_, i) => `n${i}`);
    const p = prepareLayout(
      input(["f", ...many], many.map((_, i) => [0, i + 1] as [number, number]), {
        focusNodeId: "f",
        isFocusLayout: true,
        widths: new Float32Array(13).fill(220),
      }),
    );
    const pts = many.map((_, i) => [p.anchorX[i + 1], p.anchorY[i + 1]]);
    const order = pts.map((q, i) => ({ i, a: Math.atan2(q[1], q[0]) })).sort((a, b) => a.a - b.a);
    for (let k = 0; k < order.length; k++) {
      const a = pts[order[k].i];
      const b = pts[order[(k + 1) % order.length].i];
      const clear = Math.abs(a[0] - b[0]) >= 220 + 24 || Math.abs(a[1] - b[1]) >= 52;
      expect(clear).toBe(true);
    }
    expect(dist(pts[0][0], pts[0][1])).toBeGreaterThan(170);
  });

  it("fixes memos at their ring places and keeps the user's pins", () => {
    const state = new Float32Array(36).fill(Number.NaN);
    state.set([5, 6, 0, 0, 5, 6], 6 * 4);
    const p = focus({ state });
    for (const i of [0, 1, 2, 3, 5]) {
      expect(p.state[6 * i + 4]).toBeCloseTo(p.anchorX[i], 3);
      expect(p.state[6 * i + 5]).toBeCloseTo(p.anchorY[i], 3);
      expect(p.state[6 * i]).toBe(p.state[6 * i + 4]);
    }
    expect(Array.from(p.state.subarray(24, 30))).toEqual([5, 6, 0, 0, 5, 6]);
  });

  it("uses the free layout when the focus memo is not among the nodes", () => {
    const p = prepareLayout(input(ids, links, { focusNodeId: "zz", isFocusLayout: true }));
    expect(p.ringRadii).toEqual([]);
    expect(Array.from(p.community).every((c) => c >= 0)).toBe(true);
  });
});
