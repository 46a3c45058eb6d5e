import { describe, expect, it } from "vitest";
import type { Transform } from "./renderTypes";
import { boundsOf, centredAt, middleOf, middleOfView, zoomAbout, type Point } from "./viewTransform";

const size = { w: 1000, h: 800 };
const drawnAt = (p: Point, t: Transform, offset: Point) => ({ x: t.x + t.k * (p.x + offset.x), y: t.y + t.k * (p.y + offset.y) });

describe("bounds", () => {
  const pills = [
    { x: 0, y: 0, w: 100, h: 30 },
    { x: 200, y: 10, w: 40, h: 30 },
  ];

  it.each([
    ["no items", [], undefined, null],
    ["centres only", pills, undefined, { minX: 0, minY: 0, maxX: 200, maxY: 10 }],
    ["each item's extent", pills, true, { minX: -50, minY: -15, maxX: 220, maxY: 25 }],
    ["one point", [{ x: 7, y: -3, w: 0, h: 0 }], undefined, { minX: 7, minY: -3, maxX: 7, maxY: -3 }],
  ])("%s", (_, items, extents, expected) => {
    const box = extents
      ? boundsOf(items, (p) => p.w / 2, (p) => p.h / 2)
      : boundsOf(items);
    expect(box).toEqual(expected);
  });

  it("has the middle of its box", () => {
    expect(middleOf({ minX: -50, minY: -15, maxX: 220, maxY: 25 })).toEqual({ x: 85, y: 5 });
  });
});

describe("centring", () => {
  it.each([
    ["scene origin at the view's top left", { x: 0, y: 0 }, { x: 100, y: 50 }, 2, { k: 2, x: 300, y: 300 }],
    ["scene origin in the view's middle", middleOfView(size), { x: 100, y: 50 }, 2, { k: 2, x: -700, y: -500 }],
    ["a point left of and above the origin", middleOfView(size), { x: -300, y: -400 }, 0.5, { k: 0.5, x: 400, y: 400 }],
  ])("%s", (_, offset, p, k, expected) => {
    const t = centredAt(p, k, size, offset);
    expect(t).toEqual(expected);
    expect(drawnAt(p, t, offset)).toEqual({ x: size.w / 2, y: size.h / 2 });
  });
});

describe("wheel zoom", () => {
  const wheel = { factor: 0.0015, min: 0.05, max: 8 };
  const start = { x: 10, y: 20, k: 1 };

  it.each([
    ["in", start, -200, Math.exp(0.3)],
    ["out", start, 200, Math.exp(-0.3)],
    ["not at all", start, 0, 1],
    ["in past the largest scale", start, -1e6, 8],
    ["out past the smallest scale", start, 1e6, 0.05],
    ["from a scale outside the range", { x: 0, y: 0, k: 20 }, 0, 8],
  ])("zooms %s, keeping the scene point under the pointer there", (_, t, delta, k) => {
    const pointer = { x: 300, y: 200 };
    const z = zoomAbout(t, delta, pointer.x, pointer.y, wheel);
    expect(z.k).toBeCloseTo(k, 12);
    const under = (tr: Transform) => ({ x: (pointer.x - tr.x) / tr.k, y: (pointer.y - tr.y) / tr.k });
    expect(under(z).x).toBeCloseTo(under(t).x, 9);
    expect(under(z).y).toBeCloseTo(under(t).y, 9);
  });
});
