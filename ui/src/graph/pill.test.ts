import { describe, expect, it } from "vitest";
import { dotSpacing, labelStart, pillWidth, shortenLabel } from "./pill";
import { mulberry32 } from "./random";

describe("pill geometry", () => {
  it.each([
    // name, tags, width
    ["", 0, 56],
    ["ab", 0, 56],
    ["a".repeat(10), 0, 14 + 62 + 14],
    ["a".repeat(10), 1, 15 + 4.5 + 9 + 62 + 14],
    ["a".repeat(10), 2, 15 + 11 + 4.5 + 9 + 62 + 14],
    ["a".repeat(10), 5, 15 + 4 * 8.5 + 4.5 + 9 + 62 + 14],
    ["a".repeat(38), 0, 14 + 6.2 * 38 + 14],
    ["a".repeat(60), 0, 14 + 6.2 * 38 + 14],
  ])("width of %j with %i tags", (name, tags, width) => {
    expect(pillWidth(name, tags)).toBeCloseTo(width, 6);
  });

  it.each([
    [0, 0],
    [1, 0],
    [2, 11],
    [5, 8.5],
    [10, 34 / 9],
    [20, 3.6],
  ])("dot spacing for %i tags is %d", (n, spacing) => {
    expect(dotSpacing(n)).toBeCloseTo(spacing, 9);
  });

  it("starts the label after the dots", () => {
    expect(labelStart(0)).toBe(14);
    expect(labelStart(1)).toBe(28.5);
    expect(labelStart(3)).toBe(15 + 22 + 4.5 + 9);
  });

  it("shortens names longer than 38 characters to 37 and an ellipsis", () => {
    const name = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    expect(name).toHaveLength(40);
    expect(shortenLabel(name)).toBe(name.slice(0, 37) + "…");
    expect(shortenLabel(name.slice(0, 38))).toBe(name.slice(0, 38));
  });

  it("never cuts a name inside a character made of two code units", () => {
    const name = "😀".repeat(40);
    const short = shortenLabel(name);
    expect(Array.from(short)).toHaveLength(38);
    expect(short.endsWith("😀…")).toBe(true);
  });
});

describe("mulberry32", () => {
  it("gives the published sequence for seed 1", () => {
    const draw = mulberry32(1);
    expect([draw(), draw(), draw()]).toEqual([0.6270739405881613, 0.002735721180215478, 0.5274470399599522]);
  });
});
