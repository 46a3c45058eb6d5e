// The model's graph tools on a real migrated database.

import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import { createEdge } from "../edge.service";
import { createEdgeType } from "../edgeType.service";
import { createNode, listNodes, type NodeRecord } from "../node.service";
import { addTagToNode } from "../nodeTag.service";
import { createTag } from "../tag.service";
import { normalizeVector, storeEmbedding } from "../nodeEmbedding.service";
import { inspectNode, makeSearchGraph, toolActivityText } from "./graphTools";
import type { Embedder } from "./types";

let t: TestDatabase;
beforeEach(async () => {
  t = await openTestDatabase();
});
afterEach(() => t.close());

const EMBEDDER_ID = "openai/text-embedding-3-small/v1";

/** A two-component embedder whose vector for a query is given by the test. */
function embedder(vectorFor: (text: string) => number[] = () => [1, 0]): Embedder & { calls: string[][] } {
  const calls: string[][] = [];
  return {
    embedderId: EMBEDDER_ID,
    dimensions: 2,
    calls,
    async embed(texts) {
      calls.push(texts);
      return texts.map((text) => Float32Array.from(vectorFor(text)));
    },
  };
}

const hide = (memo: NodeRecord) => t.sqlite.prepare("UPDATE node SET hidden = 1 WHERE id = ?").run(memo.id);

describe("searchGraph name matches", () => {
  it.each([
    { query: "la", names: [["Los Angeles", ["LA"]], ["Lava lamp", ["lamp"]]], expected: ["Los Angeles"] },
    { query: "espresso", names: [["Espresso Bar", []], ["Es", []], ["Espresso", []]], expected: ["Espresso", "Espresso Bar"] },
    { query: "  RISTRETTO ", names: [["Coffee", ["ristretto"]]], expected: ["Coffee"] },
  ])("$query", async ({ query, names, expected }) => {
    for (const [name, searchTerms] of names as [string, string[]][]) await createNode({ name, searchTerms });
    const { hits } = await makeSearchGraph({ embedder: embedder() })({ query });
    expect(hits.map((h) => h.name)).toEqual(expected);
    expect(hits.every((h) => h.nameMatch === true && h.score === null)).toBe(true);
  });

  it("skips hidden memos", async () => {
    hide(await createNode({ name: "Espresso" }));
    expect((await makeSearchGraph({ embedder: embedder() })({ query: "espresso" })).hits).toEqual([]);
  });
});

describe("searchGraph name matches on a large workspace's reads", () => {
  // Stored as written (the memo writes would trim): names and terms as any older build or
  // import may have left them. SQLite narrows the read; the answers stay the interface's own.
  const fixture: [name: string, terms: string, hidden?: true][] = [
    ["Café Zürich", "[]"],
    ["CAFÉ", "[]"],
    ["  Espresso  ", "[]"],
    ["Espresso stash", "[]", true],
    ["\u212Aelvin scale", "[]"],
    ["İstanbul", "[]"],
    ["Es", "[]"],
    ["\tPadded\n", "[]"],
    ["Memo 12", "[]"],
    ["Memo 123", "[]"],
    ["memo 12", "[]"],
    ["Pastry", '["ÉCLAIR", "\u00a0nbsp term\u00a0", 5, "ok"]'],
    ["Broken terms", "not json"],
    ["Object terms", '{"a": "quince"}'],
    ["Hidden terms", '["ok"]', true],
  ];

  beforeEach(async () => {
    for (const [name, terms, hidden] of fixture) {
      const memo = await createNode({ name: "x" });
      t.sqlite.prepare("UPDATE node SET name = ?, search_terms = ?, hidden = ? WHERE id = ?").run(name, terms, hidden ? 1 : 0, memo.id);
    }
  });

  it.each([
    { query: "café", expected: ["CAFÉ", "Café Zürich"] },
    { query: "CAFE", expected: [] },
    { query: "ESPRESSO", expected: ["  Espresso  "] },
    { query: "kelvin", expected: ["\u212Aelvin scale"] },
    { query: "istanbul", expected: [] },
    { query: "stanbul", expected: ["İstanbul"] },
    { query: "es", expected: ["Es"] },
    { query: "padded", expected: ["\tPadded\n"] },
    { query: "memo 12", expected: ["Memo 12", "memo 12", "Memo 123"] },
    { query: "a memo 12 b", expected: ["Memo 12", "memo 12"] },
    { query: "éclair", expected: ["Pastry"] },
    { query: "nbsp term", expected: ["Pastry"] },
    { query: "ok", expected: ["Pastry"] },
    { query: "5", expected: [] },
    { query: "not json", expected: [] },
    { query: "quince", expected: [] },
    { query: "stash", expected: [] },
  ])("$query", async ({ query, expected }) => {
    const { hits } = await makeSearchGraph({ embedder: embedder() })({ query, limit: 25 });
    expect(hits.map((h) => h.name)).toEqual(expected);
    // The same hits as matching every visible memo read whole.
    const preloadedNodes = await listNodes({ includeHidden: false });
    expect(hits).toEqual((await makeSearchGraph({ embedder: embedder(), preloadedNodes })({ query, limit: 25 })).hits);
  });

  it("reads the hits' memos and tags in a fixed number of statements", async () => {
    const tag = await createTag({ name: "Place", colorHex: "#6366f1" });
    const statements = async (query: string) => {
      const before = t.bridge.calls.length;
      await makeSearchGraph({ embedder: embedder() })({ query, limit: 25 });
      return t.bridge.calls.length - before;
    };
    for (const memo of await listNodes()) await addTagToNode({ nodeId: memo.id, tagId: tag.id });
    expect(await statements("memo 12")).toBe(await statements("es"));
  });
});

