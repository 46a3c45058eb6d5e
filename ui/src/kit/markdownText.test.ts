import { describe, expect, test } from "vitest";
import { markdownText } from "./markdownText";

const oneLine = (md: string) => markdownText(md).replace(/\s+/g, " ").trim();

describe("markdownText", () => {
  test.each([
    ["emphasis marks go", "**Bread baking basics** and *rye* or _spelt_ ~~wheat~~", "Bread baking basics and rye or spelt wheat"],
    ["a wikilink leaves its target", "See [[Sourdough]] first", "See Sourdough first"],
    ["a wikilink's alias wins, a heading part goes", "[[Beta|the beta]] and [[Alpha#Method]]", "the beta and Alpha"],
    ["an image leaves nothing", "![s](corvel-image://ab12.png) Starter notes", "Starter notes"],
    ["an embed leaves nothing", "![[photo.png]] Crumb shot", "Crumb shot"],
    ["a link leaves its text", "Read [the guide](https://example.com/guide) today", "Read the guide today"],
    ["an autolink leaves its address", "<https://example.com>", "https://example.com"],
    ["headings, quotes and list marks go", "# Plan\n\n> proof overnight\n\n- flour\n- [x] water\n1. salt", "Plan proof overnight flour water salt"],
    ["code keeps its text", "Use `levain` then\n\n```\nbake 45\n```", "Use levain then bake 45"],
    ["HTML tags go, their text stays", "<div>Hot <b>oven</b></div>\n\nthen <i>cool</i>", "Hot oven then cool"],
    ["escapes and entities read as their characters", "\\*not emphasis\\* AT&amp;T &#169;", "*not emphasis* AT&T ©"],
    ["words with underscores keep them", "snake_case_name stays", "snake_case_name stays"],
    ["a table reads cell by cell", "| a | b |\n|---|---|\n| c | d |", "a b c d"],
    ["blocks are kept apart", "first\n\nsecond", "first second"],
    ["plain text is unchanged", "Just a note.", "Just a note."],
    ["an unclosed mark stays as typed", "2 * 3 and [not a link", "2 * 3 and [not a link"],
  ])("%s", (_name, md, text) => {
    expect(oneLine(md)).toBe(text);
  });

  test("nothing gives nothing", () => {
    expect(markdownText("")).toBe("");
  });
});
