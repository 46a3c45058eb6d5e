import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { vault } from "../../app/ports";
import { failureMessage } from "../../ipc";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import { createEdge, listEdges } from "../../services/edge.service";
import { createEdgeType } from "../../services/edgeType.service";
import { addImpliedTag } from "../../services/impliedTag.service";
import { createNode, listNodes, listTagsOfNode } from "../../services/node.service";
import { addTagToNode } from "../../services/nodeTag.service";
import { createTag } from "../../services/tag.service";
import {
  addTagToMemos,
  bulkQueueLabel,
  deleteMemos,
  linkMemosTo,
  removeTagFromMemos,
} from "./bulkActions";
import { loadMemoData } from "../loadMemos";
import type { MemoRow } from "../memoRow";

let t: TestDatabase;

beforeEach(async () => {
  t = await openTestDatabase();
});

afterEach(async () => {
  vault.clear();
  await t.close();
});

async function memos(...names: string[]): Promise<string[]> {
  const ids: string[] = [];
  for (const name of names) ids.push((await createNode({ name })).id);
  return ids;
}

async function rowsOf(ids: readonly string[]): Promise<MemoRow[]> {
  const data = await loadMemoData({ unlocked: true });
  return ids.map((id) => data.rows.find((r) => r.node.id === id)!);
}

const tagNames = async (id: string) => (await listTagsOfNode(id)).map((t) => t.name);

describe("loadMemoData", () => {
  it("reads newest first with tags by name and covers, leaving hidden memos out while locked", async () => {
    const [old, mid, hidden] = await memos("Old", "Mid", "Secret");
    t.sqlite.prepare("UPDATE node SET created_at = ? WHERE id = ?").run(1_000, old);
    t.sqlite.prepare("UPDATE node SET created_at = ? WHERE id = ?").run(2_000, mid);
    t.sqlite.prepare("UPDATE node SET hidden = 1 WHERE id = ?").run(hidden);
    const hash = "a".repeat(64);
    t.sqlite.prepare("INSERT INTO image (hash, ext, byte_size) VALUES (?, 'png', 42)").run(hash);
    t.sqlite.prepare("UPDATE node SET cover_image_hash = ? WHERE id = ?").run(hash, mid);
    const zeta = await createTag({ name: "zeta", colorHex: "#6366f1" });
    const alpha = await createTag({ name: "alpha", colorHex: "#10b981" });
    await addTagToNode({ nodeId: mid, tagId: zeta.id });
    await addTagToNode({ nodeId: mid, tagId: alpha.id });

    const data = await loadMemoData({ unlocked: false });
    expect(data.rows.map((r) => r.node.name)).toEqual(["Mid", "Old"]);
    expect(data.rows[0].tags.map((t) => t.name)).toEqual(["alpha", "zeta"]);
    expect(data.rows[0].coverImage).toEqual({ hash, ext: "png", byteSize: 42 });
    expect(data.rows[1].coverImage).toBeNull();
    expect((await loadMemoData({ unlocked: true })).rows.map((r) => r.node.name)).toContain("Secret");
  });

  it("takes the same number of reads for 3 memos as for 40", async () => {
    const reads = async () => {
      const before = t.bridge.calls.length;
      await loadMemoData({ unlocked: false });
      return t.bridge.calls.length - before;
    };
    const tag = await createTag({ name: "t", colorHex: "#6366f1" });
    for (const id of await memos("a", "b", "c")) await addTagToNode({ nodeId: id, tagId: tag.id });
    const few = await reads();
    for (const id of await memos(...Array.from({ length: 37 }, (_, i) => `m${i}`))) await addTagToNode({ nodeId: id, tagId: tag.id });
    expect(await reads()).toBe(few);
  });
});

