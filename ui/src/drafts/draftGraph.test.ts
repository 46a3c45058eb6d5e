import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { createNode } from "../services/node.service";
import { addTagToNode } from "../services/nodeTag.service";
import { createTag } from "../services/tag.service";
import { buildGraphModel, defaultSelection, fitView, graphHeight, layoutGraph, legendOf, pillSize, readableCanvas, zoomAt, type GraphInputs } from "./draftGraph";
import { emptyReviewState, toggleNode } from "./review";
import { loadReviewData } from "./reviewData";
import { proposedMemo } from "./testSupport";
import type { DraftClassification } from "./types";

const temp = (tempId: string) => ({ kind: "temp" as const, tempId });
const existing = (nodeId: string) => ({ kind: "existing" as const, nodeId });

// "p" is primary with one link; "m" is matched to existing X and has two; "q" links to an
// existing memo Y that is not part of the draft.
const draft: DraftClassification = {
  proposedNodes: [
    proposedMemo("p", { isPrimary: true, proposedTagIds: ["t1"] }),
    proposedMemo("m", { matchedExistingNodeId: "X", proposedTagIds: ["t2", "t1"] }),
    proposedMemo("q"),
  ],
  proposedEdges: [
    { fromRef: temp("p"), toRef: temp("m"), edgeTypeId: "e", rationale: null },
    { fromRef: temp("q"), toRef: existing("X"), edgeTypeId: "e", rationale: null },
    { fromRef: temp("q"), toRef: existing("Y"), edgeTypeId: "e", rationale: null },
  ],
};

const inputs = (state = emptyReviewState(), d = draft): GraphInputs => ({
  draft: d,
  state,
  linkKeys: new Set(),
  memoName: (id) => (id === "Y" ? "Yonder" : null),
  tagsOfProposed: (memo) => memo.proposedTagIds.map((id) => ({ id, name: id.toUpperCase(), colorHex: `#${id}`, isNew: false })),
  tagsOfExisting: () => [],
});

describe("the graph of a draft", () => {
  it("shows a matched memo under its existing id, so a link to that id meets the same pill", () => {
    const g = buildGraphModel(inputs());
    expect(g.memos.map((m) => m.key)).toEqual(["temp:p", "X", "temp:q", "Y"]);
    expect(g.memos[3]).toMatchObject({ name: "Yonder", proposed: null });
    expect(g.links.map((l) => [l.from, l.to])).toEqual([
      ["temp:p", "X"],
      ["temp:q", "X"],
      ["temp:q", "Y"],
    ]);
  });

  it("dims a dropped memo and marks its links cascade-dropped; the default selection counts them", () => {
    const g = buildGraphModel(inputs(toggleNode(emptyReviewState(), "q")));
    expect(g.memos.find((m) => m.key === "temp:q")?.dropped).toBe(true);
    expect(g.links.filter((l) => l.cascade).map((l) => l.key)).toEqual(["p1", "p2"]);
    // X and q have two link ends each; X comes first. The primary's half point does not reach them.
    expect(defaultSelection(g)).toBe("X");
  });

  it("prefers the primary memo on a tie of link ends", () => {
    const pair: DraftClassification = {
      proposedNodes: [proposedMemo("a"), proposedMemo("b", { isPrimary: true })],
      proposedEdges: [{ fromRef: temp("a"), toRef: temp("b"), edgeTypeId: "e", rationale: null }],
    };
    expect(defaultSelection(buildGraphModel(inputs(emptyReviewState(), pair)))).toBe("temp:b");
  });

  it("lists at most six tag names in lower case, first appearance first", () => {
    const many: DraftClassification = {
      proposedNodes: [proposedMemo("a", { proposedTagIds: ["b1", "a1", "c1"] }), proposedMemo("b", { proposedTagIds: ["a1", "d1", "e1", "f1", "a2"] })],
      proposedEdges: [],
    };
    expect(legendOf(buildGraphModel(inputs(emptyReviewState(), many))).map((l) => l.name)).toEqual(["b1", "a1", "c1", "d1", "e1", "f1"]);
  });
});

