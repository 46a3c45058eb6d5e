import { describe, expect, it } from "vitest";

import { type NotesDocument, escapeHtml, markdownToNotesHtml, memoToNotesHtml } from "./notesHtml";

const IMG = `corvel-image://${"a".repeat(64)}.png`;

describe("escapeHtml", () => {
  it.each([
    ["a & b", "a &amp; b"],
    ["&lt;", "&amp;lt;"],
    [`<b class="x">it's</b>`, "&lt;b class=&quot;x&quot;&gt;it's&lt;/b&gt;"],
  ])("%s", (text, want) => expect(escapeHtml(text)).toBe(want));
});

describe("markdownToNotesHtml", () => {
  it.each([
    ["plain CommonMark", "# Head\n\n*a* and **b**", "<h1>Head</h1>\n<p><em>a</em> and <strong>b</strong></p>"],
    ["HTML in the note is dropped", "a <span onclick=x>b</span> c\n\n<div>\nraw\n</div>\n\nend", "<p>a b c</p>\n<p>end</p>"],
    ["no strikethrough, tables or bare links", "~~s~~ www.x.com\n\n| a |\n|---|\n| 1 |", "<p>~~s~~ www.x.com</p>\n<p>| a |\n|---|\n| 1 |</p>"],
    ["no task lists", "- [ ] task", "<ul>\n<li>[ ] task</li>\n</ul>"],
    ["an image alone leaves no empty paragraph", `before\n\n![pic](${IMG})\n\nafter`, "<p>before</p>\n\n<p>after</p>"],
    ["an image in text is removed, whatever its case", `see <IMG src=x> and ![p](${IMG}) here`, "<p>see  and  here</p>"],
    ["angle-bracket links stay", "<https://example.org/a>", `<p><a href="https://example.org/a">https://example.org/a</a></p>`],
  ])("%s", (_what, markdown, want) => expect(markdownToNotesHtml(markdown).trim()).toBe(want));
});

const doc = (extra: Partial<NotesDocument>): NotesDocument => ({
  name: "Memo",
  noteHtml: null,
  tagNames: [],
  timeText: null,
  url: null,
  locationText: null,
  links: [],
  ...extra,
});

describe("memoToNotesHtml", () => {
  it.each<[string, Partial<NotesDocument>, string]>([
    ["the name alone, escaped", { name: "R&D <draft>" }, "<h1>R&amp;D &lt;draft&gt;</h1>"],
    [
      "time, address and place in this order, then the trimmed note",
      { timeText: "Mar 3, 2026", url: `https://x.org/?a=1&b="2"`, locationText: "Home (1.5, -2)", noteHtml: "\n <p>n</p>\n" },
      `<h1>Memo</h1><div>Mar 3, 2026</div><div><a href="https://x.org/?a=1&amp;b=&quot;2&quot;">https://x.org/?a=1&amp;b=&quot;2&quot;</a></div><div>Home (1.5, -2)</div><p>n</p>`,
    ],
    ["an empty note adds nothing", { noteHtml: "  \n" }, "<h1>Memo</h1>"],
    ["tags with blanks become one word", { tagNames: ["my  tag", " work ", "a<b"] }, "<h1>Memo</h1><div>#my-tag #work #a&lt;b</div>"],
    [
      "links after the tags",
      { tagNames: ["t"], links: [{ typeName: "relates to", targetName: "A & B" }, { typeName: "link", targetName: "C" }] },
      "<h1>Memo</h1><div>#t</div><div><b>Links</b></div><div>relates to: A &amp; B</div><div>link: C</div>",
    ],
  ])("%s", (_what, extra, want) => expect(memoToNotesHtml(doc(extra))).toBe(want));
});
