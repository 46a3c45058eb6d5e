import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NotFoundException, ValidationException, VaultException } from "../core/errors";
import type { NodeRecord } from "../db/schema";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { withTransaction } from "../db/database";
import { images, vault, type HiddenMemoStore } from "./ports";
import { createEdges } from "./edge.service";
import { addTagsToNodes, addTagToNode } from "./nodeTag.service";
import { createTag, listTags } from "./tag.service";
import { addImpliedTag, listImpliedTags } from "./impliedTag.service";
import { ensureGenericLinkType } from "./seed.service";
import {
  createNode,
  createNodes,
  deleteNode,
  deleteNodeEmbeddings,
  describeMemoTime,
  formatDate,
  getNode,
  isValidRule,
  listEdges,
  listEdgesByIds,
  listEdgesOfNode,
  listNamesOfNodes,
  listMemoListing,
  listNodes,
  listTagsOfAllNodes,
  listTagsOfNode,
  memoIconFor,
  normalizeForSearch,
  normalizeSearchTerms,
  recurrenceToRule,
  shortUrl,
  trimOrNull,
  updateNode,
  updateNodeRow,
  type CreateNodeInput,
  type UpdateNodeInput,
} from "./node.service";

let t: TestDatabase;

beforeEach(async () => {
  t = await openTestDatabase();
});

