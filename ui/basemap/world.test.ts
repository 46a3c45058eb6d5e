import { createRequire } from "node:module";
import { feature } from "topojson-client";
import { describe, expect, it } from "vitest";
import { landOf, splitAtMeridian } from "./world.ts";

const require = createRequire(import.meta.url);
type Ring = [number, number][];

const area = (ring: Ring) => {
  let a = 0;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) a += (ring[j]![0] - ring[i]![0]) * (ring[j]![1] + ring[i]![1]);
  return Math.abs(a) / 2;
};
const jumps = (ring: Ring) => ring.slice(1).filter((p, i) => Math.abs(p[0] - ring[i]![0]) > 180).length;
const within = (ring: Ring, x: number, y: number) => {
  let hit = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
    const [xi, yi] = ring[i]!;
    const [xj, yj] = ring[j]!;
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) hit = !hit;
  }
  return hit;
};

describe("land across the 180° meridian", () => {
  it.each([
    // A 20° square from 170°E to 170°W: two halves of 10° each.
    { name: "crosses eastwards", ring: [[170, 60], [-170, 60], [-170, 70], [170, 70], [170, 60]] as Ring, pieces: 2, total: 200 },
    { name: "starts on the far side", ring: [[-170, 60], [-170, 70], [170, 70], [170, 60], [-170, 60]] as Ring, pieces: 2, total: 200 },
    { name: "stays on one side", ring: [[10, 0], [20, 0], [20, 10], [10, 10], [10, 0]] as Ring, pieces: 1, total: 100 },
  ])("$name", ({ ring, pieces, total }) => {
    const out = splitAtMeridian([ring]);
    expect(out).toHaveLength(pieces);
    for (const [outer] of out) {
      expect(jumps(outer!)).toBe(0);
      for (const [x] of outer!) expect(Math.abs(x)).toBeLessThanOrEqual(180);
    }
    expect(out.reduce((s, [outer]) => s + area(outer!), 0)).toBeCloseTo(total, 6);
  });

  it("leaves a ring round the pole, and keeps a hole with the piece it lies in", () => {
    const pole: Ring = [[-180, -80], [0, -70], [180, -80], [-180, -80]];
    expect(splitAtMeridian([pole])).toEqual([[pole]]);
    const hole: Ring = [[172, 62], [172, 64], [174, 64], [174, 62], [172, 62]];
    const [west, east] = splitAtMeridian([[[170, 60], [-170, 60], [-170, 70], [170, 70], [170, 60]], hole]);
    expect(west!.slice(1).concat(east!.slice(1))).toEqual([hole]);
  });

  it("draws none of the Arctic seas as land", () => {
    const topo = require("world-atlas/land-50m.json");
    const land = landOf(feature(topo, topo.objects.land) as GeoJSON.FeatureCollection);
    for (const [outer] of land) if (jumps(outer!) !== 1) expect(jumps(outer!)).toBe(0);
    // Barents, Kara, Laptev and East Siberian seas, and the Chukchi Sea on both sides of 180°.
    for (const [x, y] of [[40, 73], [65, 75], [125, 76], [160, 73], [-172, 69], [178, 70]] as [number, number][]) {
      const covering = land.filter(([outer, ...holes]) => within(outer!, x, y) && !holes.some((h) => within(h, x, y)));
      expect(covering, `${x}, ${y}`).toHaveLength(0);
    }
    // Chukotka's tip beyond 180° is still land.
    expect(land.some(([outer]) => within(outer!, -175, 66.5))).toBe(true);
  });
});
