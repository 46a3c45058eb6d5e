import { describe, expect, it } from "vitest";
import { parseColor } from "./color";
import {
  DOT_FLOATS,
  LINK_FLOATS,
  PILL_FLOATS,
  STOP_FLOATS,
  borderStops,
  chooseLabels,
  countVisibleLinks,
  countVisibleNodes,
  cullRect,
  dotTable,
  emptySlots,
  labelOffset,
  missesRecords,
  neighbourhoodOf,
  pillStyle,
  RING_FLOATS,
  ringDashCount,
  ringDashes,
  rewriteNodes,
  writeLinkInstances,
  writeNodeInstances,
  writePositions,
  writeRingDashes,
  writeStops,
  type Emphasis,
} from "./frame";
import type { RenderLink, RenderNode } from "./renderTypes";

/** A colour as it reads back from a 32-bit instance array. */
const f32 = (text: string) => Array.from(Float32Array.from(parseColor(text)));

const TAGS = ["#ff0000", "#00ff00", "#0000ff", "#ffff00", "#00ffff"];

function node(id: string, x: number, y: number, extra: Partial<RenderNode> = {}): RenderNode {
  return { id, name: id, x, y, width: 100, tags: [], ...extra };
}

const none: Emphasis = {
  selectedId: null,
  focusNodeId: null,
  hoveredId: null,
  hoverProgress: 0,
  neighbourhood: null,
  byCommunity: false,
};

describe("culled area", () => {
  it("is the view in scene units widened by 200 pixels", () => {
    const r = cullRect({ x: 100, y: -50, k: 2 }, { w: 800, h: 600 });
    expect(r).toEqual({ x0: -150 - 400, x1: 450 - 400, y0: -75 - 300, y1: 425 - 300 });
  });

  it("counts pills by horizontal extent and centre, links by bounding box", () => {
    const r = { x0: 0, x1: 100, y0: 0, y1: 100 };
    const nodes = [
      node("in", 50, 50),
      node("edge", -49, 50), // extent reaches 1
      node("far-left", -51, 50),
      node("above", 50, -1), // centre outside, extent does not count vertically
    ];
    expect(countVisibleNodes(nodes, r)).toBe(2);
    // far-left to above: box x −51..50, y −1..50 meets the area; far-left to edge stays left of it.
    const ends = Int32Array.from([2, 3, 2, 1]);
    expect(countVisibleLinks(nodes, ends, 2, r)).toBe(1);
    const outside = [node("a", -500, 50), node("b", -300, 80)];
    expect(countVisibleLinks(outside, Int32Array.from([0, 1]), 1, r)).toBe(0);
  });
});

describe("border colours", () => {
  it.each([
    ["community colour in community mode", node("a", 0, 0, { communityColor: "#00ff00", tags: [{ colorHex: "#ff0000" }] }), true, ["#00ff00"]],
    ["tag colour outside community mode", node("a", 0, 0, { communityColor: "#00ff00", tags: [{ colorHex: "#ff0000" }] }), false, ["#ff0000"]],
    ["fallback colour without tags", node("a", 0, 0, { colorHex: "#0000ff" }), false, ["#0000ff"]],
    ["default border without anything", node("a", 0, 0), true, ["oklch(0.72 0.01 250)"]],
    ["first four of five tags", node("a", 0, 0, { tags: TAGS.map((colorHex) => ({ colorHex })) }), false, TAGS.slice(0, 4)],
  ])("%s", (_, n, byCommunity, colours) => {
    expect(borderStops(n as RenderNode, byCommunity as boolean)).toEqual((colours as string[]).map(parseColor));
  });

  it("repeats the last used stop", () => {
    const table = new Float32Array(STOP_FLOATS);
    writeStops(table, [node("a", 0, 0, { tags: [{ colorHex: "#ff0000" }] })], false);
    expect(table[0]).toBe(1);
    for (let s = 0; s < 4; s++) expect(Array.from(table.subarray(1 + 3 * s, 4 + 3 * s))).toEqual(f32("#ff0000"));
  });
});

