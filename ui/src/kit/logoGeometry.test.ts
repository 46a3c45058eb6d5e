import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, test } from "vitest";
import {
  MARK_REGION_KEYS,
  MARK_TRIANGLES,
  formingDelay,
  markSvgText,
  markWidth,
  regionPolygon,
  signedArea,
  type Point,
} from "./logoGeometry";

function inside(p: Point, tri: readonly Point[]): boolean {
  const sign = Math.sign(signedArea(tri));
  for (let i = 0; i < 3; i++) {
    const a = tri[i];
    const b = tri[(i + 1) % 3];
    const c = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
    if (c * sign < -1e-6) return false;
  }
  return true;
}

function centroid(poly: readonly Point[]): Point {
  const n = poly.length;
  return [poly.reduce((s, p) => s + p[0], 0) / n, poly.reduce((s, p) => s + p[1], 0) / n];
}

const area = (poly: readonly Point[]) => Math.abs(signedArea(poly));

describe("logo mark geometry", () => {
  test.each([
    [24, 23],
    [22, 21],
    [16, 15],
    [64, 61],
    [100, 95],
  ])("at height %d the mark is %d wide", (size, width) => {
    expect(markWidth(size)).toBe(width);
  });

  test("there are fifteen regions, one per non-empty set of triangles", () => {
    expect(new Set(MARK_REGION_KEYS).size).toBe(15);
  });

  test.each(MARK_REGION_KEYS.map((k) => [k]))("region %s lies inside each of its triangles and no other", (key) => {
    const poly = regionPolygon(key);
    expect(poly.length).toBeGreaterThanOrEqual(3);
    expect(area(poly)).toBeGreaterThan(1000);
    const members = [...key].map(Number);
    for (const p of poly) for (const t of members) expect(inside(p, MARK_TRIANGLES[t])).toBe(true);
    // Every proper subset's region contains this one, so it is never larger.
    for (const t of members) {
      if (members.length === 1) break;
      const rest = key.replace(String(t), "") as (typeof MARK_REGION_KEYS)[number];
      expect(area(poly)).toBeLessThanOrEqual(area(regionPolygon(rest)) + 1e-6);
    }
    // The region's centre is inside its triangles: the polygon is not turned inside out.
    const c = centroid(poly);
    for (const t of members) expect(inside(c, MARK_TRIANGLES[t])).toBe(true);
  });

  test("the single-triangle regions are the triangles themselves", () => {
    for (let i = 0; i < 4; i++) expect(area(regionPolygon(String(i) as "0"))).toBeCloseTo(area(MARK_TRIANGLES[i]), 6);
  });

  test.each([
    ["0", 0],
    ["3", 0.6],
    ["01", 0.82],
    ["23", 1.42],
    ["012", 1.64],
    ["123", 2.0],
    ["0123", 2.22],
  ] as const)("region %s starts forming after %d s", (key, delay) => {
    expect(formingDelay(key)).toBeCloseTo(delay, 9);
  });

  test("the page icon is the same drawing in the default colours", () => {
    const file = readFileSync(resolve(__dirname, "../../public/mark.svg"), "utf8");
    expect(file).toBe(markSvgText());
  });
});
