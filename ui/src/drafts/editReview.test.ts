import { describe, expect, it } from "vitest";
import { impliersOnMemo } from "./editReview";
import { removesImpliers } from "./texts";

describe("removing a tag from a memo", () => {
  const implications = [
    { tagId: "musician", impliedId: "person" },
    { tagId: "pianist", impliedId: "musician" },
    { tagId: "city", impliedId: "place" },
  ];
  it.each([
    [["person", "musician", "pianist", "city"], ["musician", "pianist"], "Removing “person” also removes musician and pianist, which imply it."],
    [["person", "musician"], ["musician"], "Removing “person” also removes musician, which implies it."],
    [["person", "city"], [], null],
  ])("on a memo tagged %j names the tags that imply it", (tags, expected, sentence) => {
    const found = impliersOnMemo("person", tags, implications);
    expect(found).toEqual(expected);
    if (sentence) expect(removesImpliers("person", found)).toBe(sentence);
  });
});