describe("pill and dot records", () => {
  it("gives a memo with five tags a four-stop border and five dots", () => {
    const n = node("five", 10, 20, { width: 120, tags: TAGS.map((colorHex) => ({ colorHex })) });
    const stops = new Float32Array(STOP_FLOATS);
    writeStops(stops, [n], false);
    const pills = new Float32Array(PILL_FLOATS);
    const dots = new Float32Array(5 * DOT_FLOATS);
    expect(writeNodeInstances(pills, dots, [n], stops, dotTable([n]), none, null, emptySlots(1))).toEqual({ pills: 1, dots: 5 });
    expect(Array.from(pills.subarray(0, 7))).toEqual([0, 60, 14, 1, expect.closeTo(1.6, 6), expect.closeTo(0.9, 6), 4]);
    const spacing = 34 / 4;
    for (let t = 0; t < 5; t++) {
      expect(dots[t * DOT_FLOATS]).toBe(0);
      expect(dots[t * DOT_FLOATS + 1]).toBeCloseTo(-60 + 15 + t * spacing, 5);
      expect(Array.from(dots.subarray(t * DOT_FLOATS + 2, t * DOT_FLOATS + 5))).toEqual(f32(TAGS[t]));
    }
  });

  it.each([
    // case, emphasis, expected [base, border opacity, border width, scale]
    ["plain", {}, [1, 0.6, 1.2, 1]],
    ["focus", { focusNodeId: "m" }, [1, 1, 2, 1]],
    ["selected", { selectedId: "m", neighbourhood: new Set(["m"]) }, [1, 0.95, 1.6, 1]],
    ["fully hovered", { hoveredId: "m", hoverProgress: 1 }, [1, 0.95, 1.8, 1.04]],
    ["half hovered focus", { focusNodeId: "m", hoveredId: "m", hoverProgress: 0.5 }, [1, 1, 2.3, 1.02]],
    ["dimmed", { selectedId: "x", neighbourhood: new Set(["x"]) }, [0.25, 0.6, 1.2, 1]],
  ] as const)("%s", (_, e, [base, opacity, width, scale]) => {
    const st = pillStyle(node("m", 0, 0), { ...none, ...e });
    expect(st.baseOpacity).toBe(base);
    expect(st.borderOpacity).toBeCloseTo(opacity, 9);
    expect(st.borderWidth).toBeCloseTo(width, 9);
    expect(st.scale).toBeCloseTo(scale, 9);
  });

  it("emphasises memos with a community colour in community mode only", () => {
    const n = node("m", 0, 0, { communityColor: "#123456" });
    expect(pillStyle(n, { ...none, byCommunity: true }).borderOpacity).toBe(0.9);
    expect(pillStyle(n, none).borderOpacity).toBe(0.6);
  });
});

