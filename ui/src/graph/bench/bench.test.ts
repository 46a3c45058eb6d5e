import { describe, expect, it } from "vitest";
import { pillWidth } from "../pill";
import { fitTransform, parseCount, statsText, zoomAt } from "./benchModel";
import { TAG_COLORS, communityCount, generateGraph, hslToHex } from "./generate";
import { slowestTicks, tailCause, type TracedTick } from "./tickTrace";

describe("benchmark count", () => {
  it.each([
    ["", 1000],
    ["?n=abc", 1000],
    ["?n=", 1000],
    ["?n=1", 1],
    ["?n=0", 1],
    ["?n=-5", 1],
    ["?n=5000", 5000],
    ["?n=50000", 20000],
    ["?n=20000", 20000],
  ])("%j gives %i memos", (search, n) => {
    expect(parseCount(search)).toBe(n);
  });
});

describe("generated graph", () => {
  it("is the same for the same count", () => {
    expect(generateGraph(300)).toEqual(generateGraph(300));
  });

  it("follows the recipe", () => {
    const g = generateGraph(1000);
    expect(g.nodes).toHaveLength(1000);
    expect(g.communityColors).toHaveLength(communityCount(1000));
    expect(g.nodes[0].id).toBe("n0");
    expect(g.links[0].id).toBe("e0");
    expect(g.links).toHaveLength(1300);
    const pairs = new Set<string>();
    for (const l of g.links) {
      expect(l.source).not.toBe(l.target);
      const key = [l.source, l.target].sort().join("|");
      expect(pairs.has(key)).toBe(false);
      pairs.add(key);
    }
    for (const n of g.nodes) {
      expect(n.tags.length).toBeGreaterThanOrEqual(1);
      expect(n.tags.length).toBeLessThanOrEqual(4);
      expect(n.name.split(" ").length).toBeLessThanOrEqual(3);
      expect(n.width).toBe(pillWidth(n.name, n.tags.length));
      expect(n.colorHex).toBe(TAG_COLORS[0]);
      expect(n.communityColor).toBe(g.communityColors[n.community]);
    }
    // Mostly links within a community.
    const community = new Map(g.nodes.map((n) => [n.id, n.community]));
    const inside = g.links.filter((l) => community.get(l.source) === community.get(l.target)).length;
    expect(inside / g.links.length).toBeGreaterThan(0.75);
  });

  it("has no links with a single memo", () => {
    const g = generateGraph(1);
    expect(g.nodes).toHaveLength(1);
    expect(g.links).toEqual([]);
  });

  it.each([
    [1, 6],
    [400, 13],
    [20000, 40],
  ])("uses %i memos in %i communities", (n, c) => {
    expect(communityCount(n)).toBe(c);
  });

  it("writes HSL colours as hex", () => {
    // Chroma 0.44 over a base of 0.38: red 0.82, green and blue 0.38.
    expect(hslToHex(0, 0.55, 0.6)).toBe("#d16161");
    expect(hslToHex(120, 1, 0.5)).toBe("#00ff00");
  });
});

describe("benchmark view", () => {
  it("fits the centres with a margin, at most at zoom 1.5", () => {
    const t = fitTransform([{ x: -100, y: -50 }, { x: 300, y: 150 }], 1000, 800);
    expect(t.k).toBeCloseTo(Math.min(1000 / 460, 800 / 230, 1.5), 9);
    // The box centre (100, 50) lands in the middle of the window.
    expect(t.x + t.k * (100 + 500)).toBeCloseTo(500, 9);
    expect(t.y + t.k * (50 + 400)).toBeCloseTo(400, 9);
    const wide = fitTransform([{ x: -5000, y: 0 }, { x: 5000, y: 0 }], 1000, 800);
    expect(wide.k).toBeCloseTo(1000 / 11500, 9);
  });

  it("zooms around the pointer within 0.05..8", () => {
    const t = { x: 10, y: 20, k: 1 };
    const z = zoomAt(t, -200, 300, 200);
    expect(z.k).toBeCloseTo(Math.exp(0.3), 9);
    const before = [(300 - t.x) / t.k, (200 - t.y) / t.k];
    const after = [(300 - z.x) / z.k, (200 - z.y) / z.k];
    expect(after[0]).toBeCloseTo(before[0], 9);
    expect(after[1]).toBeCloseTo(before[1], 9);
    expect(zoomAt(t, 1e6, 0, 0).k).toBe(0.05);
    expect(zoomAt(t, -1e6, 0, 0).k).toBe(8);
  });

  it("writes the statistics lines", () => {
    const text = statsText({
      frameTimes: [16, 17, 17],
      nodes: 1000,
      edges: 1300,
      stats: { visibleNodes: 900, visibleEdges: 1200, visibleLabels: 700 },
      zoom: 0.5349,
      renderer: "WebGL",
    });
    expect(text.split("\n")).toEqual([
      "FPS   60 (16.7 ms)",
      "nodes 1000",
      "edges 1300",
      "visible nodes 900",
      "visible edges 1200",
      "visible labels 700",
      "zoom 0.53x",
      "renderer WebGL",
    ]);
  });
});

describe("tick trace", () => {
  const tick = (over: Partial<TracedTick>): TracedTick => ({
    run: 1,
    way: "helped",
    probe: false,
    ms: 13,
    collideMs: 8,
    ownDoneMs: 9,
    answeredMs: 12.5,
    helpers: [
      { startMs: 0.5, doneMs: 9 },
      { startMs: 1, doneMs: 12 },
    ],
    ...over,
  });
  // The usual helped tick: the last helper starts at +1 ms, its many-body part takes 11 ms.
  const usual = { startMs: 1, manyBodyMs: 11 };

  it.each([
    ["a probe alone", tick({ way: "alone", probe: true, ms: 60, helpers: [] }), "probe alone"],
    ["a probe with the helpers", tick({ probe: true, ms: 30 }), "probe helped"],
    ["a tick alone", tick({ way: "alone", helpers: [] }), "alone"],
    ["an answer just after this thread was done", tick({ ownDoneMs: 12, answeredMs: 12.6 }), "helped, the layout thread the slower"],
    [
      "a helper that began 7 ms late",
      tick({ answeredMs: 20.5, helpers: [{ startMs: 0.5, doneMs: 9 }, { startMs: 8, doneMs: 20 }] }),
      "helped, a helper started late",
    ],
    [
      "a helper whose part took 24 ms",
      tick({ answeredMs: 25.5, helpers: [{ startMs: 0.5, doneMs: 9 }, { startMs: 1, doneMs: 25 }] }),
      "helped, a helper's many-body part ran long",
    ],
    ["helpers done in time, the answer 10 ms later", tick({ answeredMs: 22 }), "helped, the answer late after the helpers' many-body part"],
  ])("blames %s", (_, t, cause) => {
    expect(tailCause(t, usual)).toBe(cause);
  });

  it("picks the ticks at or above the p95, slowest first", () => {
    const ticks = Array.from({ length: 40 }, (_, k) => tick({ run: k + 1, ms: 10 + (k % 20) / 10 }));
    ticks[7].ms = 50;
    ticks[30].ms = 35;
    // Of 40 ticks the p95 is the 39th fastest: the second-slowest.
    expect(slowestTicks(ticks).map((t) => t.run)).toEqual([8, 31]);
  });
});
