import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import { listEdgesOfNode, getNode, createNode } from "../../services/node.service";
import { imageExtension } from "../../kit/imageFiles";
import { extractIntoNewMemo } from "./extractMemo";
import { extractPassage, findMatches, insertImageReference, stepMatch } from "./noteText";


describe("search in the note", () => {
  test("finds every occurrence ignoring case, without overlaps, text by text", () => {
    expect(findMatches(["Banana"], "an")).toEqual([
      { index: 0, start: 1, end: 3 },
      { index: 0, start: 3, end: 5 },
    ]);
    expect(findMatches(["aaaa"], "aa").map((m) => m.start)).toEqual([0, 2]);
    expect(findMatches(["One", "ONE two one"], " one ").map((m) => [m.index, m.start])).toEqual([
      [0, 0],
      [1, 0],
      [1, 8],
    ]);
  });

  test("takes the query literally and finds nothing for blanks", () => {
    expect(findMatches(["cost (a+b)*2"], "(a+b)*")).toEqual([{ index: 0, start: 5, end: 11 }]);
    expect(findMatches(["anything"], "   ")).toEqual([]);
  });

  test.each([
    ["a hyphen", "Send an e-mail", "e-mail", 8],
    ["a slash and braces", "path a/b{1}", "a/b{1}", 5],
    ["brackets and a caret", "x [^-] y", "[^-]", 2],
  ])("a query with %s is found, not refused as a pattern", (_name, text, query, start) => {
    expect(findMatches([text], query)).toEqual([{ index: 0, start, end: start + query.length }]);
  });

  test("the current match wraps around both ways", () => {
    expect(stepMatch(2, 1, 3)).toBe(0);
    expect(stepMatch(0, -1, 3)).toBe(2);
    expect(stepMatch(0, 1, 0)).toBe(0);
  });
});

describe("extracting a passage", () => {
  test.each<[string, string, string, string | null]>([
    // Words joined by a line break in the source, as the rendered text shows them with a blank.
    ["two words across a line break", "Before the red\nfox ran off.", "red fox", "Before the ran off."],
    ["the seam's doubled blank collapses", "Keep this and drop this part please.", "drop this", "Keep this and part please."],
    ["Markdown markers between the words", "A **bold move** here", "bold move", "A **** here"],
    ["the whole note", "  Only this  ", "Only this", null],
    ["words with pattern characters", "Price (a+b)*\n2 total", "(a+b)* 2", "Price total"],
    ["hyphenated words across a line break", "Write the e-mail\nto-do now", "e-mail to-do", "Write the now"],
    ["blank lines left behind", "First\n\nmiddle\n\n\nlast", "middle", "First\n\nlast"],
  ])("%s", (_name, note, selection, remaining) => {
    const result = extractPassage(note, selection);
    expect(result).not.toBeNull();
    expect(result!.remaining).toBe(remaining);
  });

  test("the extracted text is the trimmed selection; a passage not in the note gives nothing", () => {
    expect(extractPassage("a b c", "  b  ")?.extracted).toBe("b");
    expect(extractPassage("a b c", "d")).toBeNull();
    expect(extractPassage("a b c", "   ")).toBeNull();
  });

  describe("into a new memo", () => {
    let t: TestDatabase;
    beforeEach(async () => {
      t = await openTestDatabase();
    });
    afterEach(async () => {
      await t.close();
    });

    test("creates the memo, keeps the rest of the note and links to it when a type is chosen", async () => {
      const memo = await createNode({ name: "Reading notes", note: "Intro.\nThe idea of\nflow states.\nOutro." });
      const type = t.sqlite.prepare("INSERT INTO edge_type (id, name, color_hex) VALUES ('t1', 'mentions', '#112233') RETURNING id").get() as { id: string };
      const extraction = extractPassage(memo.note!, "idea of flow")!;
      const id = await extractIntoNewMemo(memo.id, extraction, type.id);
      expect((await getNode(id))?.name).toBe("idea of flow");
      expect((await getNode(memo.id))?.note).toBe("Intro.\nThe states.\nOutro.");
      expect((await listEdgesOfNode(memo.id)).map((e) => [e.fromNodeId, e.toNodeId, e.edgeTypeId])).toEqual([[memo.id, id, "t1"]]);
    });

    test("skipping the link creates the memo unlinked", async () => {
      const memo = await createNode({ name: "Notes", note: "just this" });
      const id = await extractIntoNewMemo(memo.id, extractPassage("just this", "just this")!, null);
      expect((await getNode(memo.id))?.note).toBeNull();
      expect(await listEdgesOfNode(id)).toEqual([]);
    });
  });
});

describe("attaching images", () => {
  test.each([
    ["at the end of a line", "Hello\nWorld", 5, 5, "Hello\n![](x)\nWorld", 12],
    ["in the middle of a line", "ab", 1, 1, "a\n![](x)\nb", 9],
    ["into an empty note", "", 0, 0, "![](x)", 6],
    ["over a selection at the start", "old text", 0, 3, "![](x)\n text", 7],
    ["on an empty line", "a\n\nb", 2, 2, "a\n![](x)\nb", 8],
  ])("%s", (_name, text, start, end, expected, caret) => {
    expect(insertImageReference(text, start, end, "![](x)")).toEqual({ text: expected, caret });
  });

  test.each([
    [{ name: "photo.PNG", type: "" }, "png"],
    [{ name: "photo.jpeg", type: "image/jpeg" }, "jpg"],
    [{ name: "image", type: "image/svg+xml" }, "svg"],
    [{ name: "clip.bmp", type: "image/webp" }, "webp"],
    [{ name: "clip.bmp", type: "image/bmp" }, null],
    [{ name: "notes.txt", type: "" }, null],
  ])("%o is stored as %s", (file, ext) => {
    expect(imageExtension(file)).toBe(ext);
  });
});
