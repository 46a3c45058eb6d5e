// The JSON-RPC layer and the read tools on a real migrated database.

import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { searchEmbedder } from "../ai/embeddings/embeddingFeature";
import { secretCommands } from "../ai/testSupport";
import { embeddings } from "../app/ports";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { saveSlotConfig } from "../services/aiSlot.service";
import { createEdge } from "../services/edge.service";
import { createEdgeType } from "../services/edgeType.service";
import { addImpliedTag } from "../services/impliedTag.service";
import { createNode, type NodeRecord } from "../services/node.service";
import { addTagToNode } from "../services/nodeTag.service";
import { createTag } from "../services/tag.service";
import { answerMcpBody, dispatchMcpMessage, handleMcpRequest } from "./dispatch";
import { INSTRUCTIONS } from "./texts";

let t: TestDatabase;
let activePath: string | null;
let responses: Record<string, unknown>[];

beforeEach(async () => {
  activePath = "/home/ada/Notes/Work/";
  responses = [];
  t = await openTestDatabase({
    commands: {
      ...secretCommands().commands,
      get_data_source_config: () => ({ activePath, knownPaths: [], onboardingCompleted: true }),
      mcp_respond: (args) => {
        responses.push(args);
        return null;
      },
    },
  });
  embeddings.fill({ ...embeddings.absent, searchEmbedder });
});
afterEach(() => {
  embeddings.clear();
  return t.close();
});

const hide = (memo: NodeRecord) => t.sqlite.prepare("UPDATE node SET hidden = 1 WHERE id = ?").run(memo.id);

async function call(name: string, args?: unknown) {
  const answer = await dispatchMcpMessage({ jsonrpc: "2.0", id: 7, method: "tools/call", params: { name, arguments: args } });
  return answer?.result as { structuredContent: Record<string, any>; isError: boolean; content: { text: string }[] };
}

async function ok(name: string, args?: unknown) {
  const result = await call(name, args);
  expect(result.isError, JSON.stringify(result.structuredContent)).toBe(false);
  expect(JSON.parse(result.content[0].text)).toEqual(result.structuredContent);
  return result.structuredContent;
}