describe("layout, fit and zoom", () => {
  it("puts a single memo at the centre and shows it at scale 1", () => {
    const at = layoutGraph(["a"], []);
    expect(at.get("a")).toEqual({ x: 0, y: 0 });
    expect(fitView([{ ...at.get("a")!, ...pillSize("a", 1) }], { w: 640, h: 420 })).toEqual({ x: 320, y: 210, k: 1 });
  });

  it("spreads linked memos apart, the same way every time", () => {
    const keys = ["a", "b", "c", "d"];
    const links = [
      { from: "a", to: "b" },
      { from: "a", to: "c" },
      { from: "a", to: "d" },
    ];
    const first = layoutGraph(keys, links);
    expect(layoutGraph(keys, links)).toEqual(first);
    const points = [...first.values()];
    for (let i = 0; i < points.length; i++)
      for (let j = i + 1; j < points.length; j++) expect(Math.hypot(points[i].x - points[j].x, points[i].y - points[j].y)).toBeGreaterThan(80);
    // The centring force keeps the layout around the origin.
    const cx = points.reduce((s, p) => s + p.x, 0) / points.length;
    expect(Math.abs(cx)).toBeLessThan(1);
  });

  it.each([
    // A wide layout is held by the width, a small one by the 1.3 cap, a huge one by the 0.3 floor.
    // Fitted to the pills' own extents: a wide layout is held by the width, a small one by the
    // 1.3 cap, a huge one by the 0.3 floor.
    { name: "wide", points: [{ x: -400, y: 0 }, { x: 400, y: 10 }], k: (640 - 48) / (800 + 100) },
    { name: "small", points: [{ x: 0, y: 0 }, { x: 40, y: 0 }], k: 1.3 },
    { name: "huge", points: [{ x: 0, y: 0 }, { x: 10000, y: 10000 }], k: 0.3 },
  ])("fits the $name layout and centres it", ({ points, k }) => {
    const t = fitView(points.map((p) => ({ ...p, w: 100, h: 28 })), { w: 640, h: 420 });
    expect(t.k).toBeCloseTo(k);
    const cx = (Math.min(...points.map((p) => p.x)) + Math.max(...points.map((p) => p.x))) / 2;
    expect(t.x + t.k * cx).toBeCloseTo(320);
  });

  it.each([6, 10, 20, 30])("lays %i memos out as pills that neither overlap nor leave the view, at a readable scale", (n) => {
    // Names from short to the longest a pill shows whole.
    const names = Array.from({ length: n }, (_, i) => ["Espresso", "Piano Sonata in G minor", "Leipzig Gewandhaus concert hall, 1835"][i % 3] + ` ${i}`);
    const keys = names.map((_, i) => `m${i}`);
    const sizes = new Map(keys.map((k, i) => [k, pillSize(names[i], 2)]));
    // A star and a chain: the shapes drafts have.
    const links = keys.slice(1).map((k, i) => ({ from: i % 3 === 0 ? keys[0] : keys[i], to: k }));
    const laid = layoutGraph(keys, links, sizes);
    const canvas = readableCanvas(keys.map((k) => ({ key: k, ...laid.get(k)!, ...sizes.get(k)! })), 600);
    const at = new Map(canvas.pills.map((p) => [p.key, p]));
    const view = { w: 600, h: canvas.height };
    expect(view.h).toBeGreaterThanOrEqual(graphHeight(n));
    const t = fitView(canvas.pills, view);
    const boxes = keys.map((k) => {
      const p = at.get(k)!;
      const s = sizes.get(k)!;
      return { l: t.x + t.k * (p.x - s.w / 2), r: t.x + t.k * (p.x + s.w / 2), u: t.y + t.k * (p.y - s.h / 2), d: t.y + t.k * (p.y + s.h / 2) };
    });
    for (const b of boxes) {
      expect(b.l).toBeGreaterThanOrEqual(0);
      expect(b.r).toBeLessThanOrEqual(view.w);
      expect(b.u).toBeGreaterThanOrEqual(0);
      expect(b.d).toBeLessThanOrEqual(view.h);
    }
    for (let i = 0; i < n; i++)
      for (let j = i + 1; j < n; j++) {
        const [a, b] = [boxes[i], boxes[j]];
        expect(a.r <= b.l || b.r <= a.l || a.d <= b.u || b.d <= a.u, `pills ${i} and ${j} overlap`).toBe(true);
      }
    // Readable: names at 11 px or more (the canvas grows instead of the text shrinking).
    expect(t.k * 13).toBeGreaterThanOrEqual(11 - 1e-9);
  });

  it("zooms about the pointer and holds the scale between 0.3 and 3", () => {
    const t = { x: 100, y: 50, k: 1 };
    const z = zoomAt(t, -200, 300, 200);
    expect(z.k).toBeCloseTo(Math.exp(0.3));
    // The scene point under the pointer stays under it.
    expect((300 - z.x) / z.k).toBeCloseTo((300 - t.x) / t.k);
    expect(zoomAt(t, -100000, 0, 0).k).toBe(3);
    expect(zoomAt(t, 100000, 0, 0).k).toBe(0.3);
  });
});

describe("possible duplicates, read from the workspace", () => {
  let t: TestDatabase;
  beforeEach(async () => {
    t = await openTestDatabase();
  });
  afterEach(async () => {
    await t.close();
  });

  it("finds visible memos named like a new memo or carrying its name as a search term, for new memos only", async () => {
    const byName = await createNode({ name: "  Clara Schumann " });
    const byTerm = await createNode({ name: "C. Wieck", searchTerms: ["clara schumann"] });
    await createNode({ name: "Someone else" });
    const tag = await createTag({ name: "pianist", colorHex: "#ec4899" });
    await addTagToNode({ nodeId: byName.id, tagId: tag.id });
    const d: DraftClassification = {
      proposedNodes: [proposedMemo("c", { name: "Clara Schumann" }), proposedMemo("m", { name: "Someone else", matchedExistingNodeId: byName.id }), proposedMemo("e", { name: "  " })],
      proposedEdges: [],
    };
    const data = await loadReviewData(d);
    const found = data.duplicates.get("c");
    expect(found?.matches.map((m) => m.id).sort()).toEqual([byName.id, byTerm.id].sort());
    expect(found?.tags.get(byName.id)?.map((x) => x.name)).toEqual(["pianist"]);
    expect([...data.duplicates.keys()]).toEqual(["c"]);
  });
});
