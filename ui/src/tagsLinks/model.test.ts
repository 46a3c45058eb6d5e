// The page's derived lists: search, tree, the implied-tag picker's offer, risk and failure text.

import { describe, expect, it } from "vitest";
import { NotFoundException, ValidationException } from "../core/errors";
import { deleteRisk, failureText, impliedTagOptions, searchLinkTypes, searchTags, sortByName, tagTree, type TagTreeNode, type VocabularyEntry } from "./model";

const entry = (id: string, description: string | null = null): VocabularyEntry => ({ id, name: id, description, colorHex: "#000000" });
const imply = (tagId: string, impliedId: string) => ({ tagId, impliedId });

/** The tree as indented lines: "name" per node, two blanks per depth, "also: x" for extra parents. */
function outline(groups: TagTreeNode<VocabularyEntry>[]): string[] {
  const lines: string[] = [];
  const walk = (node: TagTreeNode<VocabularyEntry>) => {
    const also = node.depth > 0 ? node.parents.filter((p) => p.id !== node.nestingParent).map((p) => p.name) : [];
    lines.push(`${"  ".repeat(node.depth)}${node.tag.name}${node.childCount ? ` (${node.childCount})` : ""}${also.length ? ` also: ${also.join(",")}` : ""}`);
    node.children.forEach(walk);
  };
  groups.forEach(walk);
  return lines;
}

describe("the tag tree and search", () => {
  const tags = [entry("idea"), entry("musician", "Plays an instrument"), entry("person")];
  const implications = [imply("musician", "person")];

  it("puts a tag under the tag it implies and counts what implies it", () => {
    expect(outline(tagTree(tags, implications))).toEqual(["idea", "person (1)", "  musician"]);
  });

  it("shows a tag under each of its parents, naming the other one there", () => {
    const list = [entry("band"), entry("guitarist"), entry("person")];
    const pairs = [imply("guitarist", "band"), imply("guitarist", "person")];
    expect(outline(tagTree(list, pairs))).toEqual(["band (1)", "  guitarist also: person", "person (1)", "  guitarist also: band"]);
  });

  it("repeats a tag once per path down a deeper chain", () => {
    const list = [entry("a"), entry("b"), entry("c")];
    // c implies b and a, b implies a: c sits under a directly and under b.
    const pairs = [imply("b", "a"), imply("c", "a"), imply("c", "b")];
    expect(outline(tagTree(list, pairs))).toEqual(["a (2)", "  b (1)", "    c also: a", "  c also: b"]);
  });

  it("ignores implications to tags that are not shown", () => {
    expect(outline(tagTree([entry("musician")], implications))).toEqual(["musician"]);
  });

  it.each([
    ["music", ["musician", "person"]],
    ["  Músic ", ["musician", "person"]],
    ["instrument", ["musician", "person"]],
    ["person", ["musician", "person"]],
    ["idea", ["idea"]],
    ["", ["idea", "musician", "person"]],
    ["nothing", []],
  ])("searching %j shows %j", (query, shown) => {
    expect(searchTags(tags, implications, query).map((t) => t.id)).toEqual(shown);
  });

  it("searches link types by name and description without implications", () => {
    const types = [entry("references", "Cites a source"), entry("related to")];
    expect(searchLinkTypes(types, "source").map((t) => t.id)).toEqual(["references"]);
    expect(searchLinkTypes(types, "REL").map((t) => t.id)).toEqual(["related to"]);
  });

  it("sorts by name the way the locale does", () => {
    const list = [entry("zeta"), entry("Émile"), entry("apple"), entry("item 10"), entry("item 9")];
    expect(sortByName(list).map((t) => t.name)).toEqual(["apple", "Émile", "item 9", "item 10", "zeta"]);
  });
});

describe("the implied-tag picker", () => {
  const tags = ["a", "b", "c", "d", "x"].map((id) => entry(id));
  // a → b → c, d → a
  const pairs = [imply("a", "b"), imply("b", "c"), imply("d", "a")];

  it.each([
    ["a", ["x"]], // not itself, not b/c (implied), not d (brings a: a cycle)
    ["c", ["x"]], // a, b and d all bring c
    ["d", ["x"]], // d already implies a, b and c
    ["x", ["a", "b", "c", "d"]],
  ])("of %s offers %j", (id, offered) => {
    expect(impliedTagOptions(id, tags, pairs).map((t) => t.id)).toEqual(offered);
  });

  it("never offers a tag that implies it (person and musician)", () => {
    const list = [entry("idea"), entry("musician"), entry("person")];
    expect(impliedTagOptions("person", list, [imply("musician", "person")]).map((t) => t.id)).toEqual(["idea"]);
  });
});

describe("deleting", () => {
  it.each([
    [true, 2, true, "hidden"],
    [true, 0, true, "none"],
    [false, 0, true, "locked"],
    [false, 0, false, "none"],
  ] as const)("unlocked %s with %d hidden uses (any hidden: %s) is %s", (unlocked, uses, any, risk) => {
    expect(deleteRisk(unlocked, uses, any)).toBe(risk);
  });

  it.each([
    [new ValidationException("Invalid tag input", [{ path: "name", message: "Name is required" }, { path: "colorHex", message: "Color must be a hex value like #1a2b3c" }]), "Name is required, Color must be a hex value like #1a2b3c"],
    [new ValidationException("Invalid tag update"), "Invalid tag update"],
    [new NotFoundException("tag", "t1"), "tag not found: t1"],
    [{ code: "db", message: "disk I/O error" }, "disk I/O error"],
    [42, "Something went wrong"],
  ])("a failure reads as its text (%#)", (error, text) => {
    expect(failureText(error)).toBe(text);
  });
});
