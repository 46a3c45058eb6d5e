import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { embeddings } from "../../app/ports";
import { NotFoundException, ValidationException } from "../../core/errors";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import { changeEdgeType, createEdge, reverseEdge } from "../../services/edge.service";
import { createEdgeType, listEdgeTypes } from "../../services/edgeType.service";
import { createNode, listEdgesOfNode, listNodes, type NodeRecord } from "../../services/node.service";
import { buildConnections, filterConnections, matchingCandidates, offersNewMemo, offersNewType } from "./connections";
import { createMemoAndLink } from "./linkOperations";

const hooks = { queueForReembedding: vi.fn() };

let t: TestDatabase;
let a: NodeRecord;
let b: NodeRecord;
let partOf: string;
let mentions: string;

beforeEach(async () => {
  hooks.queueForReembedding.mockClear();
  embeddings.fill({ ...embeddings.absent, queueForReembedding: hooks.queueForReembedding });
  t = await openTestDatabase();
  a = await createNode({ name: "Album" });
  b = await createNode({ name: "Band" });
  partOf = (await createEdgeType({ name: "part of", colorHex: "#10b981" })).id;
  mentions = (await createEdgeType({ name: "mentions", colorHex: "#14b8a6" })).id;
});
afterEach(async () => {
  embeddings.clear();
  await t.close();
});

async function failure(work: Promise<unknown>): Promise<ValidationException> {
  const error = await work.then(
    () => null,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(ValidationException);
  return error as ValidationException;
}

describe("reversing a link", () => {
  test("swaps its ends", async () => {
    const link = await createEdge({ fromNodeId: a.id, toNodeId: b.id, edgeTypeId: partOf });
    const reversed = await reverseEdge(link.id);
    expect([reversed.id, reversed.fromNodeId, reversed.toNodeId]).toEqual([link.id, b.id, a.id]);
  });

  test("fails when the same type already runs the other way", async () => {
    const link = await createEdge({ fromNodeId: a.id, toNodeId: b.id, edgeTypeId: partOf });
    await createEdge({ fromNodeId: b.id, toNodeId: a.id, edgeTypeId: partOf });
    const error = await failure(reverseEdge(link.id));
    expect(error.message).toBe("Cannot reverse this link");
    expect(error.issues).toEqual([{ path: "id", message: "A link of this type already runs the other way between these memos" }]);
    expect((await listEdgesOfNode(a.id)).find((e) => e.id === link.id)?.fromNodeId).toBe(a.id);
  });

  test("a link of another type the other way is no collision", async () => {
    const link = await createEdge({ fromNodeId: a.id, toNodeId: b.id, edgeTypeId: partOf });
    await createEdge({ fromNodeId: b.id, toNodeId: a.id, edgeTypeId: mentions });
    expect((await reverseEdge(link.id)).fromNodeId).toBe(b.id);
  });
});

describe("changing a link's type", () => {
  test("to the type it already has changes nothing", async () => {
    const link = await createEdge({ fromNodeId: a.id, toNodeId: b.id, edgeTypeId: partOf });
    expect(await changeEdgeType(link.id, partOf)).toEqual(link);
  });

  test("fails when a link of the new type already runs between the same memos", async () => {
    const link = await createEdge({ fromNodeId: a.id, toNodeId: b.id, edgeTypeId: partOf });
    await createEdge({ fromNodeId: a.id, toNodeId: b.id, edgeTypeId: mentions });
    const error = await failure(changeEdgeType(link.id, mentions));
    expect(error.message).toBe("Cannot change this link’s type");
    expect(error.issues).toEqual([{ path: "edgeTypeId", message: "A link of that type already runs between these memos" }]);
  });

  test("changes the type; unknown links and types are not found", async () => {
    const link = await createEdge({ fromNodeId: a.id, toNodeId: b.id, edgeTypeId: partOf });
    expect((await changeEdgeType(link.id, mentions)).edgeTypeId).toBe(mentions);
    await expect(changeEdgeType(link.id, "nope")).rejects.toThrow(new NotFoundException("edgeType", "nope"));
    await expect(changeEdgeType("gone", mentions)).rejects.toThrow("edge not found: gone");
    await expect(reverseEdge("gone")).rejects.toThrow("edge not found: gone");
  });
});

describe("connections", () => {
  test("show each link from this memo's side", async () => {
    const c = await createNode({ name: "Concert" });
    await createEdge({ fromNodeId: a.id, toNodeId: b.id, edgeTypeId: partOf });
    await createEdge({ fromNodeId: c.id, toNodeId: a.id, edgeTypeId: mentions });
    const connections = await buildConnections(a.id, await listEdgeTypes());
    const seen = connections.map((x) => [x.direction, x.otherNode?.name, x.edgeType?.name]);
    expect(seen.sort((x, y) => String(x[1]).localeCompare(String(y[1])))).toEqual([
      ["outgoing", "Band", "part of"],
      ["incoming", "Concert", "mentions"],
    ]);
    expect(filterConnections(connections, " MENT ").map((x) => x.otherNodeId)).toEqual([c.id]);
    expect(filterConnections(connections, "band").map((x) => x.otherNodeId)).toEqual([b.id]);
  });

  test("a memo already linked with a type is not offered again in that direction, but is the other way", async () => {
    await createEdge({ fromNodeId: a.id, toNodeId: b.id, edgeTypeId: partOf });
    const connections = await buildConnections(a.id, await listEdgeTypes());
    const candidates = [b];
    expect(matchingCandidates(candidates, connections, partOf, "outgoing", "")).toEqual([]);
    expect(matchingCandidates(candidates, connections, partOf, "incoming", "")).toEqual([b]);
    expect(matchingCandidates(candidates, connections, mentions, "outgoing", "ban")).toEqual([b]);
    // Its exact name still offers no "Create" row, although it is not offered itself.
    expect(offersNewMemo(candidates, " band ")).toBe(false);
    expect(offersNewMemo(candidates, "Bandana")).toBe(true);
  });

  test("a new link type is offered only for a name that no type has, in any case", async () => {
    const types = await listEdgeTypes();
    expect(offersNewType(types, "Part Of")).toBe(false);
    expect(offersNewType(types, "  ")).toBe(false);
    expect(offersNewType(types, "inspired by")).toBe(true);
  });

  test.each([
    ["a visible memo whose link fails", false, "no-such-type"],
    ["a hidden memo while the vault is absent", true, "partOf"],
  ])("creating a memo for %s leaves no memo behind, so a retry makes no second one", async (_case, hidden, type) => {
    const before = (await listNodes()).length;
    const owner = { id: a.id, hidden };
    await expect(createMemoAndLink(owner, "Tram 28", type === "partOf" ? partOf : type, "outgoing")).rejects.toThrow();
    await expect(createMemoAndLink(owner, "Tram 28", type === "partOf" ? partOf : type, "outgoing")).rejects.toThrow();
    expect((await listNodes()).length).toBe(before);
    expect(hooks.queueForReembedding).not.toHaveBeenCalled();
  });

  test("creating a memo to link names it, queues it and links it in the chosen direction", async () => {
    const id = await createMemoAndLink({ id: a.id, hidden: false }, "   ", partOf, "incoming");
    const [link] = await listEdgesOfNode(a.id);
    expect([link.fromNodeId, link.toNodeId]).toEqual([id, a.id]);
    const connections = await buildConnections(a.id, await listEdgeTypes());
    expect(connections[0].otherNode?.name).toBe("Untitled memo");
    expect(hooks.queueForReembedding).toHaveBeenCalledWith([id]);
  });
});