describe("JSON-RPC messages", () => {
  it.each([
    ["initialize without params", { id: 1, method: "initialize" }, { protocolVersion: "2024-11-05" }],
    ["initialize with a version", { id: 1, method: "initialize", params: { protocolVersion: "2025-06-18" } }, { protocolVersion: "2025-06-18" }],
    ["ping", { id: "a", method: "ping" }, {}],
    ["initialized sent with an id", { id: 3, method: "notifications/initialized" }, {}],
  ])("%s", async (_label, message, result) => {
    const answer = await dispatchMcpMessage(message);
    expect(answer).toMatchObject({ jsonrpc: "2.0", id: message.id, result });
  });

  it("gives the server identity and instructions", async () => {
    const answer = await dispatchMcpMessage({ id: 1, method: "initialize" });
    expect(answer?.result).toEqual({
      protocolVersion: "2024-11-05",
      serverInfo: { name: "quenlow", version: "0.1.0" },
      capabilities: { tools: {} },
      instructions: INSTRUCTIONS,
    });
    expect(INSTRUCTIONS.split("\n")).toHaveLength(10);
  });

  it.each([
    ["unknown method", { id: 2, method: "resources/list" }, { id: 2, error: { code: -32601, message: "Method not found: resources/list" } }],
    ["unknown tool", { id: 2, method: "tools/call", params: { name: "drop_all" } }, { id: 2, error: { code: -32601, message: "Unknown tool: drop_all" } }],
    ["tool without a name", { id: 2, method: "tools/call" }, { id: 2, error: { code: -32601, message: "Unknown tool: " } }],
    ["notification of an unknown method", { method: "resources/list" }, undefined],
    ["notification", { method: "notifications/cancelled", params: {} }, undefined],
    ["not an object", [1], undefined],
  ])("%s", async (_label, message, expected) => {
    const answer = await dispatchMcpMessage(message);
    if (expected === undefined) expect(answer).toBeUndefined();
    else expect(answer).toEqual({ jsonrpc: "2.0", ...expected });
  });

  it("answers a batch in order, and a batch of notifications with null", async () => {
    const batch = [{ id: 1, method: "ping" }, { method: "notifications/initialized" }, { id: 2, method: "ping" }];
    expect(await answerMcpBody(batch)).toEqual([
      { jsonrpc: "2.0", id: 1, result: {} },
      { jsonrpc: "2.0", id: 2, result: {} },
    ]);
    expect(await answerMcpBody([{ method: "notifications/initialized" }])).toBeNull();
  });

  it("always hands the host a response member", async () => {
    await handleMcpRequest({ requestId: "r1", body: { method: "notifications/initialized" } });
    await handleMcpRequest({ requestId: "r2", body: { id: 9, method: "ping" } });
    expect(responses).toEqual([
      { requestId: "r1", response: null },
      { requestId: "r2", response: { jsonrpc: "2.0", id: 9, result: {} } },
    ]);
  });

  it("lists the fourteen tools in order, each with a closed object schema", async () => {
    const answer = await dispatchMcpMessage({ id: 1, method: "tools/list" });
    const tools = (answer?.result as { tools: { name: string; inputSchema: Record<string, unknown> }[] }).tools;
    expect(tools.map((tool) => tool.name)).toEqual([
      "get_workspace", "list_tags", "list_link_types", "create_tag", "create_link_type", "search_memos", "inspect_memo",
      "list_neighbors", "filter_memos", "propose_memo_edits", "submit_draft", "list_drafts", "revise_draft", "discard_draft",
    ]);
    for (const tool of tools) expect(tool.inputSchema).toMatchObject({ type: "object", additionalProperties: false });
  });

  it("tells agents that a submission names its agent", async () => {
    const answer = await dispatchMcpMessage({ id: 1, method: "tools/list" });
    const tools = (answer?.result as { tools: { name: string; inputSchema: { properties: Record<string, unknown> } }[] }).tools;
    for (const name of ["submit_draft", "propose_memo_edits"])
      expect(tools.find((tool) => tool.name === name)!.inputSchema.properties.agent).toEqual({
        type: "object",
        properties: {
          name: { type: "string", minLength: 1, description: 'A short label identifying the submitting agent, displayed on the draft card (e.g. "Claude Code").' },
          sourceNote: { type: "string", description: "Optional free-text note shown next to the agent name on the draft card (e.g. the URL or query that produced this draft)." },
        },
        required: ["name"],
        additionalProperties: false,
      });
  });

  it("answers a write tool that is not in the build with a tool failure", async () => {
    const result = await call("list_drafts");
    expect(result.isError).toBe(true);
    expect(result.structuredContent.message).toMatch(/^list_drafts: /);
  });
});

describe("workspace and vocabulary", () => {
  it.each([
    ["/home/ada/Notes/Work/", { name: "Work", path: "/home/ada/Notes/Work/" }],
    ["///", { name: "///", path: "///" }],
    [null, { name: null, path: null }],
  ])("get_workspace for %s", async (path, expected) => {
    activePath = path;
    expect(await ok("get_workspace")).toEqual(expected);
  });

  it("lists tags with their direct implications and link types, by name", async () => {
    const writer = await createTag({ name: "Writer", colorHex: "#111111" });
    const person = await createTag({ name: "Person", colorHex: "#222222", description: "A human" });
    const novelist = await createTag({ name: "Novelist", colorHex: "#333333" });
    await addImpliedTag({ tagId: novelist.id, impliedId: writer.id });
    await addImpliedTag({ tagId: writer.id, impliedId: person.id });
    await createEdgeType({ name: "knows", colorHex: "#444444" });

    // The workspace's seeded vocabulary sits among them.
    const tags = (await ok("list_tags")).tags.filter((tag: { id: string }) => [writer.id, person.id, novelist.id].includes(tag.id));
    expect(tags.map((tag: { name: string }) => tag.name)).toEqual(["Novelist", "Person", "Writer"]);
    expect(tags[0]).toEqual({ id: novelist.id, name: "Novelist", description: null, colorHex: "#333333", implies: [writer.id], impliesNames: ["Writer"] });
    expect(tags[1]).toMatchObject({ description: "A human", implies: [] });
    const { linkTypes } = await ok("list_link_types");
    expect(linkTypes).toContainEqual(expect.objectContaining({ name: "knows", colorHex: "#444444", description: null }));
  });
});