afterEach(async () => {
  vault.clear();
  images.clear();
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

const day = (d: number) => new Date(2025, 2, d, 10, 0, 0);

describe("createNode", () => {
  it("stores the cleaned fields and answers the row", async () => {
    const row = await createNode({
      name: "  Trip  ",
      note: "**note**",
      date: day(5),
      dateEnd: day(6),
      recurrenceRule: "RRULE:FREQ=WEEKLY;BYDAY=MO",
      url: "  https://example.com/a  ",
      fileReference: { bookmark: "Ym9v", path: "/tmp/a.pdf" },
      location: { label: "   ", lat: 48.85, lng: 2.35 },
      searchTerms: ["Paris", "paris", " "],
    });
    expect(row).toMatchObject({
      name: "Trip",
      note: "**note**",
      hidden: false,
      url: "https://example.com/a",
      fileBookmark: "Ym9v",
      filePath: "/tmp/a.pdf",
      locationLabel: null,
      locationLat: 48.85,
      locationLng: 2.35,
      searchTerms: ["Paris"],
      coverImageHash: null,
      encryptedPayload: null,
    });
    expect(await getNode(row.id)).toEqual(row);
  });

  const cases: [string, Partial<CreateNodeInput> & Record<string, unknown>, { path: string; message: string }[]][] = [
    ["blank name", { name: "   " }, [{ path: "name", message: "Name is required" }]],
    ["missing name", { name: undefined }, [{ path: "name", message: "Name is required" }]],
    ["relative url", { url: "example.com" }, [{ path: "url", message: "Invalid input" }]],
    ["latitude out of range", { location: { lat: 91, lng: 0 } }, [{ path: "location.lat", message: "Invalid input" }]],
    [
      "empty file reference",
      { fileReference: { bookmark: "", path: "/x" } },
      [{ path: "fileReference.bookmark", message: "Invalid input" }],
    ],
    ["hidden on creation", { hidden: true as unknown as false }, [{ path: "hidden", message: "Invalid input" }]],
    ["date that is no date", { date: "2025-01-01" as unknown as Date }, [{ path: "date", message: "Invalid input" }]],
    ["search terms not a list", { searchTerms: "a" as unknown as string[] }, [{ path: "searchTerms", message: "Invalid input" }]],
    ["end without start", { dateEnd: day(5) }, [{ path: "dateEnd", message: "dateEnd requires date" }]],
    ["end before start", { date: day(6), dateEnd: day(5) }, [{ path: "dateEnd", message: "dateEnd must be on or after date" }]],
    [
      "rule without start",
      { recurrenceRule: "FREQ=DAILY" },
      [{ path: "recurrenceRule", message: "recurrenceRule requires date" }],
    ],
    [
      "unparsable rule",
      { date: day(5), recurrenceRule: "FREQ=DAILY;FOO=1" },
      [{ path: "recurrenceRule", message: "recurrenceRule must be a valid RFC 5545 RRULE" }],
    ],
    [
      "several failures at once",
      { name: "", dateEnd: day(5) },
      [
        { path: "name", message: "Name is required" },
        { path: "dateEnd", message: "dateEnd requires date" },
      ],
    ],
  ];

  it.each(cases)("refuses %s", async (_label, fields, issues) => {
    const error = await failure(createNode({ name: "ok", ...fields } as CreateNodeInput));
    expect(error.message).toBe("Invalid node input");
    expect(error.issues).toEqual(issues);
    expect(await listNodes()).toEqual([]);
  });

  it("accepts an end equal to the start", async () => {
    await expect(createNode({ name: "n", date: day(5), dateEnd: day(5) })).resolves.toBeTruthy();
  });
});

describe("batch writes", () => {
  const sqlCalls = () => t.bridge.calls.filter((c) => c.startsWith("plugin:sql|")).length;

  it("creates many memos in input order across statements, with their own creation times", async () => {
    const inputs = Array.from({ length: 450 }, (_, i) => ({
      name: `  Memo ${i} `,
      searchTerms: [`Term ${i}`],
      createdAt: new Date(Date.UTC(2020, 0, 1 + (i % 300))),
    }));
    const before = sqlCalls();
    const ids = await createNodes(inputs);
    expect(sqlCalls() - before).toBeLessThanOrEqual(2);
    const rows = (await Promise.all(ids.map((id) => getNode(id)))).map((r) => r!);
    expect(rows.map((r) => r.name)).toEqual(inputs.map((_, i) => `Memo ${i}`));
    expect(rows[449].createdAt).toEqual(inputs[449].createdAt);
    expect(rows[3].searchTerms).toEqual(normalizeSearchTerms(["Term 3"]));
    expect(rows[3].hidden).toBe(false);
    expect(new Set(ids).size).toBe(450);
    expect((t.sqlite.prepare("SELECT count(*) AS n FROM node").get() as { n: number }).n).toBe(450);
  });

  it("writes nothing when one input is invalid", async () => {
    await failure(createNodes([{ name: "Fine" }, { name: "   " }]));
    expect((t.sqlite.prepare("SELECT count(*) AS n FROM node").get() as { n: number }).n).toBe(0);
  });

  it("tags many memos with the same closure as one at a time", async () => {
    const [a, b, c] = [await createTag({ name: "a", colorHex: "#112233" }), await createTag({ name: "b", colorHex: "#112233" }), await createTag({ name: "c", colorHex: "#112233" })];
    await addImpliedTag({ tagId: a.id, impliedId: b.id });
    await addImpliedTag({ tagId: b.id, impliedId: c.id });
    const [one, many1, many2] = (await createNodes([{ name: "one" }, { name: "m1" }, { name: "m2" }])).map((id) => ({ id }));
    const implications = await listImpliedTags();
    await addTagToNode({ nodeId: one.id, tagId: a.id, impliedEdges: implications });
    await addTagsToNodes(
      [
        { nodeId: many1.id, tagId: a.id },
        { nodeId: many2.id, tagId: c.id },
        { nodeId: many2.id, tagId: c.id },
      ],
      implications,
    );
    const names = async (id: string) => (await listTagsOfNode(id)).map((tag) => tag.name).sort();
    expect(await names(many1.id)).toEqual(await names(one.id));
    expect(await names(many2.id)).toEqual(["c"]);
  });

  it("links many pairs, refusing a self-link and a repeated pair as one link at a time does", async () => {
    const [x, y, z] = (await createNodes([{ name: "x" }, { name: "y" }, { name: "z" }])).map((id) => ({ id }));
    const type = await ensureGenericLinkType();
    const link = (from: { id: string }, to: { id: string }) => ({ fromNodeId: from.id, toNodeId: to.id, edgeTypeId: type.id });
    await failure(createEdges([link(x, y), link(z, z)]));
    expect(await listEdges()).toHaveLength(0);
    await expect(createEdges([link(x, y), link(x, y)])).rejects.toThrow(/UNIQUE/);
    expect(await createEdges([link(x, y), link(y, x), link(x, z)])).toBe(3);
    expect(await listEdges()).toHaveLength(3);
  });
});

describe("updateNode", () => {
  let memo: NodeRecord;
  beforeEach(async () => {
    memo = await createNode({
      name: "memo",
      date: day(5),
      recurrenceRule: "FREQ=DAILY",
      location: { label: " Paris ", lat: 1, lng: 2 },
      fileReference: { bookmark: "b", path: "/p" },
    });
  });

  const refusals: [string, (m: NodeRecord) => UpdateNodeInput, string, { path: string; message: string }[]][] = [
    ["no field", (m) => ({ id: m.id }), "Invalid node update", [{ path: "", message: "Provide at least one field to update" }]],
    ["blank name", (m) => ({ id: m.id, name: " " }), "Invalid node update", [{ path: "name", message: "Name is required" }]],
    [
      "upper-case cover hash",
      (m) => ({ id: m.id, coverImageHash: "A".repeat(64) }),
      "Invalid node update",
      [{ path: "coverImageHash", message: "Cover image hash must be 64-char lowercase hex" }],
    ],
    [
      "invalid rule",
      (m) => ({ id: m.id, recurrenceRule: "nonsense" }),
      "Invalid node update",
      [{ path: "recurrenceRule", message: "recurrenceRule must be a valid RFC 5545 RRULE" }],
    ],
    [
      "clearing the start under a rule",
      (m) => ({ id: m.id, date: null }),
      "Invalid node update",
      [{ path: "recurrenceRule", message: "recurrenceRule requires date" }],
    ],
    [
      "an end before the stored start",
      (m) => ({ id: m.id, dateEnd: day(4) }),
      "Invalid node update",
      [{ path: "dateEnd", message: "dateEnd must be on or after date" }],
    ],
    [
      "hiding together with an edit",
      (m) => ({ id: m.id, hidden: true, name: "x" }),
      "Hiding a memo must be a standalone update",
      [{ path: "hidden", message: "Cannot edit other fields while hiding" }],
    ],
  ];

  it.each(refusals)("refuses %s", async (_label, input, summary, issues) => {
    const error = await failure(updateNode(input(memo)));
    expect(error.message).toBe(summary);
    expect(error.issues).toEqual(issues);
    expect(await getNode(memo.id)).toEqual(memo);
  });

  it("refuses an end on a memo without a start", async () => {
    const plain = await createNode({ name: "plain" });
    const error = await failure(updateNode({ id: plain.id, dateEnd: day(6) }));
    expect(error.issues).toEqual([{ path: "dateEnd", message: "dateEnd requires date" }]);
  });

  it("changes only the given fields, clears grouped ones with null and moves updatedAt", async () => {
    t.sqlite.prepare("UPDATE node SET updated_at = 100 WHERE id = ?").run(memo.id);
    const updated = await updateNode({ id: memo.id, location: null, fileReference: null, searchTerms: ["a", "A", "b"] });
    expect(updated).toMatchObject({
      name: "memo",
      locationLabel: null,
      locationLat: null,
      locationLng: null,
      fileBookmark: null,
      filePath: null,
      searchTerms: ["a", "b"],
      recurrenceRule: "FREQ=DAILY",
    });
    expect(updated.date).toEqual(memo.date);
    expect(updated.updatedAt.getTime()).toBeGreaterThan(100_000);
  });

  it("answers a visible memo unchanged for hidden false alone", async () => {
    expect(await updateNode({ id: memo.id, hidden: false })).toEqual(memo);
  });

  it("answers NotFoundException for a missing memo", async () => {
    await expect(updateNode({ id: "missing", name: "x" })).rejects.toThrow(new NotFoundException("node", "missing"));
  });

  it("hands note and cover changes to the image references", async () => {
    const noteChanged = vi.fn(async () => undefined);
    const coverChanged = vi.fn(async () => undefined);
    images.fill({ ...images.absent, noteChanged, coverChanged });
    const hash = "a".repeat(64);
    t.sqlite.prepare("INSERT INTO image (hash, ext, byte_size) VALUES (?, 'png', 1)").run(hash);
    await updateNode({ id: memo.id, note: "text", coverImageHash: hash });
    await updateNode({ id: memo.id, coverImageHash: null });
    expect(noteChanged).toHaveBeenCalledWith(memo.id, "text");
    expect(coverChanged.mock.calls).toEqual([
      [memo.id, null, hash],
      [memo.id, hash, null],
    ]);
  });

  describe("hidden memos", () => {
    let hooks: { [K in keyof HiddenMemoStore]: ReturnType<typeof vi.fn> };
    beforeEach(() => {
      const answer = async () => ({ ...memo, name: "from payload" });
      hooks = {
        upgradeLegacyPayloads: vi.fn(async () => undefined),
        hide: vi.fn(answer),
        hideMany: vi.fn(async () => undefined),
        unhide: vi.fn(answer),
        editHidden: vi.fn(answer),
        readHidden: vi.fn(answer),
        readHiddenListing: vi.fn(async () => []),
        afterNodeDeleted: vi.fn(async () => undefined),
      };
      vault.fill({ ...vault.absent, store: hooks as unknown as HiddenMemoStore });
    });
    const hideRow = () => t.sqlite.prepare("UPDATE node SET hidden = 1, name = '(hidden memo)' WHERE id = ?").run(memo.id);

    it("hides a visible memo only as a standalone update", async () => {
      await updateNode({ id: memo.id, hidden: true });
      expect(hooks.upgradeLegacyPayloads).toHaveBeenCalled();
      expect(hooks.hide).toHaveBeenCalledWith(memo.id);
    });

    it("refuses to unhide and edit at once", async () => {
      hideRow();
      const error = await updateNode({ id: memo.id, hidden: false, name: "x" }).catch((e: unknown) => e);
      expect(error).toBeInstanceOf(VaultException);
      expect(error).toMatchObject({ kind: "editWhileHidden", message: "Combine unhide with field edits in a separate update." });
      expect(hooks.unhide).not.toHaveBeenCalled();
    });

    it("routes unhide, edits and plain reads of a hidden memo to the vault", async () => {
      hideRow();
      await updateNode({ id: memo.id, hidden: false });
      expect(hooks.unhide).toHaveBeenCalledWith(memo.id);
      await updateNode({ id: memo.id, name: "new", searchTerms: ["x", "X"] });
      expect(hooks.editHidden).toHaveBeenCalledWith(memo.id, { name: "new", searchTerms: ["x"] });
      expect((await updateNode({ id: memo.id, hidden: true })).name).toBe("from payload");
      expect(hooks.readHidden).toHaveBeenCalled();
      expect((await getNode(memo.id))?.name).toBe("(hidden memo)");
    });

    it.each([
      ["an edit of a hidden memo", true, { name: "x" }],
      ["unhiding", true, { hidden: false }],
      ["hiding", false, { hidden: true }],
    ] as const)("refuses %s inside a larger transaction, leaving the vault untouched", async (_case, hidden, change) => {
      if (hidden) hideRow();
      const error = await withTransaction((tx) => updateNodeRow({ id: memo.id, ...change }, tx)).catch((e: unknown) => e);
      expect(error).toMatchObject({ name: "VaultException", kind: "editWhileHidden" });
      for (const hook of Object.values(hooks)) expect(hook).not.toHaveBeenCalled();
    });
  });
});

describe("reads and deletes", () => {
  it("lists memos in binary name order and leaves out only rows hidden with 1", async () => {
    t.sqlite.exec(`INSERT INTO node (id, name, hidden) VALUES
      ('1', 'banana', 0), ('2', 'Cherry', 0), ('3', 'apple', 1), ('4', 'Apple', 2)`);
    expect((await listNodes()).map((n) => n.name)).toEqual(["Apple", "Cherry", "apple", "banana"]);
    const visible = await listNodes({ includeHidden: false });
    expect(visible.map((n) => n.id)).toEqual(["4", "2", "1"]);
    expect(visible.some((n) => n.hidden)).toBe(false);
  });

  it("lists links oldest first, in a stable order within one second, and both directions of a memo", async () => {
    t.sqlite.exec(`
      INSERT INTO node (id, name) VALUES ('a', 'a'), ('b', 'b'), ('c', 'c');
      INSERT INTO edge_type (id, name, color_hex) VALUES ('t', 't', '#000000');
      INSERT INTO edge (id, created_at, from_node_id, to_node_id, edge_type_id) VALUES
        ('e3', 10, 'b', 'c', 't'), ('e2', 5, 'c', 'a', 't'), ('e1', 10, 'a', 'b', 't');`);
    expect((await listEdges()).map((e) => e.id)).toEqual(["e2", "e1", "e3"]);
    expect((await listEdgesOfNode("a")).map((e) => e.id)).toEqual(["e2", "e1"]);
  });

  it("reads the tags of one memo, and of all memos in a fixed number of statements", async () => {
    t.sqlite.exec(`
      INSERT INTO node (id, name) VALUES ('a', 'a'), ('b', 'b'), ('c', 'c');
      INSERT INTO tag (id, name, color_hex, description) VALUES ('t1', 'zeta', '#000000', 'last'), ('t2', 'alpha', '#111111', NULL);
      INSERT INTO node_tag (node_id, tag_id) VALUES ('a', 't1'), ('a', 't2'), ('b', 't1');`);
    expect((await listTagsOfNode("a")).map((tag) => tag.name)).toEqual(["alpha", "zeta"]);
    const before = t.bridge.calls.length;
    const all = await listTagsOfAllNodes();
    expect(t.bridge.calls.length - before).toBe(2);
    expect([...all.keys()].sort()).toEqual(["a", "b"]);
    expect(all.get("a")?.map((tag) => tag.id)).toEqual(["t2", "t1"]);
    expect(all.get("b")?.[0]).toMatchObject({ id: "t1", name: "zeta", colorHex: "#000000", description: "last" });
    expect(all.get("b")?.[0].createdAt).toBeInstanceOf(Date);
  });

  it("reads the names and links of given ids only, across statements, unknown ids left out", async () => {
    const values = Array.from({ length: 1200 }, (_, i) => `('n${i}', 'Memo ${i}', ${i === 7 ? 1 : 0})`).join(", ");
    t.sqlite.exec(`INSERT INTO node (id, name, hidden) VALUES ${values};
      INSERT INTO edge_type (id, name, color_hex) VALUES ('t', 't', '#000000');
      INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES ('e1', 'n1', 'n2', 't'), ('e2', 'n2', 'n3', 't');`);
    const wanted = [...Array.from({ length: 1100 }, (_, i) => `n${i}`), "n7", "gone"];
    const names = await listNamesOfNodes(wanted);
    expect(names.size).toBe(1100);
    expect(names.get("n1099")).toEqual({ name: "Memo 1099", hidden: false });
    expect(names.get("n7")).toEqual({ name: "Memo 7", hidden: true });
    expect(names.has("n1100") || names.has("gone")).toBe(false);
    expect((await listEdgesByIds(["e2", "nope"])).map((e) => [e.id, e.fromNodeId, e.toNodeId])).toEqual([["e2", "n2", "n3"]]);
  });

  describe("the whole memo list in compact form", () => {
    const seed = () =>
      t.sqlite.exec(`
        INSERT INTO tag (id, name, color_hex, description) VALUES ('t1', 'zeta', '#000000', 'last'), ('t2', 'alpha', '#111111', NULL), ('t3', 'Zulu', '#222222', NULL);
        INSERT INTO edge_type (id, name, color_hex) VALUES ('y1', 'about', '#000000'), ('y2', 'cites', '#111111');
        INSERT INTO image (hash, ext, byte_size) VALUES ('${"c".repeat(64)}', 'png', 7);
        INSERT INTO node (id, name, note, hidden, date, date_end, url, location_label, location_lat, location_lng, encrypted_payload,
                          cover_image_hash, recurrence_rrule, search_terms, file_bookmark, file_path, created_at, updated_at) VALUES
          ('a', 'Quote " and \\ back', 'line one' || char(10) || 'line "two"' || char(9) || 'tab', 0, 1741000000, 1741003600,
           'https://example.com/?q="x"', 'Zürich', 47.37689999999999, 8.541694000000001, NULL, '${"c".repeat(64)}',
           'FREQ=WEEKLY', '["alpha","Crème \\"brûlée\\""]', 'Ym9va21hcms=', '/home/me/a.pdf', 1750000000, 1750000100),
          ('b', 'émoji 🦊 name', NULL, 1, NULL, NULL, NULL, NULL, 0.30000000000000004, -0.0, '{"sealed":true}', NULL, NULL, 'not json', NULL, NULL, 1750000000, 1750000000),
          ('c', 'plain', '', 2, NULL, NULL, '', '', 2, 1e-300, NULL, NULL, NULL, '{"a":["x"]}', '', '', 1749990000, 1749990000),
          ('d', 'Apple', 'note', 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '[1,"kept",null]', NULL, NULL, 1740000000, 1740000001),
          ('e', 'fractions', NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '[]', NULL, NULL, 1740000000, 1740000000.25);
        INSERT INTO node_tag (node_id, tag_id) VALUES ('a', 't1'), ('a', 't2'), ('a', 't3'), ('b', 't1'), ('d', 't3');
        INSERT INTO edge (id, created_at, updated_at, from_node_id, to_node_id, edge_type_id) VALUES
          ('e3', 10, 11, 'b', 'c', 'y1'), ('e2', 5, 5, 'c', 'a', 'y2'), ('e1', 10, 12, 'a', 'b', 'y1'), ('e4', 10, 10, 'a', 'a', 'y2'),
          ('e5', 10, 12.5, 'e', 'd', 'y1');`);

    /** The listing, checked against the plain reads (whose tags of memos without a row it leaves out). */
    async function expectPlainReads() {
      const before = t.bridge.calls.length;
      const listing = await listMemoListing();
      const statements = t.bridge.calls.length - before;
      const nodes = await listNodes();
      const tags = await listTagsOfAllNodes();
      const tagsByNode = new Map(nodes.flatMap((n) => (tags.has(n.id) ? [[n.id, tags.get(n.id)!] as const] : [])));
      expect(listing).toEqual({ nodes, edges: await listEdges(), tagsByNode, tags: await listTags() });
      return { listing, statements };
    }

    it("holds the records the plain reads answer, in their order, from one state of the database", async () => {
      seed();
      const { listing, statements } = await expectPlainReads();
      // The listing itself and the tag records.
      expect(statements).toBe(2);
      expect(listing.nodes.map((n) => n.id)).toEqual(["d", "a", "e", "c", "b"]);
      expect(listing.nodes.find((n) => n.id === "b")?.locationLat).toBe(0.30000000000000004);
      expect(listing.edges.map((e) => e.id)).toEqual(["e2", "e1", "e3", "e4", "e5"]);
      expect(listing.edges.at(-1)?.updatedAt.getTime()).toBe(12_500);
      expect(listing.tagsByNode.get("a")?.map((tag) => tag.name)).toEqual(["Zulu", "alpha", "zeta"]);
    });

    // Each row beside the common ones: the one statement must carry it (the plain reads answer
    // only when it fails) and give back the records the plain reads make of it.
    it.each([
      ["search terms after white space", `search_terms = ' ["x", 2]'`],
      ["search terms that are JSON but no array", `search_terms = '"x"'`],
      ["search terms that start as an array but are no JSON", `search_terms = '["x"'`],
      ["search terms that hold a number", `search_terms = 7`],
      ["a text where a place's number belongs", `location_lat = 'north', location_lng = ''`],
      ["a place of whole numbers", `location_lat = 3, location_lng = -4`],
      ["times that are texts", `created_at = 'early', updated_at = 'late'`],
      ["a real creation with an integer change", `created_at = 1750000000.5, updated_at = 1750000001`],
      ["a hidden flag of another value", `hidden = 5`],
      ["row ids far apart, a change as its own value among them", `rowid = rowid * 1000003, updated_at = 'late', url = 'u'`],
      ["negative row ids, read first", `rowid = -rowid, date = 1741000000`],
    ])("carries %s", async (_case, change) => {
      seed();
      t.sqlite.exec(`UPDATE node SET ${change} WHERE id IN ('c', 'e')`);
      const { statements } = await expectPlainReads();
      expect(statements).toBe(2);
    });

    it("keeps each memo's own tags and link ends whatever the tags' and memos' row ids", async () => {
      seed();
      t.sqlite.exec(`
        UPDATE tag SET rowid = rowid * 99991;
        UPDATE node SET rowid = 7000001 - rowid WHERE id IN ('a', 'b');`);
      const { listing } = await expectPlainReads();
      expect(listing.tagsByNode.get("b")?.map((tag) => tag.id)).toEqual(["t1"]);
      expect(listing.edges.find((e) => e.id === "e3")).toMatchObject({ fromNodeId: "b", toNodeId: "c" });
    });

    it("names what a link or an assignment points at when its row is missing", async () => {
      seed();
      t.sqlite.pragma("foreign_keys = OFF");
      t.sqlite.exec(`
        INSERT INTO edge (id, created_at, from_node_id, to_node_id, edge_type_id) VALUES ('e9', 20, 'gone', 'a', 'no-type');
        INSERT INTO node_tag (node_id, tag_id) VALUES ('c', 'no-tag'), ('gone', 't1');`);
      const { listing } = await expectPlainReads();
      expect(listing.edges.at(-1)).toMatchObject({ fromNodeId: "gone", toNodeId: "a", edgeTypeId: "no-type" });
    });

    it("falls back to the plain reads for a value the compact form cannot carry", async () => {
      seed();
      t.sqlite.prepare("UPDATE node SET note = ? WHERE id = 'd'").run(Buffer.from([1, 2, 3]));
      const { listing } = await expectPlainReads();
      expect(listing.nodes.find((n) => n.id === "d")?.note).toEqual(await getNode("d").then((n) => n?.note));
    });

    it("is empty on an empty workspace", async () => {
      expect(await listMemoListing()).toEqual({ nodes: [], edges: [], tagsByNode: new Map(), tags: await listTags() });
    });
  });

  it("deletes a memo with its links, tags and embeddings, then reports it missing", async () => {
    const afterNodeDeleted = vi.fn(async () => undefined);
    vault.fill({ ...vault.absent, store: { ...vault.absent.store, afterNodeDeleted } });
    const a = await createNode({ name: "a" });
    const b = await createNode({ name: "b" });
    t.sqlite.exec(`
      INSERT INTO edge_type (id, name, color_hex) VALUES ('t', 't', '#000000');
      INSERT INTO tag (id, name, color_hex) VALUES ('g', 'g', '#000000');
      INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES ('e1', '${a.id}', '${b.id}', 't'), ('e2', '${b.id}', '${a.id}', 't');
      INSERT INTO node_tag (node_id, tag_id) VALUES ('${a.id}', 'g');
      INSERT INTO node_embedding (node_id, embedder_id, dimensions, vector_base64) VALUES ('${a.id}', 'x', 1, 'AA==');`);
    expect(await deleteNode(a.id)).toBe(a.id);
    expect(afterNodeDeleted).toHaveBeenCalledWith(a.id);
    const count = (table: string) => (t.sqlite.prepare(`SELECT count(*) AS n FROM ${table}`).get() as { n: number }).n;
    expect([count("edge"), count("node_tag"), count("node_embedding"), count("node")]).toEqual([0, 0, 0, 1]);
    await expect(deleteNode(a.id)).rejects.toThrow(`node not found: ${a.id}`);
  });

  it("deletes only the embeddings of the memo asked for", async () => {
    const a = await createNode({ name: "a" });
    const b = await createNode({ name: "b" });
    t.sqlite.exec(`INSERT INTO node_embedding (node_id, embedder_id, dimensions, vector_base64) VALUES
      ('${a.id}', 'x', 1, 'AA=='), ('${a.id}', 'y', 1, 'AA=='), ('${b.id}', 'x', 1, 'AA==')`);
    await deleteNodeEmbeddings(a.id);
    expect(t.sqlite.prepare("SELECT node_id FROM node_embedding").all()).toEqual([{ node_id: b.id }]);
  });
});

describe("helpers", () => {
  it("normalises search terms", () => {
    expect(normalizeSearchTerms(["Paris", "paris", " ", 7, "x".repeat(150)])).toEqual(["Paris", "x".repeat(100)]);
    const forty = Array.from({ length: 40 }, (_, i) => `term ${i}`);
    expect(normalizeSearchTerms(forty)).toEqual(forty.slice(0, 30));
    expect(normalizeSearchTerms(undefined)).toEqual([]);
    expect([trimOrNull("  a "), trimOrNull("   "), trimOrNull(null), trimOrNull(undefined)]).toEqual(["a", null, null, null]);
  });

  it.each([
    ["Crème Brûlée", "creme brulee"],
    ["ÅNGSTRÖM", "angstrom"],
    ["Ça va? Ñandú", "ca va? nandu"],
    ["plain", "plain"],
    ["a^b`c", "abc"],
    ["İstanbul", "istanbul"],
    ["Cafe\u0301 au lait", "cafe au lait"],
  ])("normalizeForSearch(%s) is %s", (text, expected) => {
    expect(normalizeForSearch(text)).toBe(expected);
  });

  it("normalizeForSearch answers what decomposing the whole text answers", () => {
    const whole = (t: string) => t.normalize("NFD").replace(/\p{Diacritic}/gu, "").toLowerCase();
    const parts = ["a", "Σ", "ς", "İ", "é", "e\u0301", "^", "`", "Ä", "\u0300", "ß", "ǅ", "ﬁ", "ῼ", " ", "Z", "\u0345"];
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) % parts.length;
    for (let i = 0; i < 3000; i++) {
      const text = Array.from({ length: 1 + (i % 9) }, () => parts[next()]).join("");
      expect(normalizeForSearch(text), JSON.stringify(text)).toBe(whole(text));
    }
    const ascii = [...Array.from({ length: 128 }, (_, c) => String.fromCharCode(c)), "a^b`c", "Crème Brûlée", "ZÜRICH"];
    for (const text of ascii) expect(normalizeForSearch(text), JSON.stringify(text)).toBe(whole(text));
  });

  it.each([
    [{ freq: "WEEKLY", byWeekDay: ["MO", "TH"] }, "RRULE:FREQ=WEEKLY;INTERVAL=1;BYDAY=MO,TH"],
    [
      { freq: "YEARLY", interval: 2, byMonth: [1, 6], byMonthDay: [15], count: 3 },
      "RRULE:FREQ=YEARLY;INTERVAL=2;BYMONTH=1,6;BYMONTHDAY=15;COUNT=3",
    ],
    [{ freq: "DAILY", interval: null, until: "2025-12-31T23:30:00Z" }, "RRULE:FREQ=DAILY;INTERVAL=1;UNTIL=20251231T233000Z"],
  ] as const)("recurrenceToRule(%j) is %s", (recurrence, expected) => {
    expect(recurrenceToRule(recurrence as Parameters<typeof recurrenceToRule>[0])).toBe(expected);
    expect(isValidRule(expected)).toBe(true);
  });

  it("leaves out an empty list, which constrains nothing", () => {
    const rule = recurrenceToRule({ freq: "WEEKLY", interval: 2, byWeekDay: [], byMonth: [], byMonthDay: [] });
    expect(rule).toBe("RRULE:FREQ=WEEKLY;INTERVAL=2");
    expect(isValidRule(rule)).toBe(true);
  });

  it.each([
    ["an until that is no date", { freq: "DAILY", until: "someday" }],
    ["a count of no occurrence", { freq: "DAILY", count: 0 }],
    ["a count that is no whole number", { freq: "DAILY", count: 1.5 }],
  ] as const)("refuses %s", (_name, recurrence) => {
    expect(() => recurrenceToRule(recurrence as Parameters<typeof recurrenceToRule>[0])).toThrow(ValidationException);
  });

  it.each([
    ["FREQ=WEEKLY;BYDAY=MO", true],
    ["RRULE:FREQ=DAILY;INTERVAL=2", true],
    ["RRULE:FREQ=MONTHLY;UNTIL=20251231T000000Z", true],
    ["", false],
    ["RRULE:", false],
    ["FREQ=WEEKLY;FOO=1", false],
    ["INTERVAL=2", false],
    ["FREQ=BOGUS", false],
    ["FREQ=DAILY;COUNT=abc", false],
    ["FREQ=DAILY;BYDAY=XX", false],
    ["FREQ=DAILY;INTERVAL=0", false],
    ["FREQ=DAILY;COUNT=0", false],
    ["FREQ=DAILY;COUNT=1", true],
    ["DTSTART:20250101T000000Z\nRRULE:FREQ=DAILY", false],
  ])("isValidRule(%j) is %s", (rule, expected) => {
    expect(isValidRule(rule)).toBe(expected);
  });

  it.each([
    [{ date: null, dateEnd: null, recurrenceRule: null }, ""],
    [{ date: day(5), dateEnd: day(5), recurrenceRule: null }, "05/03/2025"],
    [{ date: day(5), dateEnd: day(6), recurrenceRule: null }, "05/03/2025 → 06/03/2025"],
    [{ date: day(5), dateEnd: day(4), recurrenceRule: null }, "05/03/2025"],
    [{ date: day(5), dateEnd: null, recurrenceRule: "FREQ=BOGUS" }, "05/03/2025 · (custom recurrence)"],
    [{ date: day(5), dateEnd: null, recurrenceRule: "RRULE:FREQ=WEEKLY;BYDAY=MO" }, "05/03/2025 · every week on Monday"],
  ])("describeMemoTime(%j) is %s", (time, expected) => {
    expect(describeMemoTime(time)).toBe(expected);
  });

  it("formats dates day first with four-digit years", () => {
    expect(formatDate(new Date(987, 0, 9))).toBe("09/01/0987");
  });

  it.each([
    [{ tagNames: ["Place"] }, "mapPin"],
    [{ locationLabel: "Paris", url: "https://youtube.com/watch?v=1" }, "mapPin"],
    [{ tagNames: ["restaurant"], url: "https://x.org" }, "mapPin"],
    [{ url: "https://www.youtube.com/@channel" }, "youtube"],
    [{ url: "https://www.YouTube.com/WATCH?v=1" }, "video"],
    [{ url: "https://youtu.be/abc", tagNames: ["video"] }, "video"],
    [{ url: "https://maps.google.com/?q=x" }, "mapPin"],
    [{ url: "https://www.openstreetmap.org/#map=5/1/2" }, "mapPin"],
    [{ url: "https://www.linkedin.com/in/someone" }, "briefcase"],
    [{ url: "https://careers.example.com/role" }, "briefcase"],
    [{ url: "https://example.com", tagNames: ["Video"] }, "video"],
    [{ tagNames: ["my youtube picks"] }, "youtube"],
    [{ tagNames: ["Employer"] }, "briefcase"],
    [{ url: "https://example.com" }, "globe"],
    [{ url: "not a url" }, "globe"],
    [{ locationLabel: "  " }, "memo"],
    [{}, "memo"],
  ])("memoIconFor(%j) is %s", (memo, expected) => {
    expect(memoIconFor(memo)).toBe(expected);
  });

  it.each([
    ["https://www.example.com/", "example.com"],
    ["https://www.example.com:8080/a/b?q=1#f", "example.com/a/b"],
    ["http://sub.example.org", "sub.example.org"],
    ["nope", null],
  ])("shortUrl(%s) is %s", (url, expected) => {
    expect(shortUrl(url)).toBe(expected);
  });
});
