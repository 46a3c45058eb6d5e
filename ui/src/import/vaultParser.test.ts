import { describe, expect, it } from "vitest";
import { parseVaultNote } from "./vaultParser";

describe("parseVaultNote", () => {
  it.each([
    [
      "inline tags and body hashtags, a bare number is no tag",
      "---\ntags: [a, b c]\n---\nText #d and #2024 and #2024-review",
      { tags: ["a", "b", "c", "d", "2024-review"] },
    ],
    [
      "indented list lines; the same lines unindented are ignored",
      "---\ntags:\n  - one\n  - '#two'\naliases:\n- nope\ncreated: 2024-03-05\n---\nbody",
      { tags: ["one", "two"], aliases: [], created: new Date("2024-03-05").toISOString() },
    ],
    [
      "carriage-return line ends give nothing",
      "---\r\ntags: [a]\r\naliases: x\r\ncreated: 2024-01-01\r\n---\r\nbody",
      { tags: [], aliases: [], created: null },
    ],
    [
      "aliases split at commas only, duplicates ignoring case dropped",
      '---\naliases: "First one", first ONE, Second\ntag: Project/Alpha\n---\n#project/alpha (#Extra)',
      { tags: ["Project/Alpha", "Extra"], aliases: ["First one", "Second"] },
    ],
    [
      "an invalid date is ignored; a tag made only of slashes is dropped",
      "---\ncreated: someday\ntags: //\n---\n",
      { tags: [], created: null, body: "" },
    ],
    [
      "no front matter without a closing line",
      "---\ntags: [a]\nno end",
      { tags: [], body: "---\ntags: [a]\nno end" },
    ],
  ])("%s", (_name, content, expected) => {
    const parsed = parseVaultNote(content);
    const view = { ...parsed, created: parsed.created ? parsed.created.toISOString() : null };
    expect(view).toMatchObject(expected);
  });

  it("reads wikilink targets up to label, heading and block, leaving embeds out", () => {
    const parsed = parseVaultNote(
      "See [[Other note|label]], [[other NOTE#Heading]], [[folder/Other note^block]], ![[image.png]], [[ ]] and [[Third]].",
    );
    expect(parsed.wikilinkTargets).toEqual(["Other note", "folder/Other note", "Third"]);
  });

  it("keeps the body after the closing line, and an empty front matter", () => {
    expect(parseVaultNote("---\n---\nHello").body).toBe("Hello");
    expect(parseVaultNote("---\ntitle: x\n---").body).toBe("");
  });
});