describe("search_memos", () => {
  it.each([
    [{}, 'search_memos: "query" must be a non-empty string'],
    [{ query: "   " }, 'search_memos: "query" must be a non-empty string'],
    [{ query: "x" }, "search_memos: the embedder slot is not configured. Open Settings → AI providers in Quenlow to configure it."],
  ])("fails for %j", async (args, message) => {
    const result = await call("search_memos", args);
    expect(result).toMatchObject({ isError: true, structuredContent: { message } });
  });

  it("needs the embedder's key, refuses a limit above 25, and finds by name", async () => {
    await saveSlotConfig({ slot: "embedder", providerId: "openai", modelId: "text-embedding-3-small" });
    expect((await call("search_memos", { query: "x" })).structuredContent.message).toBe(
      "search_memos: no API key is available for the configured embedder.",
    );
    await t.bridge.invoke("secret_set", { key: "aiProvider.openai.apiKey", value: "sk-test" });
    const espresso = await createNode({ name: "Espresso", note: "short" });
    hide(await createNode({ name: "Espresso bar" }));
    expect((await call("search_memos", { query: "espresso", limit: 30 })).structuredContent.message).toMatch(/^Invalid searchGraph input: /);
    expect(await ok("search_memos", { query: "espresso", limit: "many" })).toEqual({
      hits: [{ memoId: espresso.id, name: "Espresso", note: "short", tagNames: [], tagIds: [], score: null, nameMatch: true }],
    });
  });
});

describe("inspect_memo", () => {
  it("gives the memo with its links, naming no hidden or missing memo at the other end", async () => {
    const knows = await createEdgeType({ name: "knows", colorHex: "#444444" });
    const ada = await createNode({ name: "Ada", date: new Date("2024-03-01T10:00:00Z"), location: { label: "", lat: 1, lng: 2 } });
    const bob = await createNode({ name: "Bob" });
    const secret = await createNode({ name: "Secret" });
    const seen = await createEdge({ fromNodeId: bob.id, toNodeId: ada.id, edgeTypeId: knows.id });
    const toSecret = await createEdge({ fromNodeId: ada.id, toNodeId: secret.id, edgeTypeId: knows.id });
    hide(secret);
    // Rows the application never leaves behind: a link to a memo that no longer exists.
    t.sqlite.pragma("foreign_keys = OFF");
    t.sqlite
      .prepare("INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id, created_at, updated_at) VALUES ('gone-link', 'gone-memo', ?, ?, 2000000000, 2000000000)")
      .run(ada.id, knows.id);
    t.sqlite.pragma("foreign_keys = ON");

    const { memo } = await ok("inspect_memo", { memoId: ada.id });
    expect(memo).toMatchObject({ id: ada.id, name: "Ada", date: "2024-03-01T10:00:00.000Z", dateEnd: null, location: { label: "", lat: 1, lng: 2 } });
    const link = (linkId: string, direction: string, otherMemoId: string, otherMemoName: string | null) =>
      ({ linkId, direction, linkTypeId: knows.id, linkTypeName: "knows", otherMemoId, otherMemoName });
    expect(memo.links).toEqual(
      expect.arrayContaining([
        link(seen.id, "incoming", bob.id, "Bob"),
        link(toSecret.id, "outgoing", secret.id, null),
        link("gone-link", "incoming", "gone-memo", null),
      ]),
    );
    expect(memo.links).toHaveLength(3);
    expect(await ok("inspect_memo", { memoId: secret.id })).toEqual({ memo: null });
    expect(await ok("inspect_memo", { memoId: "nope" })).toEqual({ memo: null });
    expect((await call("inspect_memo", {})).structuredContent).toEqual({ message: 'inspect_memo: "memoId" must be a non-empty string' });
  });
});

