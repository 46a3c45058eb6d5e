import { describe, expect, test } from "vitest";
import { activeSectionAt, scrollTargetFor } from "./scrollSpy";

// Tops as a page lays them out: sections 30 px apart, of differing heights.
const TOPS = [
  { key: "setup", top: 0 },
  { key: "database", top: 220 },
  { key: "ai", top: 610 },
  { key: "shortcut", top: 1180 },
  { key: "startup", top: 1560 },
  { key: "vault", top: 1800 },
];

describe("activeSectionAt", () => {
  test.each([
    ["at the top", 0, "setup"],
    ["a section 81 px below the top is not reached", 139, "setup"],
    ["a section exactly 80 px below the top is reached", 140, "database"],
    ["Startup 60 px below the top", 1500, "startup"],
    ["scrolled past the last section", 5000, "vault"],
    ["back at the top", 0, "setup"],
  ])("%s", (_name, scrollTop, expected) => {
    expect(activeSectionAt(TOPS, scrollTop)).toBe(expected);
  });

  test("the first section when none is reached, and nothing without sections", () => {
    expect(activeSectionAt([{ key: "a", top: 300 }, { key: "b", top: 600 }], 0)).toBe("a");
    expect(activeSectionAt([], 0)).toBeNull();
  });
});

test.each([
  [1800, 1792],
  [5, 0],
  [0, 0],
])("a section at %i scrolls the body to %i", (top, target) => {
  expect(scrollTargetFor(top)).toBe(target);
});
