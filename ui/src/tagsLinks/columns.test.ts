// The columns' operations on a real SQLite workspace: what the lists, counts and errors become.

import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { edgeTypeVocabulary, type EdgeTypeRecord } from "../services/edgeType.service";
import { PALETTE } from "../services/palette";
import { tagVocabulary, type TagRecord } from "../services/tag.service";
import { TagsColumn, VocabularyColumn, type HiddenSide } from "./columns";

let t: TestDatabase;

/** The vault's side as it is with no hidden memo, or with some behind a locked vault. */
function hiddenSide(options: { unlocked?: boolean; anyHidden?: boolean; counts?: Record<string, number> } = {}) {
  const forgotten: string[] = [];
  const side: HiddenSide = {
    unlocked: () => options.unlocked ?? false,
    anyHidden: async () => options.anyHidden ?? false,
    counts: async () => new Map(Object.entries(options.counts ?? {})),
    forget: async (id) => {
      forgotten.push(id);
    },
  };
  return { side, forgotten };
}

beforeEach(async () => {
  t = await openTestDatabase();
  t.sqlite.exec("DELETE FROM implied_tag; DELETE FROM tag; DELETE FROM edge_type;");
  const tag = t.sqlite.prepare("INSERT INTO tag (id, name, color_hex, description) VALUES (?, ?, '#10b981', ?)");
  tag.run("person", "person", null);
  tag.run("musician", "musician", "Plays an instrument");
  tag.run("idea", "Idea", null);
  const node = t.sqlite.prepare("INSERT INTO node (id, name) VALUES (?, ?)");
  for (const id of ["m1", "m2", "m3"]) node.run(id, id);
  const assign = t.sqlite.prepare("INSERT INTO node_tag (node_id, tag_id) VALUES (?, ?)");
  assign.run("m1", "musician");
  assign.run("m2", "musician");
  assign.run("m3", "person");
  t.sqlite.exec(
    "INSERT INTO edge_type (id, name, color_hex) VALUES ('refs', 'references', '#6366f1'), ('rel', 'related to', '#3b82f6');" +
      "INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES ('e1', 'm1', 'm2', 'refs');",
  );
});

afterEach(async () => {
  await t.close();
});

const tagNames = (column: TagsColumn<TagRecord>) => column.state.entries.map((e) => e.name);
const tagsOfNode = (id: string) =>
  (t.sqlite.prepare("SELECT tag_id FROM node_tag WHERE node_id = ? ORDER BY tag_id").all(id) as { tag_id: string }[]).map((r) => r.tag_id);

async function loadedTags(side = hiddenSide().side) {
  const column = new TagsColumn(tagVocabulary, side);
  await column.load();
  return column;
}