describe("list_neighbors", () => {
  async function graph() {
    const [authored, knows] = [await createEdgeType({ name: "authored by", colorHex: "#111111" }), await createEdgeType({ name: "knows", colorHex: "#222222" })];
    const [book, ada, bob, secret] = [
      await createNode({ name: "Book" }),
      await createNode({ name: "Ada" }),
      await createNode({ name: "Bob" }),
      await createNode({ name: "Secret" }),
    ];
    const tags = [await createTag({ name: "Zed", colorHex: "#000000" }), await createTag({ name: "Alpha", colorHex: "#000000" })];
    for (const tag of tags) await addTagToNode({ nodeId: ada.id, tagId: tag.id });
    const wrote = await createEdge({ fromNodeId: book.id, toNodeId: ada.id, edgeTypeId: authored.id });
    const met = await createEdge({ fromNodeId: ada.id, toNodeId: bob.id, edgeTypeId: knows.id });
    await createEdge({ fromNodeId: book.id, toNodeId: secret.id, edgeTypeId: authored.id });
    hide(secret);
    return { authored, knows, book, ada, bob, secret, tags, wrote, met };
  }

  it("follows links by direction and type, never to hidden memos", async () => {
    const g = await graph();
    const out = await ok("list_neighbors", { memoIds: [g.book.id], linkTypeIds: [g.authored.id], direction: "outgoing" });
    const sortedTagIds = g.tags.map((tag) => tag.id).sort();
    expect(out.neighbors).toEqual([
      {
        memoId: g.ada.id,
        name: "Ada",
        tagIds: sortedTagIds,
        tagNames: sortedTagIds.map((id) => g.tags.find((tag) => tag.id === id)!.name),
        viaLinks: [{ linkId: g.wrote.id, linkTypeId: g.authored.id, linkTypeName: "authored by", fromMemoId: g.book.id, toMemoId: g.ada.id }],
      },
    ]);
    expect((await ok("list_neighbors", { memoIds: [g.book.id], direction: "incoming" })).neighbors).toEqual([]);
    const both = await ok("list_neighbors", { memoIds: [g.ada.id] });
    expect(both.neighbors.map((n: { name: string }) => n.name).sort()).toEqual(["Bob", "Book"]);
  });

  it("lists two linked seeds as each other's neighbour; hidden and unknown seeds give nothing", async () => {
    const g = await graph();
    const pair = await ok("list_neighbors", { memoIds: [g.ada.id, g.bob.id], linkTypeIds: [g.knows.id] });
    expect(pair.neighbors.map((n: { memoId: string }) => n.memoId).sort()).toEqual([g.ada.id, g.bob.id].sort());
    expect(await ok("list_neighbors", { memoIds: [g.secret.id, "unknown"] })).toEqual({ neighbors: [] });
  });

  it.each([
    [{}, 'list_neighbors: "memoIds" must contain at least one memo id'],
    [{ memoIds: "a" }, 'list_neighbors: "memoIds" must be an array of strings'],
    [{ memoIds: ["a", " "] }, 'list_neighbors: "memoIds" entries must be non-empty strings'],
    [{ memoIds: ["a"], linkTypeIds: [3] }, 'list_neighbors: "linkTypeIds" entries must be non-empty strings'],
    [{ memoIds: ["a"], direction: "up" }, 'list_neighbors: "direction" must be one of "outgoing", "incoming", "both"'],
  ])("refuses %j", async (args, message) => {
    expect((await call("list_neighbors", args)).structuredContent).toEqual({ message });
  });
});

type Vocab = { place: { id: string }; food: { id: string } };

