// Tags, link types, implications, tag assignments, links and the palette.

import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { NotFoundException, ValidationException } from "../core/errors";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { createEdge, deleteEdge } from "./edge.service";
import { createEdgeType, deleteEdgeType, edgeTypeUsageCounts, listEdgeTypes, updateEdgeType } from "./edgeType.service";
import { addImpliedTag, impliedClosure, listImpliedTags, removeImpliedTag, ASSIGNMENTS_PER_STATEMENT, tagsRemovedWith } from "./impliedTag.service";
import { addTagToNode, removeTagFromNode } from "./nodeTag.service";
import { PALETTE, paletteColorFor, randomPaletteColor } from "./palette";
import { createTag, deleteTag, listTags, tagUsageCounts, updateTag } from "./tag.service";

let t: TestDatabase;

beforeEach(async () => {
  t = await openTestDatabase();
  // Start from an empty vocabulary rather than the seed migration's rows.
  t.sqlite.exec("DELETE FROM implied_tag; DELETE FROM tag; DELETE FROM edge_type;");
});

afterEach(async () => {
  await t.close();
});

async function failure(promise: Promise<unknown>): Promise<ValidationException> {
  const error = await promise.then(
    () => null,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(ValidationException);
  return error as ValidationException;
}

const tagsOf = (nodeId: string) =>
  (t.sqlite.prepare("SELECT tag_id FROM node_tag WHERE node_id = ? ORDER BY tag_id").all(nodeId) as { tag_id: string }[]).map(
    (r) => r.tag_id,
  );

/** Tags A, B, C, X, Y (ids equal their names) without implications. */
function seedTags(...ids: string[]) {
  const insert = t.sqlite.prepare("INSERT INTO tag (id, name, color_hex) VALUES (?, ?, '#000000')");
  for (const id of ids) insert.run(id, id);
}

function seedNodes(...ids: string[]) {
  const insert = t.sqlite.prepare("INSERT INTO node (id, name) VALUES (?, ?)");
  for (const id of ids) insert.run(id, id);
}

describe("tags and link types", () => {
  const services = [
    ["tag", createTag, updateTag, "Invalid tag input", "Invalid tag update"],
    ["edge type", createEdgeType, updateEdgeType, "Invalid edge type input", "Invalid edge type update"],
  ] as const;

  describe.each(services)("%s input", (_kind, create, update, createSummary, updateSummary) => {
    it.each([
      ["a name of 256 characters and a capital colour", { name: "n".repeat(256), colorHex: "#ABCDEF" }, null],
      ["a blank name", { name: "  ", colorHex: "#abcdef" }, [{ path: "name", message: "Name is required" }]],
      ["257 characters", { name: "n".repeat(257), colorHex: "#abcdef" }, [{ path: "name", message: "Name must be 256 characters or fewer" }]],
      ["three hex digits", { name: "n", colorHex: "#abc" }, [{ path: "colorHex", message: "Color must be a hex value like #1a2b3c" }]],
      ["no colour", { name: "n" }, [{ path: "colorHex", message: "Invalid input" }]],
    ])("with %s", async (_label, input, issues) => {
      const attempt = create(input as { name: string; colorHex: string });
      if (!issues) {
        await expect(attempt).resolves.toMatchObject({ name: input.name, colorHex: input.colorHex, description: null });
        return;
      }
      const error = await failure(attempt);
      expect(error.message).toBe(createSummary);
      expect(error.issues).toEqual(issues);
    });

    it("trims names and descriptions, keeping an empty description as empty text", async () => {
      const row = await create({ name: "  music ", description: "   ", colorHex: "#abcdef" });
      expect(row).toMatchObject({ name: "music", description: "" });
      const renamed = await update({ id: row.id, description: null, name: " tunes " });
      expect(renamed).toMatchObject({ id: row.id, name: "tunes", description: null, colorHex: "#abcdef" });
    });

    it("refuses an update without fields and answers NotFoundException for a missing record", async () => {
      const error = await failure(update({ id: "x" }));
      expect(error.message).toBe(updateSummary);
      expect(error.issues).toEqual([{ path: "", message: "Provide at least one field to update" }]);
      await expect(update({ id: "missing", name: "n" })).rejects.toBeInstanceOf(NotFoundException);
    });
  });

  it("lists by name, counts uses and deletes with cascades", async () => {
    seedNodes("m1", "m2");
    const b = await createTag({ name: "b", colorHex: "#000000" });
    const a = await createTag({ name: "a", colorHex: "#000000" });
    const unused = await createTag({ name: "c", colorHex: "#000000" });
    await addTagToNode({ nodeId: "m1", tagId: a.id });
    await addTagToNode({ nodeId: "m2", tagId: a.id });
    await addTagToNode({ nodeId: "m1", tagId: b.id });
    await addImpliedTag({ tagId: b.id, impliedId: unused.id });
    expect((await listTags()).map((tag) => tag.name)).toEqual(["a", "b", "c"]);
    expect(await tagUsageCounts()).toEqual(
      new Map([
        [a.id, 2],
        [b.id, 1],
        [unused.id, 1],
      ]),
    );
    expect(await deleteTag(unused.id)).toBe(unused.id);
    expect(await listImpliedTags()).toEqual([]);
    expect(tagsOf("m1").sort()).toEqual([a.id, b.id].sort());
    await expect(deleteTag(unused.id)).rejects.toThrow(`tag not found: ${unused.id}`);
  });

  it("deletes the links of a deleted link type", async () => {
    seedNodes("a", "b", "c");
    const type = await createEdgeType({ name: "knows", colorHex: "#000000" });
    const other = await createEdgeType({ name: "cites", colorHex: "#000000" });
    for (const [from, to] of [["a", "b"], ["b", "a"], ["a", "c"], ["c", "a"], ["b", "c"]])
      await createEdge({ fromNodeId: from, toNodeId: to, edgeTypeId: type.id });
    await createEdge({ fromNodeId: "a", toNodeId: "b", edgeTypeId: other.id });
    expect(await edgeTypeUsageCounts()).toEqual(
      new Map([
        [type.id, 5],
        [other.id, 1],
      ]),
    );
    await deleteEdgeType(type.id);
    expect((await listEdgeTypes()).map((x) => x.name)).toEqual(["cites"]);
    expect(t.sqlite.prepare("SELECT count(*) AS n FROM edge").get()).toEqual({ n: 1 });
    await expect(deleteEdgeType(type.id)).rejects.toThrow(`edgeType not found: ${type.id}`);
  });
});

describe("links", () => {
  beforeEach(() => {
    seedNodes("a", "b");
    t.sqlite.exec("INSERT INTO edge_type (id, name, color_hex) VALUES ('t', 't', '#000000')");
  });

  it("refuses a link from a memo to itself and empty ends", async () => {
    const self = await failure(createEdge({ fromNodeId: "a", toNodeId: "a", edgeTypeId: "t" }));
    expect(self.message).toBe("Invalid edge input");
    expect(self.issues).toEqual([{ path: "toNodeId", message: "An edge cannot connect a node to itself" }]);
    const empty = await failure(createEdge({ fromNodeId: "", toNodeId: "b", edgeTypeId: "t" }));
    expect(empty.issues).toEqual([{ path: "fromNodeId", message: "Invalid input" }]);
  });

  it("allows the reverse direction but not a second link of one type and direction", async () => {
    const link = await createEdge({ fromNodeId: "a", toNodeId: "b", edgeTypeId: "t" });
    await createEdge({ fromNodeId: "b", toNodeId: "a", edgeTypeId: "t" });
    await expect(createEdge({ fromNodeId: "a", toNodeId: "b", edgeTypeId: "t" })).rejects.toThrow(/UNIQUE constraint failed/);
    expect(await deleteEdge(link.id)).toBe(link.id);
    await expect(deleteEdge(link.id)).rejects.toThrow(`edge not found: ${link.id}`);
  });
});

describe("implication closure", () => {
  const chain = [
    { tagId: "A", impliedId: "B" },
    { tagId: "B", impliedId: "C" },
  ];

  it.each([
    [["A"], ["A", "B", "C"]],
    [["C", "A"], ["C", "A", "B"]],
    [["A", "A", "B"], ["A", "B", "C"]],
    [["Z"], ["Z"]],
  ])("closure of %j is %j", (seeds, expected) => {
    expect(impliedClosure(seeds, chain)).toEqual(expected);
  });

  it("visits a diamond once, in breadth-first order", () => {
    const diamond = [
      { tagId: "A", impliedId: "C" },
      { tagId: "A", impliedId: "B" },
      { tagId: "B", impliedId: "D" },
      { tagId: "C", impliedId: "D" },
    ];
    expect(impliedClosure(["A"], diamond)).toEqual(["A", "C", "B", "D"]);
  });

  it("removes a tag together with the present tags that bring it", () => {
    expect(tagsRemovedWith("B", ["A", "B", "C"], chain)).toEqual(["B", "A"]);
    expect(tagsRemovedWith("C", ["A", "B", "C"], chain)).toEqual(["C", "A", "B"]);
  });
});

describe("implications", () => {
  beforeEach(async () => {
    seedTags("A", "B", "C", "X", "Y", "Z");
    await addImpliedTag({ tagId: "A", impliedId: "B" });
    await addImpliedTag({ tagId: "B", impliedId: "C" });
  });

  it.each([
    [{ tagId: "C", impliedId: "A" }, "Cannot add this implication: it would create a cycle", "Cycle detected"],
    [{ tagId: "A", impliedId: "A" }, "A tag cannot imply itself", "A tag cannot imply itself"],
    [{ tagId: "A", impliedId: "B" }, "That implication already exists", "That implication already exists"],
  ])("refuses %j", async (pair, message, issue) => {
    const error = await failure(addImpliedTag(pair));
    expect(error.message).toBe(message);
    expect(error.issues).toEqual([{ path: "impliedId", message: issue }]);
    expect(await listImpliedTags()).toHaveLength(2);
  });

  it("names the missing tag, the implying one first", async () => {
    await expect(addImpliedTag({ tagId: "nope", impliedId: "gone" })).rejects.toThrow("tag not found: nope");
    await expect(addImpliedTag({ tagId: "A", impliedId: "gone" })).rejects.toThrow("tag not found: gone");
    const empty = await failure(addImpliedTag({ tagId: "", impliedId: "A" }));
    expect(empty.message).toBe("Invalid implied-tag input");
  });

  it("back-fills memos carrying the implying tag with the whole closure", async () => {
    seedNodes("m1", "m2", "m3", "onlyY");
    await addImpliedTag({ tagId: "Y", impliedId: "Z" });
    for (const m of ["m1", "m2", "m3"]) await addTagToNode({ nodeId: m, tagId: "X" });
    await addTagToNode({ nodeId: "onlyY", tagId: "Y" });
    t.sqlite.exec("DELETE FROM node_tag WHERE node_id = 'onlyY' AND tag_id = 'Z'");
    const row = await addImpliedTag({ tagId: "X", impliedId: "Y" });
    expect(row).toMatchObject({ tagId: "X", impliedId: "Y" });
    for (const m of ["m1", "m2", "m3"]) expect(tagsOf(m)).toEqual(["X", "Y", "Z"]);
    expect(tagsOf("onlyY")).toEqual(["Y"]);
  });

  it("adds nothing new where the memo already carries the closure", async () => {
    seedNodes("m");
    await addTagToNode({ nodeId: "m", tagId: "A" });
    expect(tagsOf("m")).toEqual(["A", "B", "C"]);
    const count = () => (t.sqlite.prepare("SELECT count(*) AS n FROM node_tag").get() as { n: number }).n;
    const before = count();
    await addImpliedTag({ tagId: "A", impliedId: "C" });
    expect(count()).toBe(before);
  });

  it("back-fills more rows than one statement carries, all or nothing", async () => {
    // Two closure tags each: more assignments than one statement carries, and more than SQLite
    // could bind as two parameters per row (32,766).
    const memos = 16_400;
    expect(memos * 2).toBeGreaterThan(ASSIGNMENTS_PER_STATEMENT);
    const insertNode = t.sqlite.prepare("INSERT INTO node (id, name) VALUES (?, 'm')");
    const insertTag = t.sqlite.prepare("INSERT INTO node_tag (node_id, tag_id) VALUES (?, 'X')");
    t.sqlite.transaction(() => {
      for (let i = 0; i < memos; i++) {
        insertNode.run(`m${i}`);
        insertTag.run(`m${i}`);
      }
    })();
    await addImpliedTag({ tagId: "Y", impliedId: "Z" });
    await addImpliedTag({ tagId: "X", impliedId: "Y" });
    expect(t.sqlite.prepare("SELECT count(*) AS n FROM node_tag").get()).toEqual({ n: memos * 3 });

    // A back-fill that fails half-way leaves neither the pair nor any assignment behind.
    t.sqlite.exec(`CREATE TRIGGER stop AFTER INSERT ON node_tag WHEN NEW.node_id = 'm${memos - 1}' AND NEW.tag_id = 'C'
      BEGIN SELECT RAISE(ABORT, 'disk full'); END`);
    await expect(addImpliedTag({ tagId: "X", impliedId: "C" })).rejects.toThrow("disk full");
    expect(await listImpliedTags()).not.toContainEqual({ tagId: "X", impliedId: "C" });
    expect(t.sqlite.prepare("SELECT count(*) AS n FROM node_tag WHERE tag_id = 'C'").get()).toEqual({ n: 0 });
  });

  it("removes one pair and keeps the tags it gave", async () => {
    seedNodes("m");
    await addTagToNode({ nodeId: "m", tagId: "A" });
    expect(await removeImpliedTag({ tagId: "A", impliedId: "B" })).toMatchObject({ tagId: "A", impliedId: "B" });
    expect(tagsOf("m")).toEqual(["A", "B", "C"]);
    await expect(removeImpliedTag({ tagId: "A", impliedId: "B" })).rejects.toThrow("impliedTag not found: A → B");
  });

  it("takes a tag off a memo with the tags that bring it", async () => {
    seedNodes("m");
    await addTagToNode({ nodeId: "m", tagId: "A" });
    await removeTagFromNode({ nodeId: "m", tagId: "B" });
    expect(tagsOf("m")).toEqual(["C"]);
  });
});

describe("palette", () => {
  it.each([
    ["", "#f97316"],
    ["a", "#10b981"],
    ["hello world", "#a855f7"],
    // Overflows to a negative 32-bit value: the colour comes from its absolute value.
    ["temp-tag-1", "#6366f1"],
  ])("paletteColorFor(%j) is %s", (text, colour) => {
    expect(paletteColorFor(text)).toBe(colour);
  });

  it("never answers the same random colour twice in a row", () => {
    const stuck = () => 0.3;
    const answers = Array.from({ length: 6 }, () => randomPaletteColor(stuck));
    for (let i = 1; i < answers.length; i++) expect(answers[i]).not.toBe(answers[i - 1]);
    for (const colour of answers) expect(PALETTE).toContain(colour);
    let previous = randomPaletteColor();
    for (let i = 0; i < 200; i++) {
      const next = randomPaletteColor();
      expect(next).not.toBe(previous);
      previous = next;
    }
  });
});
