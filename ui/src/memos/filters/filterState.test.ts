import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import { createEdge } from "../../services/edge.service";
import { createEdgeType } from "../../services/edgeType.service";
import { createNode } from "../../services/node.service";
import { addTagToNode } from "../../services/nodeTag.service";
import { createTag } from "../../services/tag.service";
import type { EdgeRecord } from "../../db/schema";
import {
  EMPTY_FILTER,
  applyFilter,
  focusNeighbourhood,
  isFilterActive,
  localDay,
  removeMostRecentFilter,
  type FilterState,
} from "./filterState";
import { loadMemoData, type MemoData } from "../loadMemos";

// Four memos, loaded through the real services:
//   Café    tag A, dated 2024-01-31 23:30, example.com URL, place "Berlin Mitte"; Café -X-> Plain
//   Plain   no tags, no date, search term "CAFE", a file (bookmark and path); Plain -Y-> Tea
//   Tea     tags A and B, dated 2024-02-05, a path without a bookmark
//   Lonely  tag B, dated 2023-12-31 23:59:59, news.site.org URL, no links
let t: TestDatabase;
let data: MemoData;
const ids: Record<string, string> = {};

beforeAll(async () => {
  t = await openTestDatabase();
  const a = await createTag({ name: "A", colorHex: "#6366f1" });
  const b = await createTag({ name: "B", colorHex: "#10b981" });
  const x = await createEdgeType({ name: "X", colorHex: "#f97316" });
  const y = await createEdgeType({ name: "Y", colorHex: "#ec4899" });
  Object.assign(ids, { A: a.id, B: b.id, X: x.id, Y: y.id });
  const cafe = await createNode({
    name: "Café",
    note: "Lovely coffee",
    date: new Date(2024, 0, 31, 23, 30),
    url: "https://www.example.com/cafe",
    location: { label: "Berlin Mitte", lat: 52.52, lng: 13.4 },
  });
  const plain = await createNode({ name: "Plain", searchTerms: ["CAFE"], fileReference: { bookmark: "Ym9vaw==", path: "/tmp/f" } });
  const tea = await createNode({ name: "Tea", date: new Date(2024, 1, 5, 12) });
  const lonely = await createNode({ name: "Lonely", date: new Date(2023, 11, 31, 23, 59, 59), url: "https://news.site.org/x" });
  Object.assign(ids, { cafe: cafe.id, plain: plain.id, tea: tea.id, lonely: lonely.id });
  t.sqlite.prepare("UPDATE node SET file_path = '/tmp/only-path' WHERE id = ?").run(tea.id);
  await addTagToNode({ nodeId: cafe.id, tagId: a.id });
  await addTagToNode({ nodeId: tea.id, tagId: a.id });
  await addTagToNode({ nodeId: tea.id, tagId: b.id });
  await addTagToNode({ nodeId: lonely.id, tagId: b.id });
  await createEdge({ fromNodeId: cafe.id, toNodeId: plain.id, edgeTypeId: x.id });
  await createEdge({ fromNodeId: plain.id, toNodeId: tea.id, edgeTypeId: y.id });
  data = await loadMemoData({ unlocked: false });
});

afterAll(async () => {
  await t.close();
});

function names(filter: Partial<FilterState> | ((ids: Record<string, string>) => Partial<FilterState>)): string[] {
  const patch = typeof filter === "function" ? filter(ids) : filter;
  return applyFilter(data.rows, data.edges, { ...EMPTY_FILTER, ...patch })
    .map((r) => r.node.name)
    .sort();
}