describe("filter_memos", () => {
  async function memos() {
    const [place, food] = [await createTag({ name: "Place", colorHex: "#111111" }), await createTag({ name: "Food", colorHex: "#222222" })];
    const cafe = await createNode({ name: "Cafe", url: "https://cafe.example", date: new Date("2024-05-02T00:00:00Z") });
    const park = await createNode({ name: "Park", fileReference: { bookmark: "b", path: "/tmp/park.pdf" }, date: new Date("2024-01-01T00:00:00Z") });
    const soup = await createNode({ name: "Soup" });
    const hidden = await createNode({ name: "Hidden place" });
    for (const [memo, tag] of [[cafe, place], [cafe, food], [park, place], [soup, food], [hidden, place]] as const)
      await addTagToNode({ nodeId: memo.id, tagId: tag.id });
    hide(hidden);
    return { place, food };
  }

  it.each([
    ["nothing", () => ({}), ["Cafe", "Park", "Soup"]],
    ["every tag", (v: Vocab) => ({ allTagIds: [v.place.id, v.food.id] }), ["Cafe"]],
    ["any tag, excluding one", (v: Vocab) => ({ anyTagIds: [v.place.id, v.food.id], excludeTagIds: [v.food.id] }), ["Park"]],
    ["with a url", () => ({ hasUrl: true }), ["Cafe"]],
    ["without a file", () => ({ hasFile: false }), ["Cafe", "Soup"]],
    ["a date range", () => ({ dateFrom: "2024-01-01", dateTo: "2024-05-01T23:59:59Z" }), ["Park"]],
    ["without a url", () => ({ hasUrl: false }), ["Park", "Soup"]],
    ["bounds that include the very second", () => ({ dateFrom: "2024-05-02T00:00:00Z", dateTo: "2024-05-02T00:00:00Z" }), ["Cafe"]],
    ["a tag nobody carries", () => ({ allTagIds: ["no-such-tag"] }), []],
  ])("%s", async (_label, args, names) => {
    const v = await memos();
    const page = await ok("filter_memos", args(v));
    expect(page.hits.map((hit: { name: string }) => hit.name)).toEqual(names);
    expect(page).toMatchObject({ total: names.length, offset: 0, limit: 25, hasMore: false });
  });

  it("takes a long list of tags that every memo must carry", async () => {
    const v = await memos();
    const many = Array.from({ length: 2000 }, (_, i) => `tag-${i}`);
    expect(await ok("filter_memos", { allTagIds: many })).toMatchObject({ hits: [], total: 0 });
    // Repeated ids still ask for each tag once.
    const repeated = Array.from({ length: 1500 }, (_, i) => (i % 2 ? v.place.id : v.food.id));
    expect((await ok("filter_memos", { allTagIds: repeated })).hits.map((hit: { name: string }) => hit.name)).toEqual(["Cafe"]);
  });

  it("pages, caps the page at 100, and describes each hit", async () => {
    const v = await memos();
    expect(await ok("filter_memos", { limit: 1, offset: 1 })).toMatchObject({ hits: [{ name: "Park", filePath: "/tmp/park.pdf", url: null, date: "2024-01-01T00:00:00.000Z", tagIds: [v.place.id], tagNames: ["Place"] }], total: 3, hasMore: true });
    expect(await ok("filter_memos", { offset: 10 })).toEqual({ hits: [], total: 3, offset: 10, limit: 25, hasMore: false });
    expect(await ok("filter_memos", { offset: 1e20 })).toEqual({ hits: [], total: 3, offset: 1e20, limit: 25, hasMore: false });
    expect(await ok("filter_memos", { limit: 500 })).toMatchObject({ limit: 100, total: 3 });
  });

  it.each([
    [{ allTagIds: {} }, 'filter_memos: "allTagIds" must be an array of strings'],
    [{ hasUrl: "yes" }, 'filter_memos: "hasUrl" must be a boolean'],
    [{ dateFrom: 2024 }, 'filter_memos: "dateFrom" must be an ISO 8601 string'],
    [{ dateTo: "soon" }, 'filter_memos: "dateTo" must be a parseable ISO 8601 string'],
    [{ limit: 0 }, 'filter_memos: "limit" must be a positive integer'],
    [{ limit: 2.5 }, 'filter_memos: "limit" must be a positive integer'],
    [{ offset: -1 }, 'filter_memos: "offset" must be a non-negative integer'],
  ])("refuses %j", async (args, message) => {
    expect((await call("filter_memos", args)).structuredContent).toEqual({ message });
  });
});
