import { afterEach, describe, expect, test } from "vitest";
import { classification, memoExport, vault } from "../app/ports";
import { createStore } from "../core/store";
import type { EdgeTypeRecord, NodeRecord, TagRecord } from "../db/schema";
import {
  buildPaletteList,
  clampSelection,
  moveSelection,
  paletteQuery,
  prepareMemos,
  memoSublabel,
  rankMemos,
  type PaletteContexts,
  type PaletteInput,
} from "./paletteModel";

function memo(id: string, name: string, extra: Partial<NodeRecord> = {}): NodeRecord {
  return { id, name, note: null, url: null, locationLabel: null, searchTerms: [], hidden: false, ...extra } as NodeRecord;
}

// Listed by name, as the memo service answers.
const MEMOS = [
  memo("m1", "Café Zürich", { note: "Good   espresso\n\nnear the lake" }),
  memo("m2", "Berlin"),
  memo("m3", "Old Berlin"),
  memo("m4", "Trip notes", { note: "Three days in Berlin" }),
  memo("m5", "Reading list", { url: "https://example.com/books" }),
  memo("m6", "Tokyo", { searchTerms: ["shibuya"], locationLabel: "Tokyo, Japan" }),
];

describe("rankMemos", () => {
  const prepared = prepareMemos(MEMOS);
  test.each([
    ["name start, name, then any text", "ber", ["m2", "m3", "m4"]],
    ["diacritics and case are ignored", "CAFE ZUR", ["m1"]],
    ["the note counts", "espresso", ["m1"]],
    ["the address counts", "example.com", ["m5"]],
    ["search terms count", "shibuya", ["m6"]],
    ["the place counts", "japan", ["m6"]],
    ["no match", "nowhere", []],
  ])("%s", (_name, query, ids) => {
    expect(rankMemos(prepared, paletteQuery(query), 8).map((p) => p.memo.id)).toEqual(ids);
  });

  test("the limit keeps the best ones", () => {
    expect(rankMemos(prepared, "e", 2).map((p) => p.memo.id)).toEqual(["m1", "m2"]);
  });

  test("a note sublabel has its white space joined and is cut to 80 characters", () => {
    expect(memoSublabel(prepared[0].memo)).toBe("Good espresso near the lake");
    const long = memoSublabel(memo("x", "Long", { note: "word ".repeat(40) }))!;
    expect(long).toHaveLength(80);
    expect(long).toBe("word ".repeat(40).replace(/\s+/g, " ").trim().slice(0, 80));
    expect(memoSublabel(memo("y", "Spaced", { note: " \n\t  first\n\n\nsecond\t line  " }))).toBe("first second line");
    expect(memoSublabel(memo("z", "Blank", { note: "   ", url: "https://example.com/z" }))).toBe("https://example.com/z");
    expect(memoSublabel(prepared[4].memo)).toBe("https://example.com/books");
    expect(memoSublabel(prepared[5].memo)).toBe("Tokyo, Japan");
  });

  test("a note sublabel shows the note's words, not its Markdown", () => {
    expect(memoSublabel(memo("x", "Bread", { note: "**Bread baking basics**\n![s](corvel-image://ab.png) [[Sourdough]]" }))).toBe(
      "Bread baking basics Sourdough",
    );
    expect(memoSublabel(memo("y", "Pic", { note: "![s](corvel-image://ab.png)", url: "https://example.com/p" }))).toBe("https://example.com/p");
  });
});

const CONTEXTS: PaletteContexts = {
  frame: { createMemo: async () => {}, togglePalette: () => {} },
  memo: (m) => ({ memo: { id: m.id, name: m.name, hidden: m.hidden }, focusMemo: () => {} }),
};

/** Fills the ports of the features whose commands the palette offers. */
function fillFeatures(unlocked: boolean, exists = true): void {
  vault.fill({ ...vault.absent, session: { ...vault.absent.session, status: createStore({ exists, unlocked }) } });
  memoExport.fill(memoExport.absent);
  classification.fill(classification.absent);
}

afterEach(() => {
  vault.clear();
  memoExport.clear();
  classification.clear();
});
const TAGS = [{ id: "t1", name: "Travel" }, { id: "t2", name: "Berlin trips" }] as TagRecord[];
const TYPES = [{ id: "e1", name: "related to" }, { id: "e2", name: "links to" }] as EdgeTypeRecord[];

function list(over: Partial<PaletteInput>): string[] {
  return buildPaletteList({
    input: "",
    memos: prepareMemos(MEMOS),
    tags: TAGS,
    linkTypes: TYPES,
    listFilters: { tagIds: [], edgeTypeIds: [], focusNodeId: null },
    contextMemo: null,
    confirmingDelete: false,
    contexts: CONTEXTS,
    ...over,
  }).map((i) => i.id);
}