describe("the passing test", () => {
  const cases: [string, Partial<FilterState> | ((ids: Record<string, string>) => Partial<FilterState>), string[]][] = [
    ["query without diacritics matches the name and a search term", { query: "cafe" }, ["Café", "Plain"]],
    ["query with diacritics and capitals", { query: "CAFÉ" }, ["Café", "Plain"]],
    ["negated query", { query: "cafe", queryNegate: true }, ["Lonely", "Tea"]],
    ["query reaches the place label", { query: "mitte" }, ["Café"]],
    ["query reaches the note", { query: "coffee" }, ["Café"]],
    ["chosen tags must all be carried", (i) => ({ tagIds: [i.A, i.B] }), ["Tea"]],
    ["an excluded tag rejects", (i) => ({ tagIds: [i.A], excludeTagIds: [i.B] }), ["Café"]],
    ["chosen link types: any one of them", (i) => ({ edgeTypeIds: [i.X, i.Y] }), ["Café", "Plain", "Tea"]],
    ["one link type, either end", (i) => ({ edgeTypeIds: [i.X] }), ["Café", "Plain"]],
    ["an excluded link type rejects", (i) => ({ excludeEdgeTypeIds: [i.Y] }), ["Café", "Lonely"]],
    ["date range includes its last day to 23:59:59.999", { date: { from: "2024-01-01", to: "2024-01-31" } }, ["Café"]],
    [
      "negated date range keeps memos without a date",
      { date: { from: "2024-01-01", to: "2024-01-31" }, dateNegate: true },
      ["Lonely", "Plain", "Tea"],
    ],
    ["open-ended range from a day", { date: { from: "2024-02-01", to: "" } }, ["Tea"]],
    ["open-ended range until a day", { date: { from: "", to: "2023-12-31" } }, ["Lonely"]],
    ["place ignoring case", { location: "mitte" }, ["Café"]],
    ["negated place keeps memos without one", { location: "mitte", locationNegate: true }, ["Lonely", "Plain", "Tea"]],
    ["source ignoring case", { url: "EXAMPLE" }, ["Café"]],
    ["negated source", { url: "example", urlNegate: true }, ["Lonely", "Plain", "Tea"]],
    ["has a date", { hasDate: true }, ["Café", "Lonely", "Tea"]],
    ["without a date", { noDate: true }, ["Plain"]],
    ["has a location", { hasLocation: true }, ["Café"]],
    ["without a location", { noLocation: true }, ["Lonely", "Plain", "Tea"]],
    ["has a URL", { hasUrl: true }, ["Café", "Lonely"]],
    ["without a URL", { noUrl: true }, ["Plain", "Tea"]],
    ["has a file needs bookmark and path", { hasFile: true }, ["Plain"]],
    ["without a file keeps a path without bookmark", { noFile: true }, ["Café", "Lonely", "Tea"]],
    ["has tags", { hasTags: true }, ["Café", "Lonely", "Tea"]],
    ["without tags", { noTags: true }, ["Plain"]],
    ["has links", { hasLinks: true }, ["Café", "Plain", "Tea"]],
    ["without links", { noLinks: true }, ["Lonely"]],
    ["focus depth 1", (i) => ({ focusNodeId: i.cafe }), ["Café", "Plain"]],
    ["focus depth 2", (i) => ({ focusNodeId: i.cafe, focusDepth: 2 }), ["Café", "Plain", "Tea"]],
    ["focus narrowed by a chosen link type", (i) => ({ focusNodeId: i.plain, edgeTypeIds: [i.X] }), ["Café", "Plain"]],
    ["steps combine", (i) => ({ query: "a", hasDate: true, tagIds: [i.A] }), ["Café", "Tea"]],
  ];
  it.each(cases)("%s", (_name, filter, expected) => {
    expect(names(filter)).toEqual(expected);
  });

  it("gives the rows themselves, in order, when the filter is inactive", () => {
    expect(applyFilter(data.rows, data.edges, EMPTY_FILTER)).toBe(data.rows);
    expect(applyFilter(data.rows, data.edges, { ...EMPTY_FILTER, queryNegate: true, dateNegate: true })).toBe(data.rows);
    const kept = applyFilter(data.rows, data.edges, { ...EMPTY_FILTER, hasDate: true }).map((r) => r.node.name);
    expect(kept).toEqual(data.rows.map((r) => r.node.name).filter((n) => n !== "Plain"));
  });
});

describe("isFilterActive", () => {
  it("ignores negation flags and focus depth alone", () => {
    expect(isFilterActive({ ...EMPTY_FILTER, queryNegate: true, urlNegate: true, focusDepth: 3 })).toBe(false);
    expect(isFilterActive({ ...EMPTY_FILTER, date: { from: "", to: "" } })).toBe(true);
    expect(isFilterActive({ ...EMPTY_FILTER, noLinks: true })).toBe(true);
  });
});

describe("focusNeighbourhood", () => {
  // F -X- N -X- P -X- S,  N -Y- Q,  F -Y- R
  const link = (from: string, to: string, type: string) => ({ fromNodeId: from, toNodeId: to, edgeTypeId: type }) as EdgeRecord;
  const edges = [link("F", "N", "X"), link("N", "P", "X"), link("P", "S", "X"), link("Q", "N", "Y"), link("F", "R", "Y")];
  const sorted = (s: Set<string>) => [...s].sort();

  it("walks links both ways for the given depth", () => {
    expect(sorted(focusNeighbourhood("F", 1, [], [], edges))).toEqual(["F", "N", "R"]);
    expect(sorted(focusNeighbourhood("F", 2, [], [], edges))).toEqual(["F", "N", "P", "Q", "R"]);
    expect(sorted(focusNeighbourhood("Z", 3, [], [], edges))).toEqual(["Z"]);
  });

  it("uses only links of the chosen types", () => {
    expect(sorted(focusNeighbourhood("F", 1, [], ["X"], edges))).toEqual(["F", "N"]);
    expect(sorted(focusNeighbourhood("F", 5, [], ["Y"], edges))).toEqual(["F", "R"]);
  });

  it("adds the neighbours of expanded memos that are inside, until nothing changes", () => {
    expect(sorted(focusNeighbourhood("F", 1, ["N"], ["X"], edges))).toEqual(["F", "N", "P"]);
    // P is outside until N's expansion brings it in; then its own expansion counts.
    expect(sorted(focusNeighbourhood("F", 1, ["P", "N"], ["X"], edges))).toEqual(["F", "N", "P", "S"]);
    expect(sorted(focusNeighbourhood("F", 1, ["P"], ["X"], edges))).toEqual(["F", "N"]);
  });
});

