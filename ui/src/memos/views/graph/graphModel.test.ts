import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../../../db/testing";
import { createEdge } from "../../../services/edge.service";
import { createEdgeType } from "../../../services/edgeType.service";
import { createNode } from "../../../services/node.service";
import { loadMemoData, type MemoData } from "../../loadMemos";
import { GRAPH, buildGraph, communityColor, fitTransform, minZoom, pick, revealed, stepTo, wheelZoom, type GraphNode } from "./graphModel";

let t: TestDatabase;
let data: MemoData;
let ids: Record<string, string>;

beforeEach(async () => {
  t = await openTestDatabase();
  ids = {};
  for (const name of ["A", "B", "C", "D"]) ids[name] = (await createNode({ name })).id;
  const type = await createEdgeType({ name: "about", colorHex: "#6366f1" });
  await createEdge({ fromNodeId: ids.A, toNodeId: ids.B, edgeTypeId: type.id });
  await createEdge({ fromNodeId: ids.C, toNodeId: ids.D, edgeTypeId: type.id });
  data = await loadMemoData({ unlocked: true });
});
afterEach(async () => {
  await t.close();
});

const rowsOf = (...names: string[]) => names.map((n) => data.rows.find((r) => r.node.id === ids[n])!);
const build = (previous: GraphNode[], names: string[], focus: string | null = null, previousFocus: string | null = null) =>
  buildGraph({
    previous,
    previousFocus: previous.length ? { id: previousFocus, depth: 1 } : null,
    rows: rowsOf(...names),
    edges: data.edges,
    focusNodeId: focus,
    focusDepth: 1,
    reducedMotion: false,
  });

describe("buildGraph", () => {
  it("starts fresh with unknown positions and keeps only links between shown memos", () => {
    const g = build([], ["A", "B", "C"]);
    expect(g.isFresh).toBe(true);
    expect(g.fitPending).toBe(false);
    expect(g.links.map((l) => [l.source, l.target])).toEqual([[ids.A, ids.B]]);
    expect([...g.input.linkSource, ...g.input.linkTarget]).toEqual([0, 1]);
    expect(Number.isNaN(g.input.state[0])).toBe(true);
    expect(g.input.isFocusLayout).toBe(false);
  });

  it("keeps positions and pins of memos that stay, and marks a fit when the set changes", () => {
    const first = build([], ["A", "B", "C"]);
    first.nodes[0].x = 10;
    first.nodes[0].y = 20;
    first.nodes[1].fx = 5;
    first.nodes[1].fy = 6;
    const next = build(first.nodes, ["B", "A", "D"]);
    expect(next.isFresh).toBe(false);
    expect(next.fitPending).toBe(true);
    expect(Array.from(next.input.state.slice(0, 6))).toEqual([Number.NaN, Number.NaN, 0, 0, 5, 6]);
    expect(Array.from(next.input.state.slice(6, 8))).toEqual([10, 20]);
    expect(build(next.nodes, ["B", "A", "D"]).fitPending).toBe(false);
  });

  it("a focus change drops every pin and makes a focus layout; no fit is pending with a focus", () => {
    const first = build([], ["A", "B"]);
    first.nodes[0].fx = 1;
    first.nodes[0].fy = 2;
    const focused = build(first.nodes, ["A", "B", "C"], ids.A, null);
    expect(focused.focusChanged).toBe(true);
    expect(focused.fitPending).toBe(false);
    expect(focused.nodes[0].fx).toBeNull();
    expect(focused.input.isFocusLayout).toBe(true);
    expect(focused.input.focusNodeId).toBe(ids.A);
    // A focus memo that the filter leaves out gives no focus layout.
    expect(build([], ["B"], ids.A).input.isFocusLayout).toBe(false);
  });
});