describe("the tags column", () => {
  it("loads the tags sorted by the locale, their implications and their uses", async () => {
    t.sqlite.exec("INSERT INTO implied_tag (tag_id, implied_id) VALUES ('musician', 'person')");
    const column = await loadedTags(hiddenSide({ anyHidden: true }).side);
    // SQL sorts "Idea" before the lower-case names; the page sorts as the locale does.
    expect(tagNames(column)).toEqual(["Idea", "musician", "person"]);
    expect(column.state.implications).toEqual([{ tagId: "musician", impliedId: "person" }]);
    expect(Object.fromEntries(column.state.usage)).toEqual({ musician: 2, person: 1 });
    expect(column.state).toMatchObject({ hasHidden: true, loading: false, error: null });
  });

  it("creates from the form with a trimmed description, none when blank, and keeps the list sorted", async () => {
    const column = await loadedTags();
    column.openDraft();
    expect(PALETTE).toContain(column.state.draft!.colorHex);
    column.editDraft({ name: "band", description: "  A group  " });
    await column.saveDraft();
    column.openDraft();
    column.editDraft({ name: "zebra", description: "   " });
    await column.saveDraft();
    expect(column.state.draft).toBeNull();
    expect(tagNames(column)).toEqual(["band", "Idea", "musician", "person", "zebra"]);
    expect(t.sqlite.prepare("SELECT name, description FROM tag WHERE name IN ('band', 'zebra') ORDER BY name").all()).toEqual([
      { name: "band", description: "A group" },
      { name: "zebra", description: null },
    ]);
  });

  it("keeps the form open with the service's message when the name is refused", async () => {
    const column = await loadedTags();
    column.openDraft();
    column.editDraft({ name: "   " });
    await column.saveDraft();
    expect(column.state.error).toBe("Name is required");
    expect(column.state.draft).not.toBeNull();
    expect(tagNames(column)).toHaveLength(3);
    // The next operation starts without the old error.
    column.openDraft();
    expect(column.state.error).toBeNull();
  });

  it("creates from the search only when nothing matches, trimmed, and clears the query", async () => {
    const column = await loadedTags();
    column.setQuery("  painter ");
    expect(column.canCreateFromQuery(0)).toBe(true);
    expect(column.canCreateFromQuery(1)).toBe(false);
    await column.createFromQuery();
    expect(column.state.query).toBe("");
    expect(tagNames(column)).toContain("painter");
    const row = t.sqlite.prepare("SELECT color_hex AS c, description AS d FROM tag WHERE name = 'painter'").get() as { c: string; d: null };
    expect(PALETTE).toContain(row.c);
    expect(row.d).toBeNull();
    column.setQuery("   ");
    expect(column.canCreateFromQuery(0)).toBe(false);
  });

  it("renames, recolours and describes in place; blanks and the same name change nothing", async () => {
    const column = await loadedTags();
    await column.rename("idea", "   ");
    await column.rename("idea", " Idea ");
    expect(t.sqlite.prepare("SELECT updated_at AS u, name FROM tag WHERE id = 'idea'").get()).toMatchObject({ name: "Idea" });
    await column.rename("idea", "  thought ");
    await column.recolor("idea", "#EF4444");
    await column.describe("musician", "  ");
    await column.describe("person", " Someone ");
    expect(tagNames(column)).toEqual(["musician", "person", "thought"]);
    expect(t.sqlite.prepare("SELECT id, name, color_hex AS c, description AS d FROM tag ORDER BY id").all()).toEqual([
      { id: "idea", name: "thought", c: "#EF4444", d: null },
      { id: "musician", name: "musician", c: "#10b981", d: null },
      { id: "person", name: "person", c: "#10b981", d: "Someone" },
    ]);
  });

  it("shows the colour rule's message and leaves the list as it was", async () => {
    const column = await loadedTags();
    await column.recolor("idea", "#abc");
    expect(column.state.error).toBe("Color must be a hex value like #1a2b3c");
    expect(column.state.entries.find((e) => e.id === "idea")!.colorHex).toBe("#10b981");
  });

  it("adds an implication, back-fills the memos and counts the uses again", async () => {
    const column = await loadedTags();
    await column.addImplication("musician", "person");
    expect(column.state.implications).toEqual([{ tagId: "musician", impliedId: "person" }]);
    expect(tagsOfNode("m1")).toEqual(["musician", "person"]);
    expect(column.state.usage.get("person")).toBe(3);
  });

  it("refuses an implication that would close a cycle with the service's message", async () => {
    const column = await loadedTags();
    await column.addImplication("musician", "person");
    await column.addImplication("person", "musician");
    expect(column.state.error).toBe("Cycle detected");
    expect(column.state.implications).toHaveLength(1);
    await column.addImplication("musician", "person");
    expect(column.state.error).toBe("That implication already exists");
  });

  it("removes an implication and keeps the tags it gave", async () => {
    const column = await loadedTags();
    await column.addImplication("musician", "person");
    await column.removeImplication("musician", "person");
    expect(column.state.implications).toEqual([]);
    expect(tagsOfNode("m1")).toEqual(["musician", "person"]);
    await column.removeImplication("musician", "person");
    expect(column.state.error).toBe("impliedTag not found: musician → person");
  });

  it("deletes a tag with its implications and counts; an unlocked vault forgets it first", async () => {
    const { side, forgotten } = hiddenSide({ unlocked: true, counts: { person: 2 } });
    const column = await loadedTags(side);
    await column.vaultChanged(true);
    await column.addImplication("musician", "person");
    expect(column.risk("person")).toBe("hidden");
    expect(column.risk("idea")).toBe("none");
    expect(await column.remove("person")).toBe(true);
    expect(forgotten).toEqual(["person"]);
    expect(tagNames(column)).toEqual(["Idea", "musician"]);
    expect(column.state.implications).toEqual([]);
    expect(column.state.usage.has("person")).toBe(false);
    expect(column.state.hiddenUsage.has("person")).toBe(false);
    expect(t.sqlite.prepare("SELECT count(*) AS n FROM implied_tag").get()).toEqual({ n: 0 });
    // A tag deleted meanwhile elsewhere: the not-found message, the list unchanged.
    t.sqlite.exec("DELETE FROM tag WHERE id = 'idea'");
    expect(await column.remove("idea")).toBe(false);
    expect(column.state.error).toBe("tag not found: idea");
    expect(tagNames(column)).toEqual(["Idea", "musician"]);
  });

  it("with the vault locked forgets nothing and warns when hidden memos exist", async () => {
    const { side, forgotten } = hiddenSide({ unlocked: false, anyHidden: true, counts: { idea: 4 } });
    const column = await loadedTags(side);
    await column.vaultChanged(false);
    expect(column.state.hiddenUsage.size).toBe(0);
    expect(column.risk("idea")).toBe("locked");
    await column.remove("idea");
    expect(forgotten).toEqual([]);
    expect(tagNames(column)).not.toContain("Idea");
  });

  it("shows a failed load as its error and stops loading", async () => {
    t.sqlite.exec("DROP TABLE implied_tag");
    const column = await loadedTags();
    expect(column.state.loading).toBe(false);
    expect(column.state.error).toMatch(/implied_tag/);
    expect(column.state.entries).toEqual([]);
  });
});

describe("the link-types column", () => {
  it("counts links per type, renames, and deletes a type with its links", async () => {
    const column = new VocabularyColumn<EdgeTypeRecord>(edgeTypeVocabulary, hiddenSide().side);
    await column.load();
    expect(column.state.entries.map((e) => e.name)).toEqual(["references", "related to"]);
    expect(Object.fromEntries(column.state.usage)).toEqual({ refs: 1 });
    await column.rename("rel", "");
    await column.rename("rel", "see also");
    expect(column.state.entries.map((e) => e.name)).toEqual(["references", "see also"]);
    await column.remove("refs");
    expect(column.state.entries.map((e) => e.id)).toEqual(["rel"]);
    expect(column.state.usage.size).toBe(0);
    expect(t.sqlite.prepare("SELECT count(*) AS n FROM edge").get()).toEqual({ n: 0 });
    await column.rename("rel", "x".repeat(257));
    expect(column.state.error).toBe("Name must be 256 characters or fewer");
  });
});