describe("records of memos outside the view", () => {
  const tagged = (id: string, x: number, tags: number) =>
    node(id, x, 0, { tags: Array.from({ length: tags }, (_, t) => ({ colorHex: TAGS[t] })) });
  // b lies outside the area; a, c and d keep their order, packed.
  const nodes = [tagged("a", 0, 2), tagged("b", 5000, 3), tagged("c", 300, 0), tagged("d", -300, 1)];
  const area = { x0: -400, x1: 400, y0: -100, y1: 100 };
  const write = () => {
    const stops = new Float32Array(nodes.length * STOP_FLOATS);
    writeStops(stops, nodes, false);
    const pills = new Float32Array(nodes.length * PILL_FLOATS);
    const dots = new Float32Array(6 * DOT_FLOATS);
    const table = dotTable(nodes);
    const slots = emptySlots(nodes.length);
    const counts = writeNodeInstances(pills, dots, nodes, stops, table, none, area, slots);
    return { stops, pills, dots, table, slots, counts };
  };

  it("keeps every memo in the area, in list order, with its dots, and leaves the others out", () => {
    const { pills, dots, slots, counts } = write();
    expect(counts).toEqual({ pills: 3, dots: 3 });
    expect(Array.from(slots.pill)).toEqual([0, -1, 1, 2]);
    expect(Array.from(slots.dot)).toEqual([0, -1, 2, 2]);
    expect([0, 1, 2].map((p) => pills[p * PILL_FLOATS])).toEqual([0, 2, 3]);
    // a's two dots, then d's one.
    expect([0, 1, 2].map((q) => [dots[q * DOT_FLOATS], dots[q * DOT_FLOATS + 1]])).toEqual([
      [0, -50 + 15],
      [0, -50 + 15 + 11],
      [3, -50 + 15],
    ]);
    expect(Array.from(dots.subarray(2 * DOT_FLOATS + 2, 2 * DOT_FLOATS + 5))).toEqual(f32(TAGS[0]));
  });

  it("keeps a pill whose centre is off the area but whose side reaches into it", () => {
    const slots = emptySlots(1);
    const one = [node("edge", 440, 0, { width: 100 })];
    writeNodeInstances(new Float32Array(PILL_FLOATS), new Float32Array(DOT_FLOATS), one, new Float32Array(STOP_FLOATS), dotTable(one), none, area, slots);
    expect(slots.pill[0]).toBe(0);
  });

  it("rewrites only the hovered memos' records and answers their span", () => {
    const { stops, pills, dots, table, slots } = write();
    const before = Float32Array.from(pills);
    const hovered = { ...none, hoveredId: "d", hoverProgress: 1 };
    // b was hovered before; it has no records, so only d's change.
    const r = rewriteNodes(pills, dots, nodes, stops, table, hovered, [1, 3], slots);
    expect(r).toEqual({ pillFrom: 2, pillTo: 3, dotFrom: 2, dotTo: 3 });
    expect(Array.from(pills.subarray(0, 2 * PILL_FLOATS))).toEqual(Array.from(before.subarray(0, 2 * PILL_FLOATS)));
    expect(pills[2 * PILL_FLOATS + 4]).toBeCloseTo(1.8, 6);
    expect(pills[2 * PILL_FLOATS + 1]).toBeCloseTo(52, 5);
    expect(rewriteNodes(pills, dots, nodes, stops, table, hovered, [1], slots)).toEqual({ pillFrom: 0, pillTo: 0, dotFrom: 0, dotTo: 0 });
  });

  it("writes a link when its bounding box meets the area, packed", () => {
    const out = new Float32Array(3 * LINK_FLOATS);
    // a–c inside, b–e beside the area, b–d across it.
    const withE = [...nodes, node("e", 6000, 0)];
    const ends = Int32Array.from([0, 2, 1, 4, 1, 3]);
    const recorded = new Uint8Array(3);
    expect(writeLinkInstances(out, withE, ends, 3, -1, area, recorded)).toBe(2);
    expect([out[0], out[1], out[LINK_FLOATS], out[LINK_FLOATS + 1]]).toEqual([0, 2, 1, 3]);
    expect(Array.from(recorded)).toEqual([1, 0, 1]);
    expect(writeLinkInstances(out, withE, ends, 3, -1, null, recorded)).toBe(3);
    expect(Array.from(recorded)).toEqual([1, 1, 1]);
  });

  it("tables each memo's position by its index", () => {
    const out = new Float32Array(2 * nodes.length);
    writePositions(out, nodes);
    expect(Array.from(out)).toEqual([0, 0, 5000, 0, 300, 0, -300, 0]);
  });

  describe("asks for new records when a memo or link without one moves into the view", () => {
    // After the write above: b (index 1) has no record, nor the link b–e.
    const view = { x0: -400, x1: 400, y0: -100, y1: 100 };
    const ends = Int32Array.from([0, 2, 1, 4]);
    it.each([
      ["nothing moved", {}, false],
      ["a recorded memo left the view", { 0: [9000, 0] }, false],
      ["b moved in", { 1: [100, 0] }, true],
      ["b's side reaches in", { 1: [440, 0] }, true],
      ["e moved so that b–e crosses the view", { 4: [-6000, 0] }, true],
      ["b moved near but stays out", { 1: [600, 0] }, false],
    ] as const)("%s", (_, moves, expected) => {
      const { slots } = write();
      const moved = [...nodes, node("e", 6000, 0)].map((n, i) => {
        const to = (moves as Record<number, readonly [number, number]>)[i];
        return to ? { ...n, x: to[0], y: to[1] } : n;
      });
      const withE = [...nodes, node("e", 6000, 0)];
      const recorded = new Uint8Array(2);
      writeLinkInstances(new Float32Array(2 * LINK_FLOATS), withE, ends, 2, -1, view, recorded);
      const movedSlots = { pill: Int32Array.from([...slots.pill, -1]), dot: Int32Array.from([...slots.dot, -1]) };
      // e is far away and unrecorded in both cases; only moves into the view count.
      expect(missesRecords(moved, view, movedSlots, ends, 2, recorded)).toBe(expected);
    });
  });
});