describe("zoom and picking", () => {
  const placed = (xs: number[]) => xs.map((x, i) => ({ ...build([], ["A"]).nodes[0], id: String(i), x, y: 0, width: 100 }));
  const size = { w: 1000, h: 720 };

  it("never zooms out past the whole graph (at most 0.2) nor in past 4", () => {
    const wide = placed([-20_000, 20_000]);
    const floor = minZoom(wide, size);
    expect(floor).toBeCloseTo((1000 / 40_100) * 0.9, 5);
    expect(minZoom(placed([0, 200]), size)).toBe(0.2);
    let t = { x: 0, y: 0, k: 1 };
    for (let i = 0; i < 50; i++) t = wheelZoom(t, 500, 500, 360, floor);
    expect(t.k).toBe(floor);
    for (let i = 0; i < 50; i++) t = wheelZoom(t, -500, 500, 360, floor);
    expect(t.k).toBe(GRAPH.maxZoom);
  });

  it("keeps the point under the pointer fixed and picks the pill there", () => {
    const nodes = placed([0, 300]);
    const t = wheelZoom({ x: 0, y: 0, k: 1 }, -200, 800, 360, 0.2);
    // Scene point (800, 360) is the second pill's centre (300 + 1000 / 2, 0 + 720 / 2).
    expect(pick(nodes, t, size, 800, 360)).toBe(1);
    expect(pick(nodes, t, size, 800, 360 + 15 * t.k)).toBe(-1);
    const fit = fitTransform(nodes, size, 0.01, 1)!;
    expect(fit.k).toBe(1);
    expect(pick(nodes, fit, size, 500 - 150, 360)).toBe(0);
  });

  it.each([
    [0, "oklch(0.72 0.14 0.0)"],
    [1, "oklch(0.72 0.14 137.5)"],
    [3, "oklch(0.72 0.14 52.5)"],
  ])("community %i colour", (c, colour) => expect(communityColor(c)).toBe(colour));
});

describe("keyboard steps", () => {
  // A plus-shaped scene around the origin, and one memo far off to the right and low.
  const at = (id: string, x: number, y: number) => ({ id, x, y, width: 80 }) as GraphNode;
  const scene = [at("mid", 0, 0), at("left", -100, 5), at("right", 100, -5), at("up", 5, -100), at("down", -5, 100), at("far", 120, 90)];
  const size = { w: 800, h: 600 };
  const t = { x: 0, y: 0, k: 1 };

  it.each([
    ["ArrowLeft", "left"],
    ["ArrowRight", "right"],
    ["ArrowUp", "up"],
    ["ArrowDown", "down"],
  ] as const)("%s from the middle goes to %s", (key, want) => {
    expect(scene[stepTo(scene, 0, key, t, size)].id).toBe(want);
  });

  it("prefers what lies straight ahead, and stops at the edge", () => {
    // From "right", down: "far" is 95 below and 20 aside, "down" is 105 below but 105 aside.
    expect(scene[stepTo(scene, 2, "ArrowDown", t, size)].id).toBe("far");
    expect(stepTo(scene, 1, "ArrowLeft", t, size)).toBe(-1);
  });

  it("starts at the memo nearest the middle of the view, wherever it is panned", () => {
    expect(scene[stepTo(scene, -1, "ArrowDown", t, size)].id).toBe("mid");
    // Panned so that the view's middle shows the scene point (100, -5).
    expect(scene[stepTo(scene, -1, "ArrowUp", { x: -100, y: 5, k: 1 }, size)].id).toBe("right");
    expect(scene[stepTo(scene, -1, "ArrowUp", { x: -600, y: -290, k: 2 }, size)].id).toBe("right");
  });

  it("pans only as far as needed to bring the chosen memo into view", () => {
    expect(revealed(scene[0], t, size)).toBe(t);
    const moved = revealed(at("off", 500, 0), t, size);
    // Its right end (500 + 40 + 400 = 940) comes to 40 px inside the right edge.
    expect(moved).toEqual({ x: -180, y: 0, k: 1 });
  });
});