describe("searchGraph by meaning", () => {
  it("gives the name hits up to the limit, then the semantic hits not among them", async () => {
    const exact: NodeRecord[] = [];
    for (let i = 0; i < 5; i++) exact.push(await createNode({ name: `Memo ${i}`, searchTerms: ["cafe"] }));
    const others: NodeRecord[] = [];
    for (let i = 0; i < 5; i++) others.push(await createNode({ name: `Other ${i}` }));
    // The semantic ranking puts exact[0] first, then others[0..]: exact[0] stays a name hit only.
    await storeEmbedding({ nodeId: exact[0].id, embedderId: EMBEDDER_ID, vector: Float32Array.of(1, 0) });
    for (const [i, memo] of others.entries())
      await storeEmbedding({ nodeId: memo.id, embedderId: EMBEDDER_ID, vector: normalizeVector(Float32Array.of(1, 0.2 * (i + 1))) });
    const tag = await createTag({ name: "Place", colorHex: "#6366f1" });
    await addTagToNode({ nodeId: others[0].id, tagId: tag.id });

    const e = embedder();
    const { hits } = await makeSearchGraph({ embedder: e })({ query: "cafe", limit: 3 });
    expect(hits.map((h) => h.name)).toEqual(["Memo 0", "Memo 1", "Memo 2", "Other 0", "Other 1"]);
    expect(hits[0]).toMatchObject({ nameMatch: true, score: expect.closeTo(1, 5) });
    expect(hits[3]).toMatchObject({ tagIds: [tag.id], tagNames: ["Place"] });
    expect(hits[3]).not.toHaveProperty("nameMatch");
    expect(e.calls).toEqual([["cafe"]]);
  });

  it("refuses a limit above 25 and a blank query", async () => {
    const search = makeSearchGraph({ embedder: embedder() });
    await expect(search({ query: "x", limit: 30 })).rejects.toThrow(/^Invalid searchGraph input: limit: /);
    await expect(search({ query: "  " })).rejects.toThrow(/^Invalid searchGraph input: query: /);
  });

  it("reports an embedder that fails or answers the wrong shape", async () => {
    const memo = await createNode({ name: "A" });
    await storeEmbedding({ nodeId: memo.id, embedderId: EMBEDDER_ID, vector: Float32Array.of(1, 0) });
    const failing: Embedder = { ...embedder(), embed: async () => Promise.reject(new Error("429 Rate limit")) };
    await expect(makeSearchGraph({ embedder: failing })({ query: "q" })).rejects.toMatchObject({
      name: "EmbedderException",
      message: "Embedder failed while running searchGraph",
      detail: { stage: "embed", providerError: "429 Rate limit" },
    });
    await expect(makeSearchGraph({ embedder: embedder(() => [1, 0, 0]) })({ query: "q" })).rejects.toThrow(
      "Embedder returned an unexpected vector shape (got 1 vector(s), expected 1 of dimension 2)",
    );
  });
});

describe("inspectNode", () => {
  it("answers the memo with its tags and every link, hidden neighbours unnamed", async () => {
    const hub = await createNode({ name: "Lisbon", note: "Trams", location: { lat: 38.7, lng: -9.1 }, searchTerms: ["LIS"] });
    const near = await createNode({ name: "Belém" });
    const secret = await createNode({ name: "Secret" });
    hide(secret);
    const type = await createEdgeType({ name: "near", colorHex: "#6366f1" });
    await createEdge({ fromNodeId: hub.id, toNodeId: near.id, edgeTypeId: type.id });
    const later = await createEdge({ fromNodeId: secret.id, toNodeId: hub.id, edgeTypeId: type.id });
    t.sqlite.prepare("UPDATE edge SET created_at = created_at + 10 WHERE id = ?").run(later.id);
    const detail = await inspectNode({ nodeId: ` ${hub.id} ` });
    expect(detail).toMatchObject({
      name: "Lisbon",
      note: "Trams",
      location: { label: "", lat: 38.7, lng: -9.1 },
      searchTerms: ["LIS"],
      date: null,
    });
    expect(detail!.edges.map((e) => [e.direction, e.edgeTypeName, e.otherNodeName])).toEqual([
      ["outgoing", "near", "Belém"],
      ["incoming", "near", null],
    ]);
    expect(await inspectNode({ nodeId: secret.id })).toBeNull();
    await expect(inspectNode({ nodeId: "" })).rejects.toThrow(/^Invalid inspectNode input: nodeId: /);
  });

  it("reads a hub's neighbours in as many statements as a memo with one link", async () => {
    const type = await createEdgeType({ name: "about", colorHex: "#6366f1" });
    const statements = async (links: number) => {
      const hub = await createNode({ name: `Hub ${links}` });
      for (let i = 0; i < links; i++) {
        const other = await createNode({ name: `N${links}-${i}` });
        await createEdge({ fromNodeId: other.id, toNodeId: hub.id, edgeTypeId: type.id });
      }
      const before = t.bridge.calls.length;
      const detail = await inspectNode({ nodeId: hub.id });
      expect(detail!.edges).toHaveLength(links);
      return t.bridge.calls.length - before;
    };
    expect(await statements(20)).toBe(await statements(1));
  });
});

describe("toolActivityText", () => {
  it.each([
    ["searchGraph", { query: " lisbon " }, "Searching your graph for “lisbon”"],
    ["searchGraph", { query: 3 }, "Searching your graph"],
    ["inspectNode", { nodeId: "n1" }, "Reading “Lisbon”"],
    ["inspectNode", { nodeId: "n2" }, "Reading a memo"],
    ["other", {}, undefined],
  ])("%s %j", (name, input, line) => {
    expect(toolActivityText(name, input, new Map([["n1", "Lisbon"]]))).toBe(line);
  });
});
