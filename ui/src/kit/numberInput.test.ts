import { describe, expect, test } from "vitest";
import { valueOnCommit, valueWhileTyping } from "./numberInput";

describe("number field", () => {
  test.each([
    // text, bounds, value taken at once (null: unchanged)
    ["2000", { min: 1, max: 1440 }, 1440],
    ["0", { min: 1, max: 1440 }, 0],
    ["15", { min: 1, max: 1440 }, 15],
    [" 42 ", {}, 42],
    ["-3", {}, -3],
    ["", { min: 1 }, null],
    ["1.5", {}, null],
    ["12a", {}, null],
    ["-", {}, null],
  ])("typing %j with %j takes %j", (text, bounds, expected) => {
    expect(valueWhileTyping(text, bounds)).toBe(expected);
  });

  test.each([
    // text, current value, bounds, value after leaving the field
    ["0", 0, { min: 1, max: 1440 }, 1],
    ["2000", 1440, { min: 1, max: 1440 }, 1440],
    ["abc", 15, { min: 1, max: 1440 }, 15],
    ["", 15, { min: 1, max: 1440 }, 15],
    ["30", 15, { min: 1, max: 1440 }, 30],
    ["-9", 5, { min: 0 }, 0],
  ])("leaving %j (value %d, %j) keeps %d", (text, current, bounds, expected) => {
    expect(valueOnCommit(text, current, bounds)).toBe(expected);
  });
});