describe("bulk tags", () => {
  it("adds a tag with what it implies to every memo", async () => {
    const ids = await memos("a", "b");
    const musician = await createTag({ name: "musician", colorHex: "#6366f1" });
    const person = await createTag({ name: "person", colorHex: "#10b981" });
    await addImpliedTag({ tagId: musician.id, impliedId: person.id });
    const result = await addTagToMemos(await rowsOf(ids), musician.id);
    expect(result).toEqual({ done: ids, error: null });
    for (const id of ids) expect(await tagNames(id)).toEqual(["musician", "person"]);
  });

  it("removes a tag only from the memos that carry it and counts those", async () => {
    const ids = await memos("a", "b", "c", "d", "e");
    const tag = await createTag({ name: "x", colorHex: "#6366f1" });
    await addTagToNode({ nodeId: ids[1], tagId: tag.id });
    await addTagToNode({ nodeId: ids[3], tagId: tag.id });
    const result = await removeTagFromMemos(await rowsOf(ids), tag.id);
    expect(result).toEqual({ done: [ids[1], ids[3]], error: null });
    for (const id of ids) expect(await tagNames(id)).toEqual([]);
  });
});

describe("bulk link", () => {
  it("skips the target and links that already exist; hidden memos get it in their payload", async () => {
    const [target, linked, fresh, hidden] = await memos("Target", "Linked", "Fresh", "Hidden");
    const type = await createEdgeType({ name: "about", colorHex: "#6366f1" });
    const other = await createEdgeType({ name: "other", colorHex: "#10b981" });
    await createEdge({ fromNodeId: linked, toNodeId: target, edgeTypeId: type.id });
    await createEdge({ fromNodeId: fresh, toNodeId: target, edgeTypeId: other.id });
    t.sqlite.prepare("UPDATE node SET hidden = 1 WHERE id = ?").run(hidden);
    const sealed: string[] = [];
    vault.fill({
      ...vault.absent,
      edits: {
        addLink: async (from, to, edgeTypeId) => void sealed.push(`${from}->${to}:${edgeTypeId}`),
        addTag: async () => {},
        removeTag: async () => {},
      },
    });

    const data = await loadMemoData({ unlocked: true });
    const result = await linkMemosTo(await rowsOf([target, linked, fresh, hidden]), target, type.id, data.edges);
    expect(result.error).toBeNull();
    expect(result.done).toEqual([fresh, hidden]);
    expect(sealed).toEqual([`${hidden}->${target}:${type.id}`]);
    const links = (await listEdges()).filter((e) => e.edgeTypeId === type.id).map((e) => e.fromNodeId);
    expect(links.sort()).toEqual([linked, fresh].sort());
  });
});

describe("bulk delete", () => {
  it("stops at the first failure: memos before it are gone, the rest stay", async () => {
    const ids = await memos("First", "Protected", "Third");
    t.sqlite.exec(
      "CREATE TRIGGER keep BEFORE DELETE ON node WHEN old.name = 'Protected' BEGIN SELECT RAISE(ABORT, 'This memo is protected'); END;",
    );
    const result = await deleteMemos(ids);
    expect(result.done).toEqual([ids[0]]);
    expect(failureMessage(result.error, "Failed to delete the selected memos")).toContain("This memo is protected");
    expect((await listNodes()).map((n) => n.name).sort()).toEqual(["Protected", "Third"]);
  });

  it("reports a memo deleted meanwhile with the service's message", async () => {
    const [a] = await memos("a");
    const result = await deleteMemos([a, "missing-id"]);
    expect(result.done).toEqual([a]);
    expect(failureMessage(result.error, "fallback")).toBe("node not found: missing-id");
  });
});

describe("bulkQueueLabel", () => {
  const row = { node: { id: "m1", name: "Espresso" } } as MemoRow;
  it.each([
    [["m1"], "Espresso"],
    [["gone"], "1 memo"],
    [["m1", "m2"], "2 memos"],
  ])("%j", (ids, label) => {
    expect(bulkQueueLabel(ids, [row])).toBe(label);
  });
});