describe("selection", () => {
  const nodes = [node("a", 0, 0), node("b", 100, 0), node("c", 200, 0), node("d", 300, 0)];
  const links: RenderLink[] = [
    { id: "e1", source: "a", target: "b" },
    { id: "e2", source: "c", target: "a" },
    { id: "e3", source: "c", target: "d" },
  ];

  it("dims every memo not linked to the selected one and widens its links", () => {
    const hood = neighbourhoodOf("a", links, new Set(nodes.map((n) => n.id)));
    expect(hood).toEqual(new Set(["a", "b", "c"]));
    const e = { ...none, selectedId: "a", neighbourhood: hood };
    expect(nodes.map((n) => pillStyle(n, e).baseOpacity)).toEqual([1, 1, 1, 0.25]);
    const out = new Float32Array(3 * LINK_FLOATS);
    writeLinkInstances(out, nodes, Int32Array.from([0, 1, 2, 0, 2, 3]), 3, 0);
    expect([out[2], out[LINK_FLOATS + 2], out[2 * LINK_FLOATS + 2]]).toEqual([1.5, 1.5, 1]);
    expect(Array.from(out.subarray(3, 6))).toEqual(f32("oklch(0.55 0.10 60)"));
    expect(Array.from(out.subarray(2 * LINK_FLOATS + 3, 2 * LINK_FLOATS + 6))).toEqual(f32("oklch(0.40 0.008 250)"));
  });

  it("dims nothing when the selected memo is not shown", () => {
    expect(neighbourhoodOf("zz", links, new Set(["a", "b"]))).toBeNull();
    expect(neighbourhoodOf(null, links, new Set(["a"]))).toBeNull();
  });
});

describe("labels", () => {
  const grid = (n: number, width = 100) =>
    Array.from({ length: n }, (_, i) => node(`n${i}`, (i % 40) * 110, Math.floor(i / 40) * 40, { width }));
  const everywhere = { x0: -1e9, x1: 1e9, y0: -1e9, y1: 1e9 };

  it("labels the first 700 of 1,000 memos in list order", () => {
    const out = new Int32Array(700);
    expect(chooseLabels(grid(1000), 1, 100, everywhere, out)).toBe(700);
    expect(Array.from(out)).toEqual(Array.from({ length: 700 }, (_, i) => i));
  });

  it("draws no label when the widest pill is 23 pixels on screen", () => {
    const out = new Int32Array(700);
    expect(chooseLabels(grid(10), 0.23, 100, everywhere, out)).toBe(0);
    expect(chooseLabels(grid(10), 0.24, 100, everywhere, out)).toBe(10);
  });

  it("skips narrow pills and pills outside the culled area", () => {
    const nodes = [node("wide", 0, 0, { width: 200 }), node("narrow", 0, 0, { width: 40 }), node("away", 5000, 0, { width: 200 })];
    const out = new Int32Array(700);
    expect(chooseLabels(nodes, 0.5, 200, { x0: -100, x1: 100, y0: -100, y1: 100 }, out)).toBe(1);
    expect(out[0]).toBe(0);
  });

  it.each([
    ["after one dot", [{ colorHex: "#fff" }], -50 + 28.5],
    ["after the pill's inner margin without dots", [], -50 + 14],
  ])("places a label %s", (_, tags, offset) => {
    expect(labelOffset(node("m", 10, 20, { width: 100, tags }))).toBe(offset);
  });
});

describe("focus ring dashes", () => {
  it("skips rings under 2 pixels and caps a ring at 256 dash periods", () => {
    expect(ringDashes(1.9)).toBeNull();
    expect(ringDashes(10)).toMatchObject({ dash: 3, gap: 5, count: Math.floor((2 * Math.PI * 10) / 8) });
    const big = ringDashes(1000)!;
    expect(big.count).toBe(256);
    expect(big.dash / big.gap).toBeCloseTo(3 / 5, 9);
  });

  it("puts each dash's ends on its ring around the centre", () => {
    const radii = [5, 0.5, 100];
    const count = ringDashCount(radii, 2);
    expect(count).toBe(ringDashes(10)!.count + ringDashes(200)!.count);
    const out = new Float32Array(count * RING_FLOATS);
    expect(writeRingDashes(out, radii, 2, 40, 30)).toBe(count);
    const first = ringDashes(10)!.count;
    for (const [d, r] of [[0, 10], [first - 1, 10], [first, 200], [count - 1, 200]]) {
      const o = d * RING_FLOATS;
      expect(Math.hypot(out[o] - 40, out[o + 1] - 30)).toBeCloseTo(r, 3);
      expect(Math.hypot(out[o + 2] - 40, out[o + 3] - 30)).toBeCloseTo(r, 3);
      // A dash is 3 pixels of arc: its chord is just shorter.
      expect(Math.hypot(out[o + 2] - out[o], out[o + 3] - out[o + 1])).toBeCloseTo(3, 1);
    }
  });
});