describe("removeMostRecentFilter", () => {
  it("removes hasUrl, then the date, then the tag", () => {
    let f: FilterState = { ...EMPTY_FILTER, tagIds: ["t"], date: { from: "2024-01-01", to: "" }, dateNegate: true, hasUrl: true };
    f = removeMostRecentFilter(f);
    expect(f).toMatchObject({ hasUrl: false, date: { from: "2024-01-01" }, tagIds: ["t"] });
    f = removeMostRecentFilter(f);
    expect(f).toMatchObject({ date: null, dateNegate: false, tagIds: ["t"] });
    f = removeMostRecentFilter(f);
    expect(f).toEqual(EMPTY_FILTER);
    expect(removeMostRecentFilter(EMPTY_FILTER)).toBe(EMPTY_FILTER);
  });

  it("clears one field at a time in the fixed order, the last entry of a set first", () => {
    const everything: FilterState = {
      ...EMPTY_FILTER,
      query: "q",
      queryNegate: true,
      tagIds: ["t1", "t2"],
      excludeTagIds: ["xt"],
      edgeTypeIds: ["e1"],
      excludeEdgeTypeIds: ["xe"],
      date: { from: "2024-01-01", to: "" },
      location: "paris",
      url: "example",
      urlNegate: true,
      focusNodeId: "m",
      focusExpanded: ["n"],
      hasDate: true,
      noLocation: true,
      hasUrl: true,
      noFile: true,
      hasTags: true,
      noLinks: true,
    };
    const removed: string[] = [];
    let f = everything;
    while (isFilterActive(f)) {
      const next = removeMostRecentFilter(f);
      const changed = (Object.keys(f) as (keyof FilterState)[]).filter((k) => JSON.stringify(f[k]) !== JSON.stringify(next[k]));
      removed.push(changed.join("+"));
      f = next;
    }
    expect(removed).toEqual([
      "noLinks",
      "hasTags",
      "noFile",
      "hasUrl",
      "noLocation",
      "hasDate",
      "url+urlNegate",
      "location",
      "date",
      "excludeEdgeTypeIds",
      "edgeTypeIds",
      "excludeTagIds",
      "tagIds",
      "tagIds",
      "focusNodeId+focusExpanded",
      "query+queryNegate",
    ]);
  });
});

describe("localDay", () => {
  it("reads a day by its parts in local time and refuses days that do not exist", () => {
    expect(localDay("2024-01-31")?.getTime()).toBe(new Date(2024, 0, 31).getTime());
    expect(localDay("2024-01-31", true)?.getTime()).toBe(new Date(2024, 0, 31, 23, 59, 59, 999).getTime());
    expect(localDay("0099-03-01")?.getFullYear()).toBe(99);
    expect(localDay("2023-02-29")).toBeNull();
    expect(localDay("2024-1-5")).toBeNull();
    expect(localDay("")).toBeNull();
  });
});

describe("typing into the query", () => {
  it("narrows the previous result only when nothing else changed, as a fresh pass would", () => {
    const fresh = (f: FilterState) => applyFilter([...data.rows], data.edges, f).map((r) => r.node.name);
    const steps: Partial<FilterState>[] = [
      { query: "e" },
      { query: "ea" },
      { query: "ea", noUrl: true },
      { query: "e", noUrl: true },
      { query: "ea", hasUrl: true },
      { query: "a", queryNegate: true },
      { query: "af", queryNegate: true },
      { query: "caf" },
      { query: "café" },
      { query: "Caf" },
    ];
    // Expected results first, each from a pass over a fresh copy; then the sequence itself.
    const expected = steps.map((step) => fresh({ ...EMPTY_FILTER, ...step }));
    const typed = steps.map((step) => applyFilter(data.rows, data.edges, { ...EMPTY_FILTER, ...step }).map((r) => r.node.name));
    expect(typed).toEqual(expected);
    expect(expected[1]).not.toEqual(expected[0]);
  });
});
