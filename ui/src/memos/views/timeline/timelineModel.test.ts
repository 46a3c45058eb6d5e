import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../../../db/testing";
import { createEdge } from "../../../services/edge.service";
import { createEdgeType } from "../../../services/edgeType.service";
import { createNode } from "../../../services/node.service";
import { addTagToNode } from "../../../services/nodeTag.service";
import { createTag } from "../../../services/tag.service";
import { loadMemoData } from "../../loadMemos";
import { previewLinks } from "../preview/previewModel";
import { barHeight, barHuePercent, scrubberWidth, spanOf, yearGroups, yearHue } from "./timelineModel";

let t: TestDatabase;
beforeEach(async () => {
  t = await openTestDatabase();
});
afterEach(async () => {
  await t.close();
});

const day = (y: number, m: number, d: number) => new Date(y, m, d, 12);

async function dated(name: string, date: Date | null): Promise<string> {
  return (await createNode({ name, date })).id;
}

const load = async () => (await loadMemoData({ unlocked: true })).rows;

describe("yearGroups", () => {
  it("groups the dated memos by year and month, newest first, and leaves undated memos out", async () => {
    await dated("March early", day(2023, 2, 2));
    await dated("March late", day(2023, 2, 20));
    await dated("November", day(2023, 10, 5));
    await dated("This year", day(2026, 0, 9));
    await dated("No date", null);

    const groups = yearGroups(await load(), 2026);
    expect(groups.map((g) => [g.year, g.count])).toEqual([
      [2026, 1],
      [2023, 3],
    ]);
    const past = groups[1];
    expect(past.sections.map((s) => [s.monthName, s.rows.map((r) => r.node.name)])).toEqual([
      ["November", ["November"]],
      ["March", ["March late", "March early"]],
    ]);
    expect(past.months.filter((n) => n > 0)).toEqual([2, 1]);
    expect(past.sections.every((s) => s.dense)).toBe(true);
    expect(groups[0].sections[0].dense).toBe(false);
  });

  it("names the two tags the year carries most, ties by name", async () => {
    const [a, b, c] = [await dated("A", day(2024, 1, 1)), await dated("B", day(2024, 2, 1)), await dated("C", day(2024, 3, 1))];
    const tags = await Promise.all(
      ["zebra", "apple", "mango"].map((name) => createTag({ name, colorHex: "#10b981" })),
    );
    const [zebra, apple, mango] = tags;
    for (const id of [a, b]) await addTagToNode({ nodeId: id, tagId: mango.id });
    for (const id of [a, c]) await addTagToNode({ nodeId: id, tagId: zebra.id });
    await addTagToNode({ nodeId: b, tagId: apple.id });

    expect(yearGroups(await load(), 2026)[0].topTags.map((x) => x.name)).toEqual(["mango", "zebra"]);
  });
});

describe("year figures", () => {
  it.each([
    [2024, "oklch(0.68 0.07 88)"],
    [2019, "oklch(0.68 0.07 123)"],
    [-1, "oklch(0.68 0.07 223)"],
  ])("hue of %i", (year, hue) => expect(yearHue(year)).toBe(hue));

  it("sizes the bars from the busiest month and the largest year", () => {
    expect([barHeight(0, 4), barHeight(1, 40), barHeight(4, 4), barHeight(2, 4)]).toEqual([3, 6, 38, 19]);
    expect([barHuePercent(1), barHuePercent(5)]).toEqual([37, 80]);
    expect([scrubberWidth(1, 100), scrubberWidth(50, 100), scrubberWidth(100, 100)]).toEqual([8, 32, 64]);
  });

  it.each([
    [[2024, 2019], { oldest: 2019, newest: 2024, years: 6 }],
    [[2021], { oldest: 2021, newest: 2021, years: 1 }],
  ])("span of %j", (years, span) => {
    const groups = years.map((year) => ({ year, count: 1, months: [], topTags: [], hue: "", sections: [] }));
    expect(spanOf(groups)).toEqual(span);
  });
});

describe("previewLinks", () => {
  it("lists links to shown memos only, outgoing and incoming, in the neighbour's colour", async () => {
    const [hub, out, inc, gone] = [await dated("Hub", null), await dated("Out", null), await dated("In", null), await dated("Gone", null)];
    const red = await createTag({ name: "red", colorHex: "#ef4444" });
    await addTagToNode({ nodeId: out, tagId: red.id });
    const type = await createEdgeType({ name: "relates", colorHex: "#6366f1" });
    await createEdge({ fromNodeId: hub, toNodeId: out, edgeTypeId: type.id });
    await createEdge({ fromNodeId: inc, toNodeId: hub, edgeTypeId: type.id });
    await createEdge({ fromNodeId: hub, toNodeId: gone, edgeTypeId: type.id });
    const data = await loadMemoData({ unlocked: true });
    const shown = new Map(data.rows.filter((r) => r.node.id !== gone).map((r) => [r.node.id, r]));

    const links = previewLinks(hub, shown, data.edges);
    expect(links.count).toBe(2);
    expect(links.neighbours.map((n) => [n.direction, n.name, n.color]).sort()).toEqual([
      ["in", "In", "oklch(0.72 0.01 250)"],
      ["out", "Out", "#ef4444"],
    ]);
  });
});
