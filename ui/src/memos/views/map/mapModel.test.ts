import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../../../db/testing";
import { createNode } from "../../../services/node.service";
import { addTagToNode } from "../../../services/nodeTag.service";
import { createTag } from "../../../services/tag.service";
import { loadMemoData } from "../../loadMemos";
import { boundsOf, memoPoints, pointLayers } from "./mapModel";

let t: TestDatabase;
beforeEach(async () => {
  t = await openTestDatabase();
});
afterEach(async () => {
  await t.close();
});

describe("memoPoints", () => {
  it("has one point per memo with both coordinates, in its first tag's colour or the default", async () => {
    const paris = await createNode({ name: "Paris", location: { label: "Paris", lat: 48.85, lng: 2.35 } });
    const lima = await createNode({ name: "Lima", location: { label: "Lima", lat: -12.05, lng: -77.04 } });
    // A latitude without a longitude (written by an older build or by hand) is no place.
    const half = await createNode({ name: "Half" });
    t.sqlite.prepare("UPDATE node SET location_lat = 10 WHERE id = ?").run(half.id);
    await createNode({ name: "Nowhere" });
    const red = await createTag({ name: "red", colorHex: "#ef4444" });
    await addTagToNode({ nodeId: lima.id, tagId: red.id });

    const points = memoPoints((await loadMemoData({ unlocked: true })).rows);
    const byId = Object.fromEntries(points.features.map((f) => [f.properties.id, f]));
    expect(Object.keys(byId).sort()).toEqual([paris.id, lima.id].sort());
    expect(byId[paris.id].geometry.coordinates).toEqual([2.35, 48.85]);
    expect(byId[paris.id].properties.color).toBe("#6366f1");
    expect(byId[lima.id].properties.color).toBe("#ef4444");
    expect(boundsOf(points)).toEqual([
      [-77.04, -12.05],
      [2.35, 48.85],
    ]);
    expect(boundsOf(memoPoints([]))).toBeNull();
  });
});

describe("pointLayers", () => {
  it("draws clusters, counts, the highlight and single memos in this order; nothing chosen matches no memo", () => {
    expect(pointLayers(null, true).map((l) => l.id)).toEqual([
      "memo-clusters",
      "memo-cluster-count",
      "memo-unclustered-highlight",
      "memo-unclustered",
    ]);
    const highlight = pointLayers(null, true)[2] as { filter: unknown };
    expect(JSON.stringify(highlight.filter)).toContain('"__none__"');
    // Without glyphs in the style a text layer would fail the whole map.
    expect(pointLayers("x", false).map((l) => l.id)).not.toContain("memo-cluster-count");
  });
});