describe("buildPaletteList", () => {
  test("without a query only context items and fixed commands are listed", () => {
    expect(list({ contextMemo: MEMOS[1] })).toEqual([
      "context:focus:m2",
      "context:link:m2",
      "context:link-new:m2",
      "context:delete:m2",
      "action:new-memo",
      "section:nodes",
      "section:drafts",
      "section:library",
      "section:settings",
      "view:list",
      "view:map",
      "view:timeline",
      "view:graph",
    ]);
  });

  test.each([
    ["tl does not reach Tags & links through its label and keywords", "tl", false],
    ["links does", "links", true],
  ])("%s", (_name, input, listed) => {
    expect(list({ input }).includes("section:library")).toBe(listed);
  });

  test("a query lists tags, link types, focus memos and memos in their groups", () => {
    expect(list({ input: "ber" })).toEqual([
      "tag:t2",
      "focus:m2",
      "focus:m3",
      "focus:m4",
      "memo:m2",
      "memo:m3",
      "memo:m4",
    ]);
  });

  test("active filters and the focus memo offer their removal", () => {
    const items = buildPaletteList({
      input: "berlin",
      memos: prepareMemos(MEMOS),
      tags: TAGS,
      linkTypes: TYPES,
      listFilters: { tagIds: ["t2"], edgeTypeIds: [], focusNodeId: "m2" },
      contextMemo: null,
      confirmingDelete: false,
      contexts: CONTEXTS,
    });
    const byId = new Map(items.map((i) => [i.id, i]));
    expect(byId.get("tag:t2")).toMatchObject({ sublabel: "Remove this tag from the filters", icon: "x" });
    expect(byId.get("focus:m2")).toMatchObject({ sublabel: "Clear focus on this memo", action: { kind: "clearFocus" } });
    expect(byId.get("focus:m3")).toMatchObject({ sublabel: "Focus on this memo's neighbourhood", icon: "graph" });
    expect(items.some((i) => i.id === "action:clear-focus")).toBe(false);
    expect(list({ listFilters: { tagIds: [], edgeTypeIds: [], focusNodeId: "m2" } })).toContain("action:clear-focus");
  });

  test.each([
    ["on a memo, its name runs New memo, not Create a new linked memo", "new memo", MEMOS[1], "action:new-memo"],
    ["case and surrounding blanks do not matter", "  NEW MEMO ", MEMOS[1], "action:new-memo"],
    ["memos goes to the section, not Export all memos", "memos", null, "section:nodes"],
    ["a memo named exactly as typed comes before commands that only contain it", "export", null, "focus:m7"],
  ])("an exactly typed label ranks first: %s", (_name, input, contextMemo, first) => {
    fillFeatures(false);
    const ids = list({ input, contextMemo, memos: prepareMemos([...MEMOS, memo("m7", "Export")]) });
    expect(ids[0]).toBe(first);
  });

  test("other items keep their order behind the exact matches", () => {
    fillFeatures(false);
    const ids = list({ input: "memos" });
    expect(ids.slice(0, 2)).toEqual(["section:nodes", "action:export-all"]);
    // Without an exact label the groups keep their order.
    expect(list({ input: "memo" })[0]).toBe("action:new-memo");
  });

  test("the delete confirmation lists only its two items, whatever is typed", () => {
    expect(list({ contextMemo: MEMOS[1], confirmingDelete: true, input: "zzz" })).toEqual([
      "context:delete-confirm:m2",
      "context:delete-cancel:m2",
    ]);
  });

  test("commands of features in the build are offered, the vault's by its state", () => {
    fillFeatures(false);
    const ids = list({ contextMemo: MEMOS[0] });
    expect(ids).toEqual(expect.arrayContaining(["action:export-all", "action:unlock-vault", "context:hide:m1", "context:export:m1", "context:reclassify:m1"]));
    expect(ids).not.toContain("action:lock-vault");
    fillFeatures(true);
    expect(list({})).toContain("action:lock-vault");
    expect(list({})).not.toContain("action:unlock-vault");
    // Without a vault there is nothing to unlock or lock; hiding a memo still sets one up.
    fillFeatures(false, false);
    const none = list({ contextMemo: MEMOS[0] });
    expect(none).not.toContain("action:unlock-vault");
    expect(none).not.toContain("action:lock-vault");
    expect(none).toContain("context:hide:m1");
  });
});

describe("selection", () => {
  test.each([
    ["down on the last item wraps to the first", 4, 5, 1, 0],
    ["up on the first item wraps to the last", 0, 5, -1, 4],
    ["an empty list", 0, 0, 1, 0],
  ] as const)("%s", (_name, index, length, step, expected) => {
    expect(moveSelection(index, length, step)).toBe(expected);
  });

  test.each([
    [7, 3, 2],
    [1, 3, 1],
    [4, 0, 0],
  ])("index %i in a list of %i becomes %i", (index, length, expected) => {
    expect(clampSelection(index, length)).toBe(expected);
  });
});
