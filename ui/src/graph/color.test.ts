import { describe, expect, it } from "vitest";
import { parseColor, rgbToNumber } from "./color";

describe("colour rule", () => {
  it.each([
    ["#fff", [1, 1, 1]],
    ["#14161c", [0x14 / 255, 0x16 / 255, 0x1c / 255]],
    ["#E0608F", [0xe0 / 255, 0x60 / 255, 0x8f / 255]],
    ["rgb(255, 128, 0)", [1, 128 / 255, 0]],
    ["rgb(0 51 255)", [0, 0.2, 1]],
    ["oklch(1 0 0)", [1, 1, 1]],
    ["oklch(0 0 0)", [0, 0, 0]],
    // CSS red written in OKLCH.
    ["oklch(0.62796 0.25768 29.234)", [1, 0, 0]],
    ["oklch(62.796% 0.25768 29.234)", [1, 0, 0]],
    // Out of gamut: clamped.
    ["oklch(0.9 0.4 140)", [0, 1, 0]],
    ["#ffff", [0.5, 0.5, 0.5]],
    ["blue", [0.5, 0.5, 0.5]],
    ["", [0.5, 0.5, 0.5]],
  ] as const)("%s", (text, rgb) => {
    const got = parseColor(text);
    for (let c = 0; c < 3; c++) expect(got[c]).toBeCloseTo(rgb[c], 3);
  });

  it("answers the same triple for the same text", () => {
    expect(parseColor("oklch(0.72 0.14 20.5)")).toBe(parseColor("oklch(0.72 0.14 20.5)"));
  });

  it("packs a triple as a 24-bit number", () => {
    expect(rgbToNumber(parseColor("#14161c"))).toBe(0x14161c);
  });
});
