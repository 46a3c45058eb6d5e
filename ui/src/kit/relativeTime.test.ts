import { describe, expect, test } from "vitest";
import { relativeTime } from "./relativeTime";

const NOW = Date.UTC(2025, 5, 1, 12, 0, 0);
const S = 1000;
const M = 60 * S;
const H = 60 * M;
const D = 24 * H;

describe("relativeTime", () => {
  test.each([
    [0, "just now"],
    [30 * S, "just now"],
    [59.9 * S, "just now"],
    [60 * S, "1m ago"],
    [90 * S, "2m ago"],
    [59 * M, "59m ago"],
    [59.6 * M, "1h ago"],
    [5 * H, "5h ago"],
    [23.4 * H, "23h ago"],
    [23.6 * H, "1d ago"],
    [29 * D, "29d ago"],
    [45 * D, "2mo ago"],
    [340 * D, "11mo ago"],
    [400 * D, "1y ago"],
    [800 * D, "2y ago"],
    [-5 * M, "just now"],
  ])("%d ms ago is %s", (ago, text) => {
    expect(relativeTime(new Date(NOW - ago), NOW)).toBe(text);
  });

  test("takes a millisecond timestamp as well as a date", () => {
    expect(relativeTime(NOW - 3 * H, NOW)).toBe("3h ago");
  });
});
